#pragma once
// The account name the linked screen shows: "@" and the profile's user name,
// else the user's e-mail address, else the label as it was.
#include <string>

#include "common/json.hpp"
#include "link/backend_client.hpp"

namespace kelvora::session {

// `user` is the account object (or null), `profile` the profile row {"username"}
// (or null). An `email` counts when it is a text, also an empty one.
std::string account_label_from(const Json& user, const Json& profile, const std::string& current);

// getUser, then the profile read of `username`; a failed read counts as no row.
std::string loadAccountLabel(link::BackendClient& backend, const std::string& current);

}  // namespace kelvora::session

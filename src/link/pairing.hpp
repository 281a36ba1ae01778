#pragma once
// Pairing: ask the backend function pair_device for a code, poll it until
// the phone approved it, then sign in with the one-time token hash, bind the
// new sign-in to the device and store the device identifier. The identifier
// is stored only after both the sign-in and the link succeeded.
//
// Both calls of pair_device need only the key: they go out with it alone
// while a stored sign-in waits for a token (an unlink during an outage).
//
// Failure reasons are for the diagnostic log, never for the screen; they
// never carry the code's secret, the token hash or a token.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "link/backend_client.hpp"
#include "link/key_value_store.hpp"
#include "link/pairing_code.hpp"

namespace kelvora::link {

inline constexpr std::string_view PAIR_DEVICE_FUNCTION = "pair_device";
inline constexpr std::string_view NO_PAIRING_CODE = "No pairing code";
inline constexpr std::string_view NO_ANSWER = "No answer";
inline constexpr std::string_view POLL_LINKED = "linked";
inline constexpr std::string_view POLL_APPROVED = "approved";
inline constexpr std::string_view POLL_EXPIRED = "expired";

// The code, or why there is none.
using PairingStart = common::Result<PairingCode>;

// The answer's status unchanged ("pending", "expired", ...), or "linked"
// once the device identifier is stored; or why the poll failed.
using PairingPoll = common::Result<std::string>;

// {"action": "start", platform, name}. An error of the call, an answer
// without data ("No pairing code"), one without a code and secret, or one
// whose expires_at does not parse, is a failure.
PairingStart requestPairingCode(BackendClient& backend, std::string_view platform,
                                std::string_view name);

// {"action": "poll", code, secret}; on "approved" verifyOtp with the token
// hash, link_device_session with the device id, then the id is stored.
PairingPoll pollPairing(BackendClient& backend, KeyValueStore& device_store,
                        const PairingCode& record);

}  // namespace kelvora::link

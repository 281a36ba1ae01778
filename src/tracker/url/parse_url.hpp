#pragma once
// The basic URL parser for absolute URLs (no base URL).
#include <optional>
#include <string_view>

#include "tracker/url/url.hpp"

namespace kelvora::tracker::url {

// None when `input` is no valid absolute URL: no scheme, a relative
// reference, a bad host or port, and so on. Bytes that are not UTF-8 are read
// as U+FFFD.
std::optional<Url> parse_url(std::string_view input);

}  // namespace kelvora::tracker::url

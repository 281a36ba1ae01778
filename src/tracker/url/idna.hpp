#pragma once
// Domain to ASCII for URL hosts, as browsers do it: UTS #46 processing,
// non-transitional, CheckBidi and CheckJoiners on, CheckHyphens, STD3 rules
// and DNS length checks off.
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

// `domain` is valid UTF-8. None when processing records an error or the
// result is empty.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace kelvora::tracker::url

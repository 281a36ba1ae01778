#pragma once
// Reduces a tab's address text to its host and first path segment.
#include <optional>
#include <string_view>

#include "tracker/tab_address.hpp"

namespace kelvora::tracker {

// None when the text is no absolute URL (WHATWG URL Standard, no base) or
// has no host or an empty one.
std::optional<TabAddress> reduce_address(std::string_view address);

}  // namespace kelvora::tracker

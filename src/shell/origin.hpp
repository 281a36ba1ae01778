#pragma once
// Whether an address belongs to the program's own page.
#include <string_view>

namespace kelvora::shell {

// True for "kelvora://app" followed by nothing, "/", "?" or "#": the page's
// own origin. "kelvora://app.evil", "kelvora://application" or a user part
// ("kelvora://x@app") are other origins.
bool is_own_origin_uri(std::string_view uri);

}  // namespace kelvora::shell

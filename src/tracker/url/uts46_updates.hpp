#pragma once
// The UTS #46 mapping changes of Unicode 15.1 to 17 for code points that
// ICU 72 (Unicode 15.0, Debian 12) already knows, so that hosts are written
// as current browsers write them. Code points assigned after Unicode 15.0
// stay unknown to ICU 72 and are refused.
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

// `domain` (valid UTF-8) with each such code point replaced by its newer
// mapping, or removed where it is now ignored.
std::string with_newer_uts46_mappings(std::string_view domain);

}  // namespace kelvora::tracker::url

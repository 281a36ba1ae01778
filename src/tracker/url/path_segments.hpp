#pragma once
// Rules for the segments of hierarchical URL paths: dot segments (also in
// their "%2e" forms) and Windows drive letters of file URLs.
#include <string_view>

#include "tracker/url/url.hpp"

namespace kelvora::tracker::url {

// "." or "%2e", in any letter case.
bool is_single_dot_segment(std::string_view segment);

// "..", ".%2e", "%2e." or "%2e%2e", in any letter case.
bool is_double_dot_segment(std::string_view segment);

// An ASCII letter followed by ":" or "|".
bool is_windows_drive_letter(std::string_view text);

// Drops the last segment, except a file URL's drive letter standing alone.
void shorten_path(std::string_view scheme, PathSegments& segments);

}  // namespace kelvora::tracker::url

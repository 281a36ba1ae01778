#include "tracker/url/path_segments.hpp"

#include "common/ascii_text.hpp"

namespace kelvora::tracker::url {

namespace {

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

}  // namespace

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || common::equal_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  for (std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"})
    if (common::equal_ignoring_ascii_case(segment, form)) return true;
  return false;
}

bool is_windows_drive_letter(std::string_view text) {
  if (text.size() != 2) return false;
  const char letter = text[0];
  const bool alpha = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  return alpha && (text[1] == ':' || text[1] == '|');
}

void shorten_path(std::string_view scheme, PathSegments& segments) {
  if (scheme == "file" && segments.size() == 1 &&
      is_normalized_windows_drive_letter(segments.front()))
    return;
  if (!segments.empty()) segments.pop_back();
}

}  // namespace kelvora::tracker::url

#pragma once
// Names from outside the program (the front app's name, the site) as the
// window shows them.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora::screens {

// Characters shown of one name at most; a longer one ends in an ellipsis.
inline constexpr std::size_t SHOWN_NAME_LIMIT = 80;

// `name` without C0 and C1 control characters and without the bidirectional
// embeddings, overrides and isolates, so it can neither turn the sentence
// around it nor show boxes; invalid UTF-8 becomes U+FFFD; at most
// SHOWN_NAME_LIMIT characters, then "…".
std::string shown_name(std::string_view name);

}  // namespace kelvora::screens

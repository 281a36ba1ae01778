#pragma once
// Reading view trees in tests.
#include <string>
#include <vector>

#include "common/json.hpp"

namespace kelvora::screens::testing {

// One word per node: "tag.class1.class2" for an element, the text in quotes
// for a text node.
std::string describe(const kelvora::Json& node);
using Outline = std::vector<std::string>;
Outline outline(const kelvora::Json& nodes);

// The text of a node and all its descendants, concatenated.
std::string text_of(const kelvora::Json& node);

// The first element, depth first, whose tag and class attribute are as
// given; null when there is none.
const kelvora::Json* find_element(const kelvora::Json& root, const std::string& tag,
                                  const std::string& class_name);

}  // namespace kelvora::screens::testing

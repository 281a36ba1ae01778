#pragma once
// One JSON type for the whole program: members keep the order they were set in.
#include <nlohmann/json.hpp>

namespace kelvora {
using Json = nlohmann::ordered_json;
}  // namespace kelvora

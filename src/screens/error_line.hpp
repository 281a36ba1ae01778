#pragma once
// The error paragraph of either screen.
#include <optional>
#include <string>

#include "common/json.hpp"

namespace kelvora::screens {

// A paragraph of classes "error small" holding `error`; absent (null) when
// there is no error or it is empty.
Json error_line(const std::optional<std::string>& error);

}  // namespace kelvora::screens

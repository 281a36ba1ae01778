#pragma once
// Diagnostic lines on standard error. Callers never pass tokens or secrets.
#include <string_view>

namespace kelvora::common {

void diag(std::string_view label, std::string_view detail = {});

}  // namespace kelvora::common

#pragma once
// Samples whose state under the "code" profile is known.
#include <cstdint>
#include <string>

#include "tracker/sample.hpp"

namespace kelvora::testing {

inline tracker::Sample work_sample(int64_t ts, double idle_sec = 0) {
  return {static_cast<uint64_t>(ts),
          "com.microsoft.vscode",
          "Code",
          std::nullopt,
          std::nullopt,
          std::nullopt,
          idle_sec};
}
inline tracker::Sample distract_sample(int64_t ts) {
  return {static_cast<uint64_t>(ts),
          "com.google.chrome",
          "Chrome",
          "www.youtube.com",
          "watch",
          std::nullopt,
          0};
}
inline tracker::Sample unknown_sample(int64_t ts) {
  return {static_cast<uint64_t>(ts),
          "org.mozilla.firefox",
          "Firefox",
          "example.org",
          "",
          std::nullopt,
          0};
}

}  // namespace kelvora::testing

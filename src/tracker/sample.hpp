#pragma once
// One activity sample, as the sampler takes it and drain_samples hands it out.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvora::tracker {

struct Sample {
  uint64_t ts = 0;                     // wall clock, epoch milliseconds
  std::string appId;                   // as the platform reports it; "" when none
  std::string appName;                 // display name; "" when none
  std::optional<std::string> domain;   // lower-cased host of the front tab, or none
  std::optional<std::string> section;  // first path segment; none exactly when domain is none
  std::optional<std::string> title;    // never filled by the sampler
  double idleSec = 0;                  // seconds since the last input event

  bool operator==(const Sample&) const = default;
};

}  // namespace kelvora::tracker

#pragma once
// The running session as the controller accepted it from a poll.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvora::session {

struct SessionInfo {
  std::string id;
  std::string profile;    // one of the six profile names (others classify with the common lists)
  int64_t startedAt = 0;  // epoch ms, server clock
  int64_t endsAt = 0;     // epoch ms, server clock
  std::optional<int64_t> endedAt;  // always empty for an accepted session
  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

}  // namespace kelvora::session

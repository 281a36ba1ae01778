#pragma once
// What the engine's controller hands the two screens at each drawing.
#include <cstdint>
#include <optional>
#include <string>

#include "link/pairing_code.hpp"
#include "screens/activity_summary.hpp"

namespace kelvora::screens {

struct PairingScreenInput {
  std::optional<link::PairingCode> pairing;  // the code on show, if any
  std::optional<std::string> error;          // the pairing error, else the signed-out notice
  int64_t now_ms = 0;                        // local now, for the countdown
  bool site_seen = true;                     // false on Linux while accessibility is off
  bool requesting = false;                   // a new code is being asked for
  std::optional<int64_t> failed_at_ms = std::nullopt;  // when the last request for a code failed
};

// The session being recorded, as the linked screen shows it.
struct SessionView {
  double leftSec = 0;  // seconds left; may be fractional or negative
  std::optional<NowActivity> now;
  StateTotals totals;
};

struct LinkedScreenInput {
  std::string account;   // "@name", the e-mail address, or "your account"
  std::string platform;  // "macos" adds the browsers card; "linux" its own with a known switch
  std::optional<SessionView> session;
  std::optional<std::string> error;
  std::optional<bool> autostart;  // none while unknown: no "Open at login" card
  std::optional<std::string> tracking_notice = std::nullopt;  // what the sampler lacks
  std::optional<bool> accessibility =
      std::nullopt;  // Linux's accessibility switch; none while unknown
  // Where the desktop opens no login items: what to add instead.
  std::optional<std::string> autostart_hint = std::nullopt;
};

}  // namespace kelvora::screens

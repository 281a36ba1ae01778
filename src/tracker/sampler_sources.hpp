#pragma once
// The sampler's platform seam: one small source per question run_sampler
// asks of the operating system. A set of sources belongs to one sampler
// thread and is only ever called from it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::tracker {

// The frontmost application; a text the platform does not report is none.
struct ForegroundApp {
  std::optional<std::string> identifier = std::nullopt;  // as reported, letter case kept
  std::optional<std::string> name = std::nullopt;        // display (localised) name
  std::optional<int64_t> pid = std::nullopt;             // the front window's process, where known
};

// Which application is in front.
class FrontWindowSource {
 public:
  virtual ~FrontWindowSource() = default;
  // None when no application is in front.
  virtual std::optional<ForegroundApp> frontmost_app() = 0;
  // When the source cannot see the front window at all: what is missing and
  // what the user can do, in one short line; else none. Asked after
  // frontmost_app.
  virtual std::optional<std::string> missing() { return std::nullopt; }
};

// How long the user has left the computer alone.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Seconds since the last user input event of any kind.
  virtual double idle_seconds() = 0;
};

// One reading of a browser's front tab.
struct AddressReading {
  enum class Outcome {
    read,     // `address` holds what the browser reported (bytes, maybe not UTF-8)
    failed,   // the browser was asked and gave no address
    refused,  // the browser refused to be asked: leave it alone for a while
  };
  Outcome outcome = Outcome::failed;
  std::string address = {};
};

// The address the front browser tab shows, asked of the browser itself.
// The reuse and back-off rules around it live in probe_tab_address.
class TabAddressSource {
 public:
  virtual ~TabAddressSource() = default;
  // Whether the application `identifier` (as reported) is a browser this
  // source can ask; only those are ever asked.
  virtual bool can_ask(std::string_view identifier) = 0;
  // Asks the browser in front; none when the question could not even be
  // put (nothing is remembered then, so the next tick tries again). May block.
  virtual std::optional<AddressReading> read_address(const ForegroundApp& front) = 0;
};

// Wall-clock time since 1970-01-01T00:00:00Z; seconds may be negative.
struct WallTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;  // 0 ..< 1'000'000'000
};

// A point on a clock that never goes back (arbitrary origin).
using MonotonicTime = std::chrono::nanoseconds;

// The sampler's clocks and its pause.
class SamplerClock {
 public:
  virtual ~SamplerClock() = default;
  virtual WallTime wall_now() = 0;
  virtual MonotonicTime monotonic_now() = 0;
  // Sleeps for `duration`; when interrupted early, returns the time that was
  // left (zero after a full sleep).
  virtual std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds duration) = 0;
};

// Everything one sampler thread asks. Sources may share a connection among
// themselves; all of them live as long as the thread.
struct SamplerSources {
  std::shared_ptr<FrontWindowSource> front_window;
  std::shared_ptr<IdleSource> idle;
  std::shared_ptr<TabAddressSource> tab_address;
  std::shared_ptr<SamplerClock> clock;

  bool complete() const { return front_window && idle && tab_address && clock; }
};

// The address source of a platform that asks no browser.
class NoTabAddress final : public TabAddressSource {
 public:
  bool can_ask(std::string_view) override { return false; }
  std::optional<AddressReading> read_address(const ForegroundApp&) override { return std::nullopt; }
};

}  // namespace kelvora::tracker

#pragma once
// The engine's controller: decides whether this computer is linked, runs the
// pairing step or polls the backend for the account's session, creates and
// ends the SessionRecorder, paces the pushes, unlinks and signs out, keeps
// the launch-at-login state, the account label and the error texts, and
// draws the screen that fits the state.
//
// Every method runs on the engine thread, one at a time: the user's actions
// are queued and run between ticks (see engine_thread.hpp), so no action ever
// lands while a tick waits on the host or the backend. The few re-checks of
// state after a wait are kept anyway where they cost nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/host_bridge.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "common/timings.hpp"
#include "link/backend_client.hpp"
#include "link/key_value_store.hpp"
#include "link/pairing_code.hpp"
#include "session/engine_texts.hpp"
#include "session/host_commands.hpp"
#include "session/session_recorder.hpp"
#include "session/timeline_journal.hpp"

namespace kelvora::session {

// Segments of an ended recorder (or of a journal an earlier run left) that
// the backend has not accepted yet.
struct UnsentTimeline {
  std::string session_id;
  std::string deviceId;
  std::vector<ServerSegment> segments;
  std::unique_ptr<TimelineJournal> journal;  // may be null
  int64_t next_attempt_at = 0;               // monotonic ms
  int64_t backoff_ms = common::to_ms(common::PUSH_INTERVAL);
  int64_t give_up_at = 0;  // monotonic ms
  std::size_t chunk_limit = common::MAX_SEGMENTS_PER_PUSH;
};

// The controller's engine-wide state.
struct ControllerState {
  DeviceInfo device;                         // {"other", "Computer"} until device_info answered
  std::optional<link::PairingCode> pairing;  // the code on show
  int64_t pairing_expires_at_mono = 0;       // its expiry on the monotonic clock
  std::optional<std::string> pairingError;
  bool pairing_requested = false;              // "New code" was pressed and its request runs
  std::optional<int64_t> pairing_failed_at;    // wall ms of the last failed request for a code
  std::optional<std::string> signedOutNotice;  // cleared only by a successful pairing
  int64_t lastPairingStartAt = 0;              // the clock's monotonic ms, as are the two below
  std::string accountLabel{DEFAULT_ACCOUNT_LABEL};
  std::unique_ptr<SessionRecorder> recorder;
  double clockOffsetMs = 0;
  bool offset_measured = false;  // by a quick answer (see OFFSET_TRUSTED_ROUND_TRIP)
  int64_t offset_wall_lead = 0;  // the wall clock's lead over the boot clock when it was measured
  std::optional<std::string> linkedError;
  // None until the first one: the monotonic clock counts from boot, so a
  // stamp of 0 would hold back the first poll or push in a boot's first seconds.
  std::optional<int64_t> lastPollAt;
  std::optional<int64_t> lastPushAt;
  std::optional<bool> autostartEnabled;        // none: not read yet
  std::optional<std::string> autostart_hint;   // where the desktop opens no login items
  std::optional<std::string> tracking_notice;  // what the sampler lacks, while recording
  std::optional<bool> accessibility_on;        // Linux's switch; none: not read yet or none there
  std::vector<UnsentTimeline> unsent;
};

// What the controller works with. All must outlive it.
struct ControllerParts {
  common::HostBridge& host;
  link::BackendClient& backend;
  link::KeyValueStore& device_store;
  common::Clock& clock;
  // Receives each drawn screen: the JSON array of the main element's children.
  std::function<void(const Json& tree)> draw;
  // Where the running session's journal lives; none: no journal.
  std::optional<std::filesystem::path> journal_folder = std::nullopt;
  // Whether a window shows the screen at start (see Controller::set_visible).
  bool visible = true;
  // The sampler's buffer where it runs in the engine's process: recorders
  // take their samples from it as records; null: through drain_samples.
  std::shared_ptr<tracker::SampleBuffer> samples = nullptr;
};

class Controller {
 public:
  explicit Controller(ControllerParts parts);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Start-up, once: device_info, the sign-in and link check, the code or the
  // account label, the launch-at-login state, the first drawing.
  void start();
  // One step of the loop. Unlinked: the pairing step. Linked: the poll every
  // POLL_INTERVAL, a collect, the push every PUSH_INTERVAL. Draws at the
  // end unless a host or recorder failure cut it short.
  void tick();

  // The user's actions and the steps they share with the loop.
  void startPairing();
  // The "New code" button: the screen shows that a code is being asked for
  // while the request runs, then startPairing's outcome.
  void request_new_code();
  void pairingStep();
  void replace_expired_code();
  common::Result<void> pollSession(const std::string& deviceId);
  void resetToPairing();
  void unlinkComputer();
  void toggleAutostart();
  // The browsers card's button (Linux): the switch on, then read back.
  void turn_on_accessibility();
  void loadAccountLabel();
  // Draws the screen that fits the state; nothing while no window shows it.
  void render();
  // A window shows the screen (true) or none does (false). While none does,
  // no screen is built; once one does, the current screen is drawn at once.
  void set_visible(bool visible);

  const ControllerState& state() const { return state_; }

 private:
  void on_linked();
  // The wall clock's lead over the boot clock: it moves only when the wall clock is set.
  int64_t wall_lead();
  // The measured offset, moved by any wall clock step since it was measured.
  double current_offset_ms();
  void read_accessibility();
  void stop_tracking_for_unlink();
  void push_if_due(const std::string& deviceId, int64_t t);
  // Pushes the unsent timelines that are due, and forgets those the backend
  // took, refused for good (P0002, 42501) or that are a day old.
  void push_unsent(int64_t t);
  // The backend took the first `accepted` segments of `unsent`.
  void forget_accepted(UnsentTimeline& unsent, std::size_t accepted);
  // What a stopped recorder could not deliver becomes an unsent timeline.
  void keep_unsent(SessionRecorder& stopped);
  void restore_journals();
  // Leaving the account: nothing recorded is sent any more.
  void discard_unsent();
  // A host or recorder failure cut the tick short: no drawing, one log line.
  void end_tick_early(const common::Error& error);
  Json screen_tree();

  ControllerParts parts_;
  ControllerState state_;
  bool visible_;
};

}  // namespace kelvora::session

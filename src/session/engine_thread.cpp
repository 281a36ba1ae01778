#include "session/engine_thread.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/diag.hpp"
#include "common/thread_name.hpp"
#include "common/timings.hpp"
#include "link/backend_factory.hpp"
#include "link/file_store.hpp"
#include "link/stores.hpp"
#include "screens/element.hpp"
#include "screens/linux_browsers_card.hpp"
#include "session/controller.hpp"

namespace kelvora::session {
namespace {

enum class UserAction { new_code, toggleAutostart, turn_on_accessibility, unlink };

// The most user actions that wait at once: more than anyone clicks between
// two ticks. Those posted while the queue is full are dropped, so a burst
// from the window process costs neither memory nor the ticks after it.
constexpr std::size_t MAX_QUEUED_ACTIONS = 8;

std::optional<UserAction> action_named(std::string_view name) {
  if (name == screens::ACTION_NEW_CODE) return UserAction::new_code;
  if (name == screens::ACTION_TOGGLE_AUTOSTART) return UserAction::toggleAutostart;
  if (name == screens::ACTION_TURN_ON_ACCESSIBILITY) return UserAction::turn_on_accessibility;
  if (name == screens::ACTION_UNLINK) return UserAction::unlink;
  return std::nullopt;
}

void run_action(Controller& controller, UserAction action) {
  switch (action) {
    case UserAction::new_code:
      controller.request_new_code();
      break;
    case UserAction::toggleAutostart:
      controller.toggleAutostart();
      break;
    case UserAction::turn_on_accessibility:
      controller.turn_on_accessibility();
      break;
    case UserAction::unlink:
      controller.unlinkComputer();
      break;
  }
}

// Runs one piece of engine logic; an exception ends that piece only.
template <typename Step>
void guarded(std::string_view what, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    common::diag_error(common::DiagCategory::engine, std::string(what) + ": " + e.what());
  } catch (...) {
    common::diag_error(common::DiagCategory::engine, std::string(what) + " failed");
  }
}

class EngineThread final : public Engine {
 public:
  EngineThread(std::shared_ptr<common::HostBridge> host, DrawTree draw, EngineParts parts)
      : host_(std::move(host)), draw_(std::move(draw)), parts_(std::move(parts)) {
    if (parts_.samples) parts_.samples->set_arrival_listener([this] { sample_arrived(); });
    thread_ = std::thread([this] {
      common::name_this_thread("kelvora-engine");
      guarded("engine", [this] { run(); });
    });
  }

  // Stop, wake, then join: the thread may wait in a host call that only
  // the destroying thread would answer (the shell's main thread), so the
  // host is closed first and the call ends with an error.
  ~EngineThread() override {
    if (parts_.samples) parts_.samples->set_arrival_listener(nullptr);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (host_) host_->close();
    if (thread_.joinable()) thread_.join();
  }

  void post_action(std::string_view name) override {
    const auto action = action_named(name);
    if (!action) return;
    {
      std::lock_guard lock(mutex_);
      if (actions_.size() >= MAX_QUEUED_ACTIONS) return;
      actions_.push_back(*action);
    }
    wake_.notify_all();
  }

  void set_visible(bool visible) override {
    {
      std::lock_guard lock(mutex_);
      visibility_ = visible;
    }
    // Hidden, nothing keeps the screen current: a later showing starts from
    // none rather than from one that may be out of date (the engine may be
    // in a slow request when it comes, and draws once that ends).
    if (!visible) {
      std::lock_guard lock(tree_mutex_);
      tree_.clear();
    }
    wake_.notify_all();
  }

  std::string current_tree() const override {
    std::lock_guard lock(tree_mutex_);
    return tree_;
  }

 private:
  void run() {
    // A retry series gives way to a queued user action.
    link::BackendClient::Created made =
        parts_.make_backend(parts_.clock, [this] { return has_action(); });
    if (!made) {
      common::diag_error(
          common::DiagCategory::engine,
          "no backend client (" + made.error().message + "); the engine does not start");
      return;
    }
    std::unique_ptr<link::BackendClient> backend = std::move(*made);
    if (!parts_.start_visible) backend->set_visible(false);
    std::shared_ptr<link::KeyValueStore> devices = parts_.open_device_store();
    Controller controller(ControllerParts{
        *host_, *backend, *devices, *parts_.clock, [this](const Json& tree) { publish(tree); },
        parts_.journal_folder, parts_.start_visible, parts_.samples});
    guarded("start", [&] { controller.start(); });
    while (!stopping()) {
      guarded("tick", [&] { controller.tick(); });
      wait_for_next_tick(controller, *backend);
    }
  }

  // The one-shot wait after a tick, filled with what may run between ticks.
  void wait_for_next_tick(Controller& controller, link::BackendClient& backend) {
    // Monotonic: a wall clock set back never stretches the wait.
    const int64_t start = parts_.clock->mono_ms();
    const uint64_t arrivals_before = arrival_count();
    // Samples came during the last wait: the sampler runs, and its next one
    // brings the tick; the timer only stands in for a late one.
    const bool sampler_paces = arrivals_before != arrivals_at_last_wait_;
    arrivals_at_last_wait_ = arrivals_before;
    const int64_t deadline = start + common::to_ms(common::TICK_INTERVAL) +
                             (sampler_paces ? common::to_ms(common::SAMPLE_TICK_GRACE) : 0);
    const int64_t sample_earliest = start + common::to_ms(common::TICK_INTERVAL) / 2;
    for (;;) {
      if (auto visible = take_visibility()) {
        backend.set_visible(*visible);
        guarded("visibility", [&] { controller.set_visible(*visible); });
      }
      guarded("auto refresh", [&] { backend.run_tick_if_due(); });
      // The tick comes first: actions wait for it once its time has come.
      const int64_t now = parts_.clock->mono_ms();
      const uint64_t arrivals = arrival_count();
      const bool sample_waits = arrivals != arrivals_before;
      if (now >= deadline || (sample_waits && now >= sample_earliest)) return;
      if (auto action = take_action()) {
        guarded("action", [&] { run_action(controller, *action); });
        continue;
      }
      int64_t wake_at = sample_waits ? sample_earliest : deadline;
      if (auto refresh_at = backend.next_tick_at())
        wake_at = std::min(wake_at, std::max(*refresh_at, now));
      const int64_t wait_ms = std::clamp<int64_t>(wake_at - now, 0, deadline - start);
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this, arrivals] {
        return stopping_ || !actions_.empty() || visibility_.has_value() || arrivals_ != arrivals;
      });
      if (stopping_) return;
    }
  }

  // On the sampler's thread, after each sample it added.
  void sample_arrived() {
    {
      std::lock_guard lock(mutex_);
      ++arrivals_;
    }
    wake_.notify_all();
  }
  uint64_t arrival_count() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  bool has_action() {
    std::lock_guard lock(mutex_);
    return stopping_ || !actions_.empty();
  }
  std::optional<UserAction> take_action() {
    std::lock_guard lock(mutex_);
    if (stopping_ || actions_.empty()) return std::nullopt;
    const UserAction action = actions_.front();
    actions_.pop_front();
    return action;
  }
  std::optional<bool> take_visibility() {
    std::lock_guard lock(mutex_);
    return std::exchange(visibility_, std::nullopt);
  }

  void publish(const Json& tree) {
    std::string text = tree.dump(-1, ' ', false, Json::error_handler_t::replace);
    {
      std::lock_guard lock(tree_mutex_);
      tree_ = text;
    }
    if (draw_) draw_(text);
  }

  std::shared_ptr<common::HostBridge> host_;
  DrawTree draw_;
  EngineParts parts_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UserAction> actions_;
  std::optional<bool> visibility_;  // the latest change not yet passed on
  bool stopping_ = false;
  uint64_t arrivals_ = 0;               // samples the sampler added so far
  uint64_t arrivals_at_last_wait_ = 0;  // engine thread only

  mutable std::mutex tree_mutex_;
  std::string tree_;

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

std::unique_ptr<Engine> start_engine_thread(std::shared_ptr<common::HostBridge> host, DrawTree draw,
                                            EngineParts parts) {
  return std::make_unique<EngineThread>(std::move(host), std::move(draw), std::move(parts));
}

std::unique_ptr<Engine> start_engine(std::shared_ptr<common::HostBridge> host, DrawTree draw,
                                     bool visible, std::shared_ptr<tracker::SampleBuffer> samples) {
  EngineParts parts;
  parts.start_visible = visible;
  parts.samples = std::move(samples);
  parts.clock = std::make_shared<common::SystemClock>();
  parts.make_backend = [](std::shared_ptr<common::Clock> clock, std::function<bool()> interrupted) {
    return link::make_backend_client(std::move(clock), std::move(interrupted));
  };
  parts.open_device_store = [] { return link::open_device_store(); };
  if (auto folder = link::default_state_folder()) parts.journal_folder = *folder / "journal";
  return start_engine_thread(std::move(host), std::move(draw), std::move(parts));
}

}  // namespace kelvora::session

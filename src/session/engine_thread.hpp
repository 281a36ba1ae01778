#pragma once
// The engine thread: everything the engine does runs here, one piece at a time.
// It creates the backend client, runs the controller's start-up, then loops:
// one tick, then a one-shot wait of TICK_INTERVAL (so ticks never
// overlap), cut short by the sampler's next sample where it shares the
// buffer (EngineParts::samples). During the wait it runs the queued user actions one at a time
// (a few wait at most, and none once the next tick is due), passes
// visibility changes to the backend client and runs the client's refresh
// ticker when it is due. The user actions therefore never land while
// a tick waits on the host or the backend; but no wait of a queued action is
// long: every request has a time limit (ENGINE_REQUEST_TIME_LIMIT) and a
// retry series (a refresh's, a read's) stops early once an action is queued.
//
// Each drawing is serialised and handed to DrawTree, and kept for
// current_tree(). While no window shows, no tree is built or handed on (the
// tree kept is the last one shown); a show draws the current screen as soon
// as the thread is between ticks. An exception that escapes a tick or an
// action ends only that tick or action (one diagnostic line), never the
// thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/clock.hpp"
#include "common/host_bridge.hpp"
#include "link/backend_client.hpp"
#include "link/key_value_store.hpp"
#include "session/engine.hpp"
#include "tracker/sample_buffer.hpp"

namespace kelvora::session {

// What the engine thread is built from; start_engine uses the real ones.
struct EngineParts {
  std::shared_ptr<common::Clock> clock;
  // Called on the engine thread, with what tells a retry series that a user
  // action waits (BackendSettings::interrupted). A failure: the configuration
  // was refused, and the engine stops there (nothing is drawn, no loop runs).
  std::function<link::BackendClient::Created(std::shared_ptr<common::Clock>, std::function<bool()>)>
      make_backend;
  std::function<std::shared_ptr<link::KeyValueStore>()> open_device_store;
  // Where the running session's journal lives; none: no journal.
  std::optional<std::filesystem::path> journal_folder = std::nullopt;
  // Whether the window is shown at start; the refresh ticker and the drawing
  // start in that state.
  bool start_visible = true;
  // The sampler's buffer where it runs in the engine's process: the samples
  // are taken from it as records, and each one that arrives brings the next
  // tick (within SAMPLE_TICK_GRACE of TICK_INTERVAL); null: drained through
  // the host, ticks on the engine's own timer.
  std::shared_ptr<tracker::SampleBuffer> samples = nullptr;
};

// Starts the thread. The returned Engine stops and joins it when destroyed
// (after the tick or action under way has finished); it closes the host
// first, so a host call under way ends at once with an error.
std::unique_ptr<Engine> start_engine_thread(std::shared_ptr<common::HostBridge> host, DrawTree draw,
                                            EngineParts parts);

}  // namespace kelvora::session

#pragma once
// callHost for the engine thread: each call is handed to the main thread,
// runs there through the command table like a call from the web page, and
// the calling thread waits for the reply. A command that may run on any
// thread (CommandTable::runs_on_any_thread) runs on the calling thread at
// once instead.
//
// Closing (on the main thread, when the engine thread is being stopped) ends
// the wait of a call the main thread has not run yet: it answers an error at
// once, as every later call does, so the engine thread can finish and be
// joined from the main thread without waiting for it.
#include <functional>
#include <memory>

#include "common/host_bridge.hpp"

namespace kelvora::shell {

class MainThreadBridge final : public common::HostBridge {
 public:
  using Dispatch = std::function<common::HostReply(std::string_view name, const Json& args)>;
  // Whether a command may run on the calling thread; none: no command may.
  using RunsAnywhere = std::function<bool(std::string_view name)>;
  explicit MainThreadBridge(Dispatch dispatch, RunsAnywhere runs_anywhere = nullptr);
  ~MainThreadBridge() override;

  common::HostReply callHost(std::string_view name, const Json& args) override;
  void close() override;

  // Runs `task` on the main thread unless the bridge is closed by then.
  void post(std::function<void()> task);

  // The answer of a call made after closing, or cut short by it.
  static constexpr const char* CLOSED_ERROR = "the host is shutting down";

 private:
  struct State;  // shared with the tasks queued on the main thread
  std::shared_ptr<State> state_;
};

}  // namespace kelvora::shell

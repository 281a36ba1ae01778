#pragma once
// callHost for the page thread: each call is handed to the GTK main thread,
// runs there through the command table like a call from the web page, and
// the calling thread waits for the reply.
#include <functional>

#include "common/host_bridge.hpp"

namespace kelvora::shell {

class MainThreadBridge final : public common::HostBridge {
 public:
  using Dispatch = std::function<common::HostReply(std::string_view name, const Json& args)>;
  explicit MainThreadBridge(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

  common::HostReply callHost(std::string_view name, const Json& args) override;

 private:
  Dispatch dispatch_;
};

// Runs `task` on the GTK main thread (at once when called there).
void run_on_main_thread(std::function<void()> task);

}  // namespace kelvora::shell

#include "shell/main_thread_bridge.hpp"

#include <glib.h>

#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kelvora::shell {
namespace {

gboolean run_task(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  try {
    (*task)();
  } catch (...) {
    // Nothing may escape into the main loop.
  }
  return G_SOURCE_REMOVE;
}

// Runs `task` on the main thread (at once when called there).
void run_on_main_thread(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke(nullptr, run_task, owned.release());
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// One call waiting for its reply; answered once, by the main thread or by close().
class PendingCall {
 public:
  std::future<common::HostReply> reply() { return promise_.get_future(); }
  void answer(common::HostReply reply) {
    std::call_once(answered_, [&] { promise_.set_value(std::move(reply)); });
  }

 private:
  std::promise<common::HostReply> promise_;
  std::once_flag answered_;
};

common::HostReply closed_reply() { return {nullptr, MainThreadBridge::CLOSED_ERROR}; }

}  // namespace

struct MainThreadBridge::State {
  State(Dispatch run, RunsAnywhere anywhere)
      : dispatch(std::move(run)), runs_anywhere(std::move(anywhere)) {}

  const Dispatch dispatch;
  const RunsAnywhere runs_anywhere;
  std::mutex mutex;
  bool closed = false;
  std::set<std::shared_ptr<PendingCall>> pending;

  // Takes `call` off the waiting list; false when close() answered it already.
  bool take(const std::shared_ptr<PendingCall>& call) {
    std::lock_guard lock(mutex);
    return pending.erase(call) == 1;
  }
  bool is_closed() {
    std::lock_guard lock(mutex);
    return closed;
  }
  // The command's reply; a command that throws answers an error.
  common::HostReply run(std::string_view name, const Json& args) {
    try {
      return dispatch(name, args);
    } catch (...) {
      return {nullptr, "internal error"};
    }
  }
  // Whether `name` runs on the calling thread: on the main thread every
  // command does, elsewhere those that may run on any thread.
  bool runs_here(std::string_view name) {
    return on_main_thread() || (runs_anywhere && runs_anywhere(name));
  }
};

MainThreadBridge::MainThreadBridge(Dispatch dispatch, RunsAnywhere runs_anywhere)
    : state_(std::make_shared<State>(std::move(dispatch), std::move(runs_anywhere))) {}

MainThreadBridge::~MainThreadBridge() { close(); }

common::HostReply MainThreadBridge::callHost(std::string_view name, const Json& args) {
  if (state_->runs_here(name)) {
    if (state_->is_closed()) return closed_reply();
    return state_->run(name, args);
  }
  auto call = std::make_shared<PendingCall>();
  std::future<common::HostReply> reply = call->reply();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return closed_reply();
    state_->pending.insert(call);
  }
  run_on_main_thread([state = state_, call, command = std::string(name), args] {
    if (state->take(call)) call->answer(state->run(command, args));
  });
  return reply.get();
}

void MainThreadBridge::close() {
  std::set<std::shared_ptr<PendingCall>> cut_short;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    cut_short.swap(state_->pending);
  }
  for (const auto& call : cut_short) call->answer(closed_reply());
}

void MainThreadBridge::post(std::function<void()> task) {
  run_on_main_thread([state = state_, task = std::move(task)] {
    if (!state->is_closed()) task();
  });
}

}  // namespace kelvora::shell

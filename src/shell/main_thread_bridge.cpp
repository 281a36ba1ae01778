#include "shell/main_thread_bridge.hpp"

#include <glib.h>

#include <future>
#include <memory>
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

}  // namespace

void run_on_main_thread(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke(nullptr, run_task, owned.release());
}

common::HostReply MainThreadBridge::callHost(std::string_view name, const Json& args) {
  if (g_main_context_is_owner(g_main_context_default())) return dispatch_(name, args);
  auto reply = std::make_shared<std::promise<common::HostReply>>();
  std::future<common::HostReply> answer = reply->get_future();
  run_on_main_thread([this, reply, command = std::string(name), args] {
    try {
      reply->set_value(dispatch_(command, args));
    } catch (...) {
      reply->set_value(common::HostReply{nullptr, "internal error"});
    }
  });
  return answer.get();
}

}  // namespace kelvora::shell

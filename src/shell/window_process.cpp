#include "shell/window_process.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/config.hpp"
#include "shell/window_messages.hpp"

namespace kelvora::shell {

using common::failure;

struct WindowProcess::Child {
  WindowProcess* owner = nullptr;
  int pid = 0;
  unsigned exit_watch = 0;
  unsigned kill_timer = 0;

  ~Child() {
    if (exit_watch != 0) g_source_remove(exit_watch);
    if (kill_timer != 0) g_source_remove(kill_timer);
  }

  static void on_exit(GPid pid, gint, gpointer data) {
    auto* child = static_cast<Child*>(data);
    g_spawn_close_pid(pid);
    child->exit_watch = 0;              // removed by GLib after this call
    child->owner->on_exit(child->pid);  // destroys the child
  }

  static gboolean on_grace_over(gpointer data) {
    auto* child = static_cast<Child*>(data);
    child->kill_timer = 0;
    ::kill(child->pid, SIGKILL);
    return G_SOURCE_REMOVE;
  }
};

WindowProcess::WindowProcess(std::string program, Events events, CoreHooks* hooks)
    : program_(std::move(program)), events_(std::move(events)), hooks_(hooks) {}

WindowProcess::~WindowProcess() {
  current_.reset();
  children_.clear();
}

common::Result<void> WindowProcess::start(const std::string& tree) {
  if (current_) return {};
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return failure(std::string("cannot make the window's channel: ") + std::strerror(errno));
  }
  const std::string channel_argument =
      std::string(config::WINDOW_CHANNEL_ARGUMENT) + std::to_string(config::WINDOW_CHANNEL_FD);
  const char* argv[] = {program_.c_str(), channel_argument.c_str(), nullptr};
  const int source_fds[] = {ends[1]};
  const int target_fds[] = {config::WINDOW_CHANNEL_FD};
  const bool piped = hooks_ != nullptr && hooks_->pipe_window_input();
  GPid pid = 0;
  int input = -1;
  GError* error = nullptr;
  // The token a start of the core came with was for that start only: each
  // window gets its own with the present that follows.
  char** envp = g_get_environ();
  for (const char* name : ACTIVATION_VARIABLES) envp = g_environ_unsetenv(envp, name);
  const bool spawned = g_spawn_async_with_pipes_and_fds(
      nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, -1, -1, -1, source_fds,
      target_fds, 1, &pid, piped ? &input : nullptr, nullptr, nullptr, &error);
  g_strfreev(envp);
  ::close(ends[1]);
  if (!spawned) {
    ::close(ends[0]);
    std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return failure("cannot start the window program " + program_ + ": " + reason);
  }

  auto child = std::make_unique<Child>();
  child->owner = this;
  child->pid = pid;
  child->exit_watch = g_child_watch_add(pid, &Child::on_exit, child.get());
  children_[pid] = std::move(child);

  current_ = std::make_unique<Running>();
  current_->pid = pid;
  LineChannel::Handlers handlers;
  handlers.line = [this](std::string_view line) { on_line(line); };
  handlers.overlong = [this] {
    complaints_.complain("the window process sent", "a message over the size limit; dropped");
  };
  handlers.closed = [this] { lose_current(true); };
  current_->channel =
      std::make_unique<LineChannel>(ends[0], std::move(handlers), MAX_WINDOW_MESSAGE_BYTES);
  if (hooks_ != nullptr) hooks_->window_started(pid, input);
  if (!tree.empty()) draw(tree);
  return {};
}

void WindowProcess::present(const std::string& token) {
  if (current_) current_->channel->send(encode(ToWindow{ToWindow::Kind::present, {}, token}));
}

void WindowProcess::draw(const std::string& tree) {
  if (current_) current_->channel->send_latest(encode(ToWindow{ToWindow::Kind::draw, tree, {}}));
}

void WindowProcess::tell_tray(bool shown) {
  const auto kind = shown ? ToWindow::Kind::tray_shown : ToWindow::Kind::tray_missing;
  if (current_) current_->channel->send(encode(ToWindow{kind, {}, {}}));
}

void WindowProcess::minimise() {
  if (current_) current_->channel->send(encode(ToWindow{ToWindow::Kind::minimise, {}, {}}));
}

void WindowProcess::end() {
  if (!current_) return;
  auto child = children_.find(current_->pid);
  if (child != children_.end() && child->second->kill_timer == 0) {
    child->second->kill_timer =
        g_timeout_add_seconds(static_cast<unsigned>(common::WINDOW_END_GRACE.count()),
                              &Child::on_grace_over, child->second.get());
  }
  lose_current(false);
}

void WindowProcess::lose_current(bool by_itself) {
  if (!current_) return;
  const int pid = current_->pid;
  current_.reset();  // closes the channel: a window process ends with it
  if (hooks_ != nullptr) hooks_->window_ended(pid);
  if (by_itself && events_.ended) events_.ended();
}

void WindowProcess::on_exit(int pid) {
  if (current_ && current_->pid == pid) lose_current(true);
  children_.erase(pid);
}

void WindowProcess::on_line(std::string_view line) {
  common::Result<FromWindow> message = decode_from_window(line);
  if (!message) {
    complaints_.complain("the window process sent", message.error().message + "; ignored");
    return;
  }
  switch (message->kind) {
    case FromWindow::Kind::shown:
      break;
    case FromWindow::Kind::action:
      if (events_.action) events_.action(message->action);
      break;
    case FromWindow::Kind::close:
      if (events_.close_requested) events_.close_requested();
      break;
  }
}

}  // namespace kelvora::shell

#include "window/run.hpp"

#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/diag.hpp"
#include "common/result.hpp"
#include "shell/commands.hpp"
#include "shell/config.hpp"
#include "shell/embedded_files.hpp"
#include "shell/line_channel.hpp"
#include "shell/page_files.hpp"
#include "shell/window_messages.hpp"
#include "window/main_window.hpp"

namespace kelvora::window {
namespace {

using shell::FromWindow;
using shell::ToWindow;

// Everything this process holds: created once by run() and alive until the
// process ends.
struct WindowProgram {
  std::unique_ptr<shell::CommandTable> commands;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<shell::LineChannel> channel;
};

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);  // at once: the web view's processes end with their connection
}

[[noreturn]] void fail(std::string_view reason) {
  common::diag_error(common::DiagCategory::window, reason);
  end_process(1);
}

// The descriptor that "--channel=N" names, when it is a socket.
common::Result<int> channel_descriptor(int argc, char** argv) {
  const std::string_view prefix = shell::config::WINDOW_CHANNEL_ARGUMENT;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (argument.substr(0, prefix.size()) != prefix) continue;
    std::string_view number = argument.substr(prefix.size());
    int fd = -1;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    struct stat info {};
    if (error != std::errc() || end != number.data() + number.size() || fd < 0 ||
        ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
      return common::failure("the channel " + std::string(argument) + " is not an open socket");
    }
    return fd;
  }
  return common::failure("started without a channel to the core (kelvora starts this program)");
}

void send(WindowProgram& program, const FromWindow& message) {
  if (program.channel) program.channel->send(shell::encode(message));
}

void on_message(WindowProgram& program, std::string_view line) {
  common::Result<ToWindow> message = shell::decode_to_window(line);
  if (!message) {
    common::diag_warning(common::DiagCategory::window,
                         "the core sent " + message.error().message + "; ignored");
    return;
  }
  switch (message->kind) {
    case ToWindow::Kind::draw:
      program.window->draw(std::move(message->tree));
      break;
    case ToWindow::Kind::present:
      program.window->show_and_focus(message->token);
      break;
    case ToWindow::Kind::minimise:
      program.window->minimise();
      break;
    case ToWindow::Kind::tray_missing:
    case ToWindow::Kind::tray_shown:
      program.window->show_tray_notice(message->kind == ToWindow::Kind::tray_missing);
      break;
  }
}

// The page's two commands: it is ready for drawings, and the user's actions.
void make_commands(WindowProgram& program) {
  shell::CommandTargets targets;
  targets.page_ready = [&program] { program.window->page_ready(); };
  targets.page_action = [&program](const std::string& action) {
    send(program, FromWindow{FromWindow::Kind::action, action});
  };
  program.commands = std::make_unique<shell::CommandTable>(std::move(targets));
}

void open_channel(WindowProgram& program, int fd) {
  shell::LineChannel::Handlers handlers;
  handlers.line = [&program](std::string_view line) { on_message(program, line); };
  handlers.overlong = [] {
    common::diag_warning(common::DiagCategory::window,
                         "the core sent a message over the size limit; dropped");
  };
  handlers.closed = [&program] {
    // The core hid the window, or ended: so does this process.
    program.window.reset();  // the web view first, with the page's processes
    end_process(0);
  };
  program.channel = std::make_unique<shell::LineChannel>(fd, std::move(handlers),
                                                         shell::MAX_WINDOW_MESSAGE_BYTES);
}

// The page is small and drawn on the CPU: JavaScript runs without the JIT
// (no compiler threads or code memory in the web process) and frames go
// without the DMA-BUF renderer. A value the user set stays.
void use_lean_web_engine() {
  g_setenv("JSC_useJIT", "0", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace

void run(int argc, char** argv, WindowHooks* hooks) {
  common::Result<int> fd = channel_descriptor(argc, argv);
  if (!fd) fail(fd.error().message);
  g_set_prgname(std::string(shell::config::TRAY_ID).c_str());
  g_set_application_name(std::string(shell::config::PRODUCT_NAME).c_str());
  use_lean_web_engine();
  if (!gtk_init_check(nullptr, nullptr)) fail("cannot open the display");
  if (shell::answer_page_path(shell::embedded_page_files(), "/index.html").status != 200) {
    fail("the page files are missing from this build");
  }

  auto& program = *new WindowProgram;  // lives until the process ends (see end_process)
  make_commands(program);
  program.window = std::make_unique<MainWindow>(
      *program.commands, hooks,
      [&program] {
        send(program, FromWindow{FromWindow::Kind::shown, {}});
      },
      [&program] {
        send(program, FromWindow{FromWindow::Kind::close, {}});
      });
  open_channel(program, *fd);
  program.window->show_and_focus();
  gtk_main();
  end_process(0);
}

}  // namespace kelvora::window

#pragma once
// The window's own process as the core sees it: started when the window is
// to be shown, given its end of a private socket pair (the descriptor named
// by "--channel=N" on its command line), and ended when the window is
// hidden, by closing the channel. The core never waits for it: messages go
// out without blocking, and only the latest view tree is kept while the
// window process is slow. A window process that goes away by itself
// (crashed, killed, closed its end) is seen at once by the end of its
// channel or its exit, and the next start makes a new one. Main thread only.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/complaint_limit.hpp"
#include "shell/core_hooks.hpp"
#include "shell/line_channel.hpp"

namespace kelvora::shell {

class WindowProcess {
 public:
  struct Events {
    std::function<void(const std::string& action)> action;  // the user's, from the page
    std::function<void()> close_requested;
    std::function<void()> ended;  // went away by itself; not called for end()
  };

  // `program`: the window executable. `hooks` may be null.
  WindowProcess(std::string program, Events events, CoreHooks* hooks);
  ~WindowProcess();
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  bool running() const { return current_ != nullptr; }

  // Starts a window process that shows the window with `tree` (a view
  // tree's JSON text; none when empty) once its page is ready.
  common::Result<void> start(const std::string& tree);
  // To the running window process, if any: show and focus again (with the
  // desktop's activation token, when one came with the request), draw the
  // latest tree, minimise.
  void present(const std::string& token);
  void draw(const std::string& tree);
  void minimise();
  // Whether a tray shows the program's icon, so that the window can say
  // when closing cannot hide it.
  void tell_tray(bool shown);
  // Ends the running window process: its channel is closed, which ends it;
  // one still there after common::WINDOW_END_GRACE is killed.
  void end();

  // Where a desktop hands a started program its activation token; never
  // passed on to a window process.
  static constexpr const char* ACTIVATION_VARIABLES[] = {"XDG_ACTIVATION_TOKEN",
                                                         "DESKTOP_STARTUP_ID"};

 private:
  struct Running {
    int pid = 0;
    std::unique_ptr<LineChannel> channel;
  };
  struct Child;  // the exit watch of one started process

  void on_line(std::string_view line);
  void on_exit(int pid);
  // Forgets the running process; `by_itself` tells the owner.
  void lose_current(bool by_itself);

  std::string program_;
  Events events_;
  CoreHooks* hooks_;
  std::unique_ptr<Running> current_;
  std::map<int, std::unique_ptr<Child>> children_;           // started and not yet exited
  ComplaintLimit complaints_{common::DiagCategory::window};  // about bad lines, of every process
};

}  // namespace kelvora::shell

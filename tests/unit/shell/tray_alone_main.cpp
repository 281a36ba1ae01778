// kelvora-tray-alone: the tray and nothing else of the program, to check
// what it links and to measure what it costs by itself. Says "ready" once
// the tray is made and "open" for each "Open Kelvora"; "Quit" ends it with 0.
#include <glib.h>

#include <cstdio>

#include "shell/tray.hpp"

namespace {

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto tray =
      kelvora::shell::make_platform_tray({[] { say("open"); }, [loop] { g_main_loop_quit(loop); }});
  if (!tray) {
    std::fprintf(stderr, "kelvora-tray-alone: %s\n", tray.error().message.c_str());
    return 1;
  }
  say("ready");
  g_main_loop_run(loop);
  return 0;
}

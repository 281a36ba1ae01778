// kelvora-probe: the kelvora program with test hooks, for GUI tests only.
// Its window process is kelvora-probe-window (beside it), which reports the
// window's events and runs the test's scripts in the page. This core passes
// each line of its standard input on to that process and adds, one per line:
//   event window-started <pid> | event window-ended <pid>
//   error no-view   (for a script while no window process runs)
#include <unistd.h>

#include <string>

#include "probe_lines.hpp"
#include "shell/core_hooks.hpp"
#include "shell/run.hpp"

namespace {

using kelvora::probe::say;

class ProbeHooks final : public kelvora::shell::CoreHooks {
 public:
  std::string window_program() const override { return "kelvora-probe-window"; }
  bool pipe_window_input() const override { return true; }
  void window_started(int pid, int input) override {
    input_ = input;
    say("event window-started " + std::to_string(pid));
  }
  void window_ended(int pid) override {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    say("event window-ended " + std::to_string(pid));
  }

  void pass_on(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      ssize_t written = ::write(input_, text.data() + done, text.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    if (done < text.size()) say("error no-view");
  }

 private:
  int input_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  static ProbeHooks hooks;
  static kelvora::probe::InputLines input([](const std::string& line) { hooks.pass_on(line); });
  input.listen();
  kelvora::shell::run(argc, argv, &hooks);
}

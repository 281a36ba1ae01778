// kelvora-probe: the kelvora program with test hooks, for GUI tests only.
// Its window process is kelvora-probe-window (beside it), which reports the
// window's events and runs the test's scripts in the page. This core passes
// each line of its standard input on to that process and adds, one per line:
//   event window-started <pid> | event window-ended <pid>
//   error no-view   (for a script while no window process runs)
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/core_hooks.hpp"
#include "shell/run.hpp"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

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

  void listen_to_stdin() {
    g_autoptr(GInputStream) raw = g_unix_input_stream_new(0, FALSE);
    input_stream_ = g_data_input_stream_new(raw);  // kept for the life of the process
    read_next();
  }

 private:
  void read_next() {
    g_data_input_stream_read_line_async(input_stream_, G_PRIORITY_DEFAULT, nullptr,
                                        &ProbeHooks::on_line, this);
  }

  static void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ProbeHooks*>(data);
    gsize length = 0;
    g_autofree char* line =
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    if (line == nullptr) return;  // end of input: stop listening
    std::string body(line, length);
    if (!body.empty()) self->pass_on(body + "\n");
    self->read_next();
  }

  void pass_on(const std::string& text) {
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      ssize_t written = ::write(input_, text.data() + done, text.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    if (done < text.size()) say("error no-view");
  }

  int input_ = -1;
  GDataInputStream* input_stream_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  static ProbeHooks hooks;
  hooks.listen_to_stdin();
  kelvora::shell::run(argc, argv, &hooks);
}

#pragma once
// The line I/O both probe programs share: a line on standard output, and
// each line of standard input handed to a function as it arrives.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kelvora::probe {

inline void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Reads standard input on the main loop until its end; `on_line` gets each
// line that is not empty, without its line break.
class InputLines {
 public:
  explicit InputLines(std::function<void(const std::string&)> on_line)
      : on_line_(std::move(on_line)) {}

  void listen() {
    g_autoptr(GInputStream) raw = g_unix_input_stream_new(0, FALSE);
    input_ = g_data_input_stream_new(raw);  // kept for the life of the process
    read_next();
  }

 private:
  void read_next() {
    g_data_input_stream_read_line_async(input_, G_PRIORITY_DEFAULT, nullptr, &InputLines::on_read,
                                        this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<InputLines*>(data);
    gsize length = 0;
    g_autofree char* line =
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    if (line == nullptr) return;  // end of input: stop listening
    std::string text(line, length);
    if (!text.empty()) self->on_line_(text);
    self->read_next();
  }

  std::function<void(const std::string&)> on_line_;
  GDataInputStream* input_ = nullptr;
};

}  // namespace kelvora::probe

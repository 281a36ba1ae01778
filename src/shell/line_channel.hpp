#pragma once
// One end of a private stream socket between the core and its window
// process, carrying one message a line, on the GLib main loop of the thread
// that made it. It never blocks: what the other side has not taken yet waits
// in memory, where a newer "latest" line replaces an older one not yet sent,
// so that a slow reader costs at most one view tree. It reads a bounded
// slice a turn of the loop, so a peer that never stops writing cannot
// starve the loop's other work.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvora::shell {

class LineChannel {
 public:
  struct Handlers {
    // A whole line, without its line break.
    std::function<void(std::string_view line)> line;
    // A line longer than the limit: dropped, up to its line break.
    std::function<void()> overlong;
    // The other side closed its end or the socket failed. Called once;
    // nothing is read or written afterwards.
    std::function<void()> closed;
  };

  // Takes `fd` (a connected stream socket) over and makes it non-blocking
  // and closed on exec.
  // The handlers may destroy the channel.
  LineChannel(int fd, Handlers handlers, std::size_t max_line);
  ~LineChannel();
  LineChannel(const LineChannel&) = delete;
  LineChannel& operator=(const LineChannel&) = delete;

  // Queues `line` (which must hold no line break) behind those before it.
  void send(std::string_view line);
  // Queues `line` as the latest of its kind: it replaces the one queued by
  // an earlier send_latest that has not started to go out, and is written
  // after the lines sent before it.
  void send_latest(std::string_view line);

  bool is_open() const { return fd_ >= 0; }
  // Bytes waiting to be written.
  std::size_t queued_bytes() const;

 private:
  static int on_readable(int fd, unsigned condition, void* self);
  static int on_writable(int fd, unsigned condition, void* self);
  // Reads one slice of what is there; false once the channel has closed (or is gone).
  bool read_available();
  void take_lines(const Handlers& handlers);
  // Writes what the socket takes now; watches for room when it takes no more.
  void flush();
  void close_channel();
  void drop_queued();

  int fd_;
  Handlers handlers_;
  std::size_t max_line_;
  unsigned read_source_ = 0;
  unsigned write_source_ = 0;
  std::string input_;
  bool skipping_ = false;  // inside an over-long line
  std::string writing_;    // the line going out, with its line break
  std::size_t written_ = 0;
  std::deque<std::string> queued_;
  std::string latest_;
  bool has_latest_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvora::shell

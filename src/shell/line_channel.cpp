#include "shell/line_channel.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kelvora::shell {
namespace {

// What one turn of the main loop reads: a peer that writes without pause
// leaves the loop's other sources (the tray's calls, the timers) their turn.
constexpr std::size_t READ_CHUNK = 64 * 1024;

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

LineChannel::LineChannel(int fd, Handlers handlers, std::size_t max_line)
    : fd_(fd), handlers_(std::move(handlers)), max_line_(max_line) {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  // Not handed on to any program this one starts (the web engine's).
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  read_source_ =
      g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                    reinterpret_cast<GUnixFDSourceFunc>(&LineChannel::on_readable), this);
}

LineChannel::~LineChannel() {
  *alive_ = false;
  close_channel();
}

void LineChannel::close_channel() {
  if (read_source_ != 0) g_source_remove(read_source_);
  if (write_source_ != 0) g_source_remove(write_source_);
  read_source_ = write_source_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  drop_queued();
}

void LineChannel::drop_queued() {
  queued_.clear();
  writing_.clear();
  written_ = 0;
  latest_.clear();
  has_latest_ = false;
}

std::size_t LineChannel::queued_bytes() const {
  std::size_t bytes = writing_.size() - written_ + latest_.size();
  for (const std::string& line : queued_) bytes += line.size();
  return bytes;
}

void LineChannel::send(std::string_view line) {
  if (fd_ < 0) return;
  queued_.emplace_back(line);
  flush();
}

void LineChannel::send_latest(std::string_view line) {
  if (fd_ < 0) return;
  latest_.assign(line);
  has_latest_ = true;
  flush();
}

void LineChannel::flush() {
  while (fd_ >= 0) {
    if (written_ == writing_.size()) {
      writing_.clear();
      written_ = 0;
      if (!queued_.empty()) {
        writing_ = std::move(queued_.front());
        queued_.pop_front();
      } else if (has_latest_) {
        writing_ = std::move(latest_);
        latest_.clear();
        has_latest_ = false;
      } else {
        break;  // all out
      }
      writing_ += '\n';
    }
    ssize_t sent = ::send(fd_, writing_.data() + written_, writing_.size() - written_,
                          MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      written_ += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && would_block(errno)) {
      if (write_source_ == 0) {
        write_source_ =
            g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                          reinterpret_cast<GUnixFDSourceFunc>(&LineChannel::on_writable), this);
      }
      return;
    }
    // The other side is gone; its end of the socket tells the reader.
    drop_queued();
    break;
  }
  if (write_source_ != 0) {
    g_source_remove(write_source_);
    write_source_ = 0;
  }
}

int LineChannel::on_writable(int, unsigned, void* data) {
  auto* self = static_cast<LineChannel*>(data);
  unsigned source = self->write_source_;
  self->flush();
  // flush() removed the source when all went out; otherwise it stays.
  return self->write_source_ == source && source != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

int LineChannel::on_readable(int, unsigned, void* data) {
  auto* self = static_cast<LineChannel*>(data);
  return self->read_available() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool LineChannel::read_available() {
  // The handlers may destroy this channel: they are called from a copy, and
  // nothing of the channel is touched once it is gone.
  std::shared_ptr<bool> alive = alive_;
  const Handlers handlers = handlers_;
  char buffer[READ_CHUNK];
  ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got > 0) {
    input_.append(buffer, static_cast<std::size_t>(got));
    take_lines(handlers);
    // The rest, if any, in the loop's next turn.
    return *alive && fd_ >= 0;
  }
  if (got < 0 && would_block(errno)) return true;
  // End of stream or a failed socket.
  read_source_ = 0;  // removed by the return below
  close_channel();
  if (handlers.closed) handlers.closed();
  return false;
}

void LineChannel::take_lines(const Handlers& handlers) {
  std::shared_ptr<bool> alive = alive_;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = input_.find('\n', start);
    if (end == std::string::npos) break;
    bool was_skipping = skipping_;
    skipping_ = false;
    if (was_skipping) {
      start = end + 1;
      continue;
    }
    std::string line = input_.substr(start, end - start);
    start = end + 1;
    if (line.size() > max_line_) {
      if (handlers.overlong) handlers.overlong();
    } else if (handlers.line) {
      handlers.line(line);
    }
    if (!*alive || fd_ < 0) return;
  }
  input_.erase(0, start);
  if (input_.size() > max_line_) {
    // The rest of this line is dropped as it arrives.
    input_.clear();
    const bool told = skipping_;
    skipping_ = true;
    if (!told && handlers.overlong) handlers.overlong();
  }
}

}  // namespace kelvora::shell

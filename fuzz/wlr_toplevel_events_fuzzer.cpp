// A wlroots compositor's window list as the sampler reads it: the input
// becomes the events a compositor sends over zwlr_foreign_toplevel_manager_v1
// (new windows, titles, app ids, states, done, closed, parents, the
// manager's end, and now and then any bytes at all), written as Wayland
// wire messages into one end of a socket pair whose other end is a real
// libwayland client connection with WlrToplevels bound on it. Properties:
// nothing crashes, whatever the bytes; the activated window's texts are
// valid UTF-8 and non-empty when present; while the events are well-formed,
// the activated window is the first one listed whose last done said so,
// with the texts of that done (up to the first NUL, invalid sequences as
// U+FFFD).
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "tracker/linux/wayland/wayland_connection.hpp"
#include "tracker/linux/wayland/wlr_toplevels.hpp"

using namespace kelvora;
using namespace kelvora::tracker::linux_desktop;
using kelvora::fuzz::hex;

namespace {

// The client's ids: the registry, the first round trip's callback (never
// deleted, so never reused), then the manager.
constexpr uint32_t REGISTRY_ID = 2;
constexpr uint32_t CALLBACK_ID = 3;
constexpr uint32_t MANAGER_ID = 4;
constexpr uint32_t FIRST_SERVER_ID = 0xff000000;
constexpr uint32_t STATE_ACTIVATED = 2;
constexpr size_t MAX_WINDOWS = 8;

// One message of the Wayland wire format: the object, the opcode and the
// size, then the arguments, each padded to four bytes.
class Message {
 public:
  Message(uint32_t object, uint16_t opcode) : object_(object), opcode_(opcode) {}
  Message& uint(uint32_t value) {
    append(&value, 4);
    return *this;
  }
  Message& string(const std::string& text) {  // never null: one NUL is added
    uint(static_cast<uint32_t>(text.size() + 1));
    bytes_.append(text).push_back('\0');
    pad();
    return *this;
  }
  Message& array(const std::vector<uint32_t>& items) {
    uint(static_cast<uint32_t>(items.size() * 4));
    append(items.data(), items.size() * 4);
    return *this;
  }
  std::string wire() const {
    std::string out;
    const uint32_t head[2] = {object_, static_cast<uint32_t>((bytes_.size() + 8) << 16) | opcode_};
    out.append(reinterpret_cast<const char*>(head), 8);
    return out + bytes_;
  }

 private:
  void append(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
  }
  void pad() {
    while (bytes_.size() % 4) bytes_.push_back('\0');
  }
  uint32_t object_;
  uint16_t opcode_;
  std::string bytes_;
};

std::optional<std::string> text_of(const std::string& sent) {
  const std::string cut = sent.substr(0, sent.find('\0'));
  if (cut.empty()) return std::nullopt;
  return common::sanitize_utf8(cut);
}

// What the client should know of one window.
struct Window {
  uint32_t id = 0;
  bool open = true;
  ToplevelState pending;
  ToplevelState current;
};

void drain(int fd) {
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

void send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    FUZZ_CHECK(n > 0, "the compositor's end did not take the events");
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

// Events libwayland has read for a connection that bytes not in the wire
// format then broke stay with libwayland: its own allocation, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:wl_display_read_events\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzedDataProvider in(data, size);
  int ends[2];
  FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "no socket pair");
  const int compositor = ends[1];
  wl_display* display = wl_display_connect_to_fd(ends[0]);
  FUZZ_CHECK(display != nullptr, "no client connection");
  auto connection = std::make_unique<WaylandConnection>(WaylandConnection::OpenedKey{}, display);
  // The registry offers the manager; the round trip's callback is done.
  send_all(
      compositor,
      Message(REGISTRY_ID, 0).uint(1).string("zwlr_foreign_toplevel_manager_v1").uint(3).wire() +
          Message(CALLBACK_ID, 0).uint(1).wire());
  FUZZ_CHECK(connection->roundtrip(), "the registry was not read");
  auto toplevels = WlrToplevels::bind(*connection);
  FUZZ_CHECK(toplevels != nullptr, "the manager was not bound");
  drain(compositor);

  std::vector<Window> windows;
  bool finished = false;
  bool well_formed = true;
  std::string events;
  while (in.remaining_bytes() > 0) {
    const int kind = in.ConsumeIntegralInRange(0, 15);
    Window* window = windows.empty()
                         ? nullptr
                         : &windows[in.ConsumeIntegralInRange<size_t>(0, windows.size() - 1)];
    const bool heard = window && window->open;  // a closed window's handle is gone
    if (kind <= 1) {
      if (finished || windows.size() == MAX_WINDOWS) continue;
      const uint32_t id = FIRST_SERVER_ID + static_cast<uint32_t>(windows.size());
      events += Message(MANAGER_ID, 0).uint(id).wire();
      Window added;
      added.id = id;
      windows.push_back(added);
    } else if (!window) {
      continue;
    } else if (kind <= 3) {
      const std::string title = in.ConsumeRandomLengthString(64);
      events += Message(window->id, 0).string(title).wire();
      if (heard) window->pending.title = text_of(title);
    } else if (kind <= 5) {
      const std::string app_id = in.ConsumeRandomLengthString(64);
      events += Message(window->id, 1).string(app_id).wire();
      if (heard) window->pending.app_id = text_of(app_id);
    } else if (kind <= 8) {
      std::vector<uint32_t> states(in.ConsumeIntegralInRange<size_t>(0, 4));
      for (uint32_t& state : states)
        state = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 3)
                                 : in.ConsumeIntegral<uint32_t>();
      events += Message(window->id, 4).array(states).wire();
      if (heard) {
        window->pending.activated = false;
        for (uint32_t state : states) window->pending.activated |= state == STATE_ACTIVATED;
      }
    } else if (kind <= 11) {
      events += Message(window->id, 5).wire();
      if (heard) window->current = window->pending;
    } else if (kind == 12) {
      events += Message(window->id, 6).wire();
      window->open = false;
    } else if (kind == 13) {
      const Window& parent = windows[in.ConsumeIntegralInRange<size_t>(0, windows.size() - 1)];
      // A parent that is gone, or none.
      events += Message(window->id, 7).uint(parent.open && in.ConsumeBool() ? parent.id : 0).wire();
    } else if (kind == 14) {
      if (finished) continue;
      events += Message(MANAGER_ID, 1).wire();
      finished = true;
    } else {
      events += in.ConsumeRandomLengthString(64);  // anything at all
      well_formed = false;
    }
  }
  send_all(compositor, events);
  for (int turn = 0; turn < 64 && connection->pump(); ++turn) {
    drain(compositor);
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) break;
  }
  FUZZ_CHECK(!well_formed || !connection->broken(),
             "well-formed events broke the connection: " + hex(events.substr(0, 128)));

  const std::optional<ToplevelState> activated = toplevels->activated();
  if (activated) {
    for (const auto* text : {&activated->title, &activated->app_id})
      if (*text) FUZZ_CHECK(!(*text)->empty() && common::is_valid_utf8(**text), hex(**text));
  }
  if (well_formed) {
    const Window* expected = nullptr;
    for (const Window& window : windows)
      if (window.open && window.current.activated) {
        expected = &window;
        break;
      }
    FUZZ_CHECK(activated.has_value() == (expected != nullptr), "activated or not");
    if (expected) {
      FUZZ_CHECK(activated->title == expected->current.title, "title");
      FUZZ_CHECK(activated->app_id == expected->current.app_id, "app id");
    }
  }
  toplevels.reset();
  connection.reset();
  ::close(compositor);
  return 0;
}

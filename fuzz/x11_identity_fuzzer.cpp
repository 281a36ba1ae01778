// Window texts as other programs set them: the input becomes the WM_CLASS,
// _GTK_APPLICATION_ID and _NET_WM_PID properties of a window (any bytes,
// also in the 16- and 32-bit formats and longer than the 16 KiB read), set through a
// second client on an X server, and X11Connection::window_identity reads
// them back; identify_application then names the application.
// Needs an X server: DISPLAY names one (a private Xvfb, -nolisten tcp).
// Properties: each text is valid UTF-8, non-empty when present, and is the
// property's bytes up to the first NUL (WM_CLASS: instance, then class),
// with invalid sequences as U+FFFD; the pid is the first item of a 32-bit
// CARDINAL when it is a positive int32, else none.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "tracker/linux/desktop_index.hpp"
#include "tracker/linux/window_identity.hpp"
#include "tracker/linux/x11/x11_connection.hpp"

using namespace kelvora;
using namespace kelvora::tracker::linux_desktop;
using kelvora::fuzz::hex;

namespace {

Display* setter = nullptr;
Window window = 0;
Atom gtk_id = 0;
Atom utf8_string = 0;
Atom net_wm_pid = 0;
std::unique_ptr<X11Connection> reader;

std::optional<std::string> text_of(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return common::sanitize_utf8(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("DISPLAY");
  FUZZ_CHECK(name != nullptr, "DISPLAY is not set");
  setter = XOpenDisplay(name);
  FUZZ_CHECK(setter != nullptr, std::string("cannot open ") + name);
  window = XCreateSimpleWindow(setter, DefaultRootWindow(setter), 0, 0, 10, 10, 0, 0, 0);
  gtk_id = XInternAtom(setter, "_GTK_APPLICATION_ID", False);
  utf8_string = XInternAtom(setter, "UTF8_STRING", False);
  net_wm_pid = XInternAtom(setter, "_NET_WM_PID", False);
  XSync(setter, False);
  reader = X11Connection::open(name);
  FUZZ_CHECK(reader != nullptr, "X11Connection::open failed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 40000) return 0;
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Optionally stretched past the 16 KiB the reader takes.
  std::string long_text;
  if (flags & 0x40) {
    while (long_text.size() < 16400 && !rest.empty()) long_text += rest;
    rest = long_text;
  }
  const size_t cut = rest.size() / 2;
  const std::string_view wm_class = rest.substr(0, cut);
  const std::string_view gtk = rest.substr(cut);
  const int format = (flags & 3) == 1 ? 16 : (flags & 3) == 2 ? 32 : 8;
  const int unit = format / 8;
  // Xlib takes 32-bit items as longs.
  std::string class_buffer(wm_class);
  std::vector<long> longs;
  const unsigned char* class_data = reinterpret_cast<const unsigned char*>(class_buffer.data());
  int items = static_cast<int>(wm_class.size() / static_cast<size_t>(unit));
  if (format == 32) {
    for (int i = 0; i < items; ++i) {
      uint32_t v = 0;
      std::memcpy(&v, wm_class.data() + 4 * i, 4);
      longs.push_back(static_cast<long>(v));
    }
    class_data = reinterpret_cast<const unsigned char*>(longs.data());
  }
  if (flags & 0x80)
    XDeleteProperty(setter, window, XA_WM_CLASS);
  else
    XChangeProperty(setter, window, XA_WM_CLASS, XA_STRING, format, PropModeReplace, class_data,
                    items);
  if (flags & 0x20)
    XDeleteProperty(setter, window, gtk_id);
  else
    XChangeProperty(setter, window, gtk_id, (flags & 4) ? utf8_string : XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(gtk.data()),
                    static_cast<int>(gtk.size()));
  // The pid from the same items as WM_CLASS, as a CARDINAL or as text.
  const bool pid_set = flags & 0x08;
  const bool pid_cardinal = !(flags & 0x10);
  if (pid_set)
    XChangeProperty(setter, window, net_wm_pid, pid_cardinal ? XA_CARDINAL : XA_STRING, format,
                    PropModeReplace, class_data, items);
  else
    XDeleteProperty(setter, window, net_wm_pid);
  XSync(setter, False);

  const auto identity = reader->window_identity(window);
  FUZZ_CHECK(identity.has_value(), "the window was not read");
  FUZZ_CHECK(!reader->broken(), "connection lost");
  for (const auto* t : {&identity->wm_instance, &identity->wm_class, &identity->gtk_application_id})
    if (*t) FUZZ_CHECK(!(*t)->empty() && common::is_valid_utf8(**t), "text " + hex(**t));

  // What the reader should have made of it (16 KiB at most of each).
  if (format == 8 && !(flags & 0x80)) {
    const std::string_view bytes = wm_class.substr(0, 16384);
    const size_t split = bytes.find('\0');
    FUZZ_CHECK(identity->wm_instance == text_of(bytes.substr(0, split)),
               "instance of " + hex(bytes.substr(0, 64)));
    std::optional<std::string> cls;
    if (split != std::string_view::npos) {
      const std::string_view r = bytes.substr(split + 1);
      cls = text_of(r.substr(0, r.find('\0')));
    }
    FUZZ_CHECK(identity->wm_class == cls, "class of " + hex(bytes.substr(0, 64)));
  } else if (flags & 0x80) {
    FUZZ_CHECK(!identity->wm_instance && !identity->wm_class, "WM_CLASS read from nothing");
  } else {
    FUZZ_CHECK(!identity->wm_instance && !identity->wm_class,
               "WM_CLASS read from a " + std::to_string(format) + "-bit property");
  }
  if (!(flags & 0x20)) {
    const std::string_view bytes = gtk.substr(0, 16384);
    FUZZ_CHECK(identity->gtk_application_id == text_of(bytes.substr(0, bytes.find('\0'))),
               "gtk id of " + hex(bytes.substr(0, 64)));
  }
  std::optional<int64_t> pid;
  if (pid_set && pid_cardinal && format == 32 && !longs.empty()) {
    const auto first = static_cast<uint32_t>(longs.front());
    if (first != 0 && first <= 0x7fffffffU) pid = first;
  }
  FUZZ_CHECK(identity->pid == pid,
             "pid of " + hex(wm_class.substr(0, 8)) + " in format " + std::to_string(format));
  static const DesktopIndex index = DesktopIndex::scan({"/usr/share/applications"}, "de_DE.UTF-8");
  const tracker::ForegroundApp app = identify_application(*identity, index);
  if (app.name) FUZZ_CHECK(common::is_valid_utf8(*app.name), "name");
  if (app.identifier) FUZZ_CHECK(common::is_valid_utf8(*app.identifier), "identifier");
  return 0;
}

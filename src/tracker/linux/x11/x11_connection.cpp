#include "tracker/linux/x11/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstring>

#include "common/utf8.hpp"
#include "tracker/linux/x11/x11_errors.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Longest property read, in 32-bit units: texts longer than 16 KiB are cut.
constexpr long MAX_PROPERTY_LENGTH = 4096;

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  XPtr<unsigned char> data;
};

enum class Read { ok, missing, failed };

Read read_property(Display* display, Window window, Atom name, Property& out) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, bytes_after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, name, 0, MAX_PROPERTY_LENGTH, False, AnyPropertyType,
                         &type, &format, &items, &bytes_after, &data);
  out.data.reset(data);
  if (status != Success) return Read::failed;  // e.g. BadWindow: the window is gone
  if (type == None) return Read::missing;
  out.type = type;
  out.format = format;
  out.items = items;
  return Read::ok;
}

std::string_view bytes_of(const Property& property) {
  if (property.format != 8 || !property.data) return {};
  return {reinterpret_cast<const char*>(property.data.get()), property.items};
}

std::optional<std::string> text_of(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return common::sanitize_utf8(bytes);
}

// The first item of a 32-bit property; none when it has none.
std::optional<unsigned long> first_item(const Property& property) {
  if (property.format != 32 || property.items < 1) return std::nullopt;
  // Xlib hands 32-bit items out as longs.
  return reinterpret_cast<const unsigned long*>(property.data.get())[0];
}

// A process id from a CARDINAL property; none unless positive.
std::optional<int64_t> pid_of(const Property& property) {
  const std::optional<unsigned long> pid =
      property.type == XA_CARDINAL ? first_item(property) : std::nullopt;
  if (!pid || *pid == 0 || *pid > 0x7fffffffUL) return std::nullopt;
  return static_cast<int64_t>(*pid);
}

}  // namespace

struct X11Connection::Atoms {
  Atom net_active_window;
  Atom gtk_application_id;
  Atom net_wm_pid;
};

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display_name) {
  install_x_error_handler();  // a no-op after the first call
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) return nullptr;
  return std::make_unique<X11Connection>(OpenedKey{}, display);
}

X11Connection::X11Connection(OpenedKey, Display* display)
    : display_(display), atoms_(std::make_unique<Atoms>()) {
  register_sampler_display(display_);
  XSetIOErrorExitHandler(display_, &X11Connection::on_connection_lost, this);
  atoms_->net_active_window = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  atoms_->gtk_application_id = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
  atoms_->net_wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
  int event_base = 0, error_base = 0;
  has_screen_saver_ = XScreenSaverQueryExtension(display_, &event_base, &error_base) != 0;
}

X11Connection::~X11Connection() {
  // After a lost connection Xlib has already torn the socket down; closing
  // only frees the structures.
  XCloseDisplay(display_);
  unregister_sampler_display(display_);
}

void X11Connection::on_connection_lost(Display*, void* self) {
  // Returning (instead of exiting, as Xlib's default does) leaves the
  // display marked dead: every later request fails at once. (Xlib releases
  // the display's lock before it calls this and the interrupted request
  // releases it once more on its way out; with glibc's plain mutexes that is
  // harmless, and the dead display is only ever closed afterwards.)
  static_cast<X11Connection*>(self)->broken_.store(true);
}

std::optional<unsigned long> X11Connection::active_window() {
  if (broken()) return std::nullopt;
  Property property;
  if (read_property(display_, DefaultRootWindow(display_), atoms_->net_active_window, property) !=
      Read::ok)
    return std::nullopt;
  const std::optional<unsigned long> window = first_item(property);
  if (!window || *window == None) return std::nullopt;
  return window;
}

std::optional<WindowIdentity> X11Connection::window_identity(unsigned long window) {
  if (broken()) return std::nullopt;
  WindowIdentity identity;
  Property wm_class;
  const Read class_read = read_property(display_, window, XA_WM_CLASS, wm_class);
  if (class_read == Read::failed) return std::nullopt;
  if (class_read == Read::ok) {
    // "instance\0class\0"; either part may be missing or empty.
    const std::string_view bytes = bytes_of(wm_class);
    const size_t split = bytes.find('\0');
    identity.wm_instance = text_of(bytes.substr(0, split));
    if (split != std::string_view::npos) {
      const std::string_view rest = bytes.substr(split + 1);
      identity.wm_class = text_of(rest.substr(0, rest.find('\0')));
    }
  }
  Property gtk_id;
  const Read gtk_read = read_property(display_, window, atoms_->gtk_application_id, gtk_id);
  if (gtk_read == Read::failed) return std::nullopt;
  if (gtk_read == Read::ok) {
    const std::string_view bytes = bytes_of(gtk_id);
    identity.gtk_application_id = text_of(bytes.substr(0, bytes.find('\0')));
  }
  Property pid;
  const Read pid_read = read_property(display_, window, atoms_->net_wm_pid, pid);
  if (pid_read == Read::failed) return std::nullopt;
  if (pid_read == Read::ok) identity.pid = pid_of(pid);
  return identity;
}

std::optional<double> X11Connection::idle_seconds() {
  if (broken() || !has_screen_saver_) return std::nullopt;
  const XPtr<XScreenSaverInfo> info(XScreenSaverAllocInfo());
  if (!info) return std::nullopt;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info.get()) == 0)
    return std::nullopt;
  return static_cast<double>(info->idle) / 1000.0;
}

}  // namespace kelvora::tracker::linux_desktop

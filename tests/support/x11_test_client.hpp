#pragma once
// A plain Xlib client that plays the applications and the window manager:
// it makes windows, sets their WM_CLASS and GTK application id byte for
// byte, and points the root's _NET_ACTIVE_WINDOW where a test wants it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <string_view>

namespace kelvora::testing {

class X11TestClient {
 public:
  explicit X11TestClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  bool connected() const { return display_ != nullptr; }
  Display* display() const { return display_.get(); }

  Window make_window() {
    const Window window = XCreateSimpleWindow(display_.get(), root(), 0, 0, 50, 50, 0, 0, 0);
    XSync(display_.get(), False);
    return window;
  }

  // WM_CLASS "instance\0class\0", as raw bytes.
  void set_wm_class(Window window, std::string_view instance, std::string_view wm_class) {
    std::string bytes(instance);
    bytes.push_back('\0');
    bytes.append(wm_class);
    bytes.push_back('\0');
    set_bytes(window, XA_WM_CLASS, XA_STRING, bytes);
  }
  void set_gtk_application_id(Window window, std::string_view id) {
    set_bytes(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), id);
  }
  void set_net_wm_name(Window window, std::string_view name) {
    set_bytes(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), name);
  }

  void set_net_wm_pid(Window window, long pid) {
    XChangeProperty(display_.get(), window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display_.get(), False);
  }

  void set_active_window(unsigned long window) {
    const long value = static_cast<long>(window);
    XChangeProperty(display_.get(), root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display_.get(), False);
  }
  // An ill-formed _NET_ACTIVE_WINDOW: a text instead of a window.
  void set_active_window_text(std::string_view text) {
    set_bytes(root(), atom("_NET_ACTIVE_WINDOW"), XA_STRING, text);
  }
  void clear_active_window() {
    XDeleteProperty(display_.get(), root(), atom("_NET_ACTIVE_WINDOW"));
    XSync(display_.get(), False);
  }

  void destroy(Window window) {
    XDestroyWindow(display_.get(), window);
    XSync(display_.get(), False);
  }

 private:
  struct Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };

  Window root() const { return DefaultRootWindow(display_.get()); }
  Atom atom(const char* name) const { return XInternAtom(display_.get(), name, False); }
  void set_bytes(Window window, Atom property, Atom type, std::string_view bytes) {
    XChangeProperty(display_.get(), window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XSync(display_.get(), False);
  }

  std::unique_ptr<Display, Closer> display_;
};

}  // namespace kelvora::testing

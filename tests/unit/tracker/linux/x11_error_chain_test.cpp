// The sampler's X errors stay on its own connection: an error it causes (a
// window that is gone) never reaches the Xlib error handler that the
// toolkit installed for the process, and the toolkit's own errors still do.
// A process of its own, since the Xlib handler is process-wide.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its macro None clashes with a GoogleTest name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/private_x_server.hpp"
#include "tracker/linux/desktop_sources.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

int toolkit_errors = 0;  // what the stand-in toolkit handler saw

int toolkit_handler(Display*, XErrorEvent*) {
  ++toolkit_errors;
  return 0;
}

TEST(X11ErrorChain, SamplerErrorsNeverReachTheToolkitsHandler) {
  const auto server = kelvora::testing::PrivateXServer::start();
  if (!server) GTEST_SKIP() << "no Xvfb could be started";
  Display* toolkit = XOpenDisplay(server->display().c_str());
  ASSERT_NE(toolkit, nullptr);
  XSetErrorHandler(toolkit_handler);

  // The sampler's own connection asks about a window that does not exist.
  const auto sources = make_desktop_sources_for({.x11_display = server->display()});
  const Window missing = 0x7fff0001;
  XChangeProperty(toolkit, DefaultRootWindow(toolkit),
                  XInternAtom(toolkit, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&missing), 1);
  XSync(toolkit, False);
  EXPECT_FALSE(sources.front_window->frontmost_app());
  EXPECT_FALSE(sources.front_window->frontmost_app());
  sources.idle->idle_seconds();
  XSync(toolkit, False);
  EXPECT_EQ(toolkit_errors, 0);

  // The toolkit's connection: its error goes to its own handler.
  XUnmapWindow(toolkit, missing);
  XSync(toolkit, False);
  EXPECT_EQ(toolkit_errors, 1);
  XCloseDisplay(toolkit);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop

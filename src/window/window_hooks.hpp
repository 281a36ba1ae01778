#pragma once
// Points where a test build can watch the window process. The program passes
// none; every default does nothing.
#include <webkit2/webkit2.h>

#include <string_view>

namespace kelvora::window {

class WindowHooks {
 public:
  virtual ~WindowHooks() = default;
  // A web view was created for the shown window / released with its hiding.
  virtual void view_created(WebKitWebView* /*view*/) {}
  virtual void view_released() {}
  // The policy refused a navigation, a frame load or a new window.
  virtual void load_refused(std::string_view /*uri*/) {}
  // The bridge refused a message because of its sender.
  virtual void sender_refused(std::string_view /*uri*/) {}
  // A view tree was handed to the page for drawing.
  virtual void tree_drawn() {}
};

}  // namespace kelvora::window

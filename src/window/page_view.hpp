#pragma once
// The web view of the shown window: its own ephemeral web context (no site
// data on disk) with the program's scheme, the bridge and the navigation
// policy. It lives only while the window is shown; dropping it ends its web
// processes.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/gobject_handle.hpp"
#include "shell/commands.hpp"
#include "window/web_bridge.hpp"
#include "window/widget_ptr.hpp"
#include "window/window_hooks.hpp"

namespace kelvora::window {

class PageView {
 public:
  PageView(shell::CommandTable& commands, WindowHooks* hooks);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

  // Paints `background` (a CSS colour) behind the page.
  void follow_desktop(std::string_view background);

  // Hands a view tree (JSON text) to the page's drawing function. Text that
  // is not JSON is dropped; the tree crosses as a string argument, never as
  // script source.
  void draw(const std::string& tree_json);
  // One line above the screen from the window itself (none when empty);
  // the text crosses as an argument, never as script source.
  void show_notice(std::string_view text);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  static constexpr int MAX_RESTARTS = 3;

  WindowHooks* hooks_;
  int restarts_ = 0;
  common::GObjectPtr<WebKitWebContext> context_;
  common::GObjectPtr<WebKitUserContentManager> content_manager_;
  std::unique_ptr<WebBridge> bridge_;
  SunkWidgetPtr<WebKitWebView> view_;
};

}  // namespace kelvora::window

#pragma once
// The web bridge: the page's calls reach the command table through a relay
// script that lives in an isolated script world, injected into the top frame
// only. The page's own world never sees the message handler, frames never
// get the relay, and the native side answers only messages from the window
// "main" while it shows the program's own origin.
#include <webkit2/webkit2.h>

#include <string>

#include "common/host_bridge.hpp"
#include "common/json.hpp"
#include "shell/bridge_message.hpp"
#include "shell/commands.hpp"
#include "window/window_hooks.hpp"

namespace kelvora::window {

class WebBridge {
 public:
  // Installs the relay and the handler on `manager`, for the window labelled
  // `window_label`. The view is asked for its address on every message.
  WebBridge(WebKitUserContentManager* manager, std::string window_label,
            shell::CommandTable& commands, WindowHooks* hooks);
  ~WebBridge();
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  void attach(WebKitWebView* view) { view_ = view; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  bool sender_permitted() const;

  WebKitUserContentManager* manager_;
  std::string window_label_;
  shell::CommandTable& commands_;
  WindowHooks* hooks_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace kelvora::window

#pragma once
// The web bridge: the page's calls reach the command table through a relay
// script that lives in an isolated script world, injected into the top frame
// only. The page's own world never sees the message handler, frames never
// get the relay, and the native side answers only messages from the window
// "main" while it shows the program's own origin.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "common/host_bridge.hpp"
#include "common/json.hpp"
#include "shell/commands.hpp"
#include "shell/shell_hooks.hpp"

namespace kelvora::shell {

// A bridge message larger than this (as JSON) is refused unread.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1 << 20;

// The relay's source (exposed for tests).
std::string_view relay_script_source();

// Checks a message as the handler received it (its JSON text) and runs it:
// it must be an object {"name": text, "args": object} no larger than
// MAX_MESSAGE_BYTES. `permitted` says whether the sender may call at all.
common::HostReply handle_bridge_message(CommandTable& commands, std::string_view message_json,
                                        bool permitted);

class WebBridge {
 public:
  // Installs the relay and the handler on `manager`, for the window labelled
  // `window_label`. The view is asked for its address on every message.
  WebBridge(WebKitUserContentManager* manager, std::string window_label, CommandTable& commands,
            ShellHooks* hooks);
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
  CommandTable& commands_;
  ShellHooks* hooks_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace kelvora::shell

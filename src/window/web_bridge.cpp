#include "window/web_bridge.hpp"

#include <string_view>

#include "common/gobject_handle.hpp"
#include "shell/config.hpp"
#include "shell/origin.hpp"

namespace kelvora::window {
namespace {

constexpr const char* WORLD_NAME = "kelvora-bridge";
constexpr const char* HANDLER_NAME = "kelvora";

// Runs in the isolated world. The page and the relay share only the DOM, so
// requests and replies travel as DOM events whose details are JSON texts.
// The host answers with its result as JSON text, which goes into the reply
// as it stands, so member order and number forms arrive exactly.
constexpr std::string_view RELAY_SCRIPT = R"JS((() => {
  "use strict";
  const ORIGIN = "kelvora://app";
  const MAX_DETAIL = 1048576;
  if (window.top !== window || location.origin !== ORIGIN) return;
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.kelvora;
  if (!handler) return;
  const send = (detail) => document.dispatchEvent(new CustomEvent("kelvora-reply", { detail }));
  const fail = (id, error) => send(JSON.stringify({ id, ok: false, error: String(error) }));
  document.addEventListener("kelvora-call", (event) => {
    if (window.top !== window || location.origin !== ORIGIN) return;
    if (typeof event.detail !== "string") return;
    let call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (call === null || typeof call !== "object") return;
    const id = call.id === undefined ? null : call.id;
    if (event.detail.length > MAX_DETAIL) {
      fail(id, "invalid arguments for message: too large");
      return;
    }
    const args = call.args === undefined ? {} : call.args;
    handler.postMessage({ name: call.name, args: args }).then(
      (text) => {
        if (typeof text !== "string") { fail(id, "invalid reply"); return; }
        send('{"id":' + JSON.stringify(id) + ',"ok":true,"value":' + text + "}");
      },
      (error) => fail(id, error && error.message || error));
  });
})();)JS";

}  // namespace

WebBridge::WebBridge(WebKitUserContentManager* manager, std::string window_label,
                     shell::CommandTable& commands, WindowHooks* hooks)
    : manager_(manager),
      window_label_(std::move(window_label)),
      commands_(commands),
      hooks_(hooks) {
  g_signal_connect(manager_, "script-message-with-reply-received::kelvora",
                   G_CALLBACK(&WebBridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, HANDLER_NAME,
                                                                         WORLD_NAME);
  std::string source(RELAY_SCRIPT);
  g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD_NAME, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
}

WebBridge::~WebBridge() {
  g_signal_handlers_disconnect_by_data(manager_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, HANDLER_NAME,
                                                                         WORLD_NAME);
}

bool WebBridge::sender_permitted() const {
  if (window_label_ != shell::config::WINDOW_LABEL || view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && shell::is_own_origin_uri(uri);
}

gboolean WebBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebBridge*>(data);
  // Nothing may escape into the C caller.
  try {
    bool permitted = self->sender_permitted();
    if (!permitted && self->hooks_ != nullptr) {
      const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
      self->hooks_->sender_refused(uri ? uri : "");
    }
    g_autofree char* text = jsc_value_to_json(message, 0);
    common::HostReply answer =
        shell::handle_bridge_message(self->commands_, text ? text : "", permitted);
    if (!answer.ok()) {
      webkit_script_message_reply_return_error_message(reply, answer.error->c_str());
      return TRUE;
    }
    std::string json = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
    common::GObjectPtr<JSCValue> value(
        jsc_value_new_string(jsc_value_get_context(message), json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, "internal error");
  }
  return TRUE;
}

}  // namespace kelvora::window

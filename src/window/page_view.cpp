#include "window/page_view.hpp"

#include "shell/config.hpp"
#include "shell/origin.hpp"
#include "window/app_scheme.hpp"

namespace kelvora::window {
namespace {

const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

}  // namespace

PageView::PageView(shell::CommandTable& commands, WindowHooks* hooks)
    : hooks_(hooks),
      context_(webkit_web_context_new_ephemeral()),
      content_manager_(webkit_user_content_manager_new()) {
  register_app_scheme(context_.get());
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  bridge_ = std::make_unique<WebBridge>(content_manager_.get(),
                                        std::string(shell::config::WINDOW_LABEL), commands, hooks);

  common::GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  // Rasterised on the CPU: without a GPU path the first frame comes without
  // compiling shaders on a software renderer, and drawing costs less.
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = sink_widget(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                   content_manager_.get(), "settings", settings.get(), nullptr)));
  bridge_->attach(view_.get());

  WebKitWebView* view = view_.get();
  // Screen readers name the view (else an unnamed filler) by the program.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(view));
  if (accessible != nullptr) {
    atk_object_set_name(accessible, std::string(shell::config::PRODUCT_NAME).c_str());
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(&PageView::on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(&PageView::on_create), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageView::on_web_process_terminated),
                   this);
  webkit_web_view_load_uri(view, std::string(shell::config::PAGE_URI).c_str());
  if (hooks_ != nullptr) hooks_->view_created(view);
}

PageView::~PageView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  bridge_.reset();
  view_.reset();
  if (hooks_ != nullptr) hooks_->view_released();
}

void PageView::follow_desktop(std::string_view background) {
  GdkRGBA color{};
  if (gdk_rgba_parse(&color, std::string(background).c_str())) {
    webkit_web_view_set_background_color(view_.get(), &color);
  }
}

void PageView::draw(const std::string& tree_json) {
  Json tree = Json::parse(tree_json, nullptr, /*allow_exceptions=*/false);
  if (tree.is_discarded()) return;
  std::string text = tree.dump(-1, ' ', false, Json::error_handler_t::replace);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "tree", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      view_.get(), "window.kelvoraDraw(JSON.parse(tree));", -1, g_variant_builder_end(&arguments),
      nullptr, nullptr, nullptr, nullptr, nullptr);
  if (hooks_ != nullptr) hooks_->tree_drawn();
}

void PageView::show_notice(std::string_view text) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "text",
                        g_variant_new_string(std::string(text).c_str()));
  webkit_web_view_call_async_javascript_function(view_.get(), "window.kelvoraNotice(text);", -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  const char* uri = "";
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = request_uri(webkit_navigation_action_get_request(action));
      if (shell::is_own_origin_uri(uri)) return FALSE;  // the default: use
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      uri = request_uri(
          webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
      if (shell::is_own_origin_uri(uri)) return FALSE;
      break;
    }
    default: {  // new windows: never
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = request_uri(webkit_navigation_action_get_request(action));
      break;
    }
  }
  webkit_policy_decision_ignore(decision);
  if (self->hooks_ != nullptr) self->hooks_->load_refused(uri);
  return TRUE;
}

GtkWidget* PageView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (self->hooks_ != nullptr)
    self->hooks_->load_refused(request_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

void PageView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                         gpointer data) {
  // A crashed page comes back (the next page_ready draws the current tree),
  // but a web process that cannot run at all is not restarted forever.
  auto* self = static_cast<PageView*>(data);
  if (++self->restarts_ > MAX_RESTARTS) return;
  webkit_web_view_load_uri(view, std::string(shell::config::PAGE_URI).c_str());
}

}  // namespace kelvora::window

#include "window/linux/window_activation.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <wayland-client.h>

#include <memory>
#include <string_view>

#include "common/diag.hpp"
#include "shell/config.hpp"
#include "xdg-activation-v1-client-protocol.h"

namespace kelvora::window {
namespace {

// A new token needs one round trip; a compositor that has not answered
// after a few is not waited for.
constexpr int TOKEN_ROUND_TRIPS = 4;

// The compositor's xdg_activation_v1, bound on a queue of this file's own,
// so that GTK's dispatching never sees (or steals) its events.
class ActivationLink {
 public:
  explicit ActivationLink(wl_display* display)
      : display_(display), queue_(wl_display_create_queue(display)) {
    wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
    registry_ = wl_display_get_registry(wrapper_);
    wl_registry_add_listener(registry_, &REGISTRY, this);
    wl_display_roundtrip_queue(display_, queue_);
  }
  ~ActivationLink() {
    if (manager_ != nullptr) xdg_activation_v1_destroy(manager_);
    wl_registry_destroy(registry_);
    wl_proxy_wrapper_destroy(wrapper_);
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
  }
  ActivationLink(const ActivationLink&) = delete;
  ActivationLink& operator=(const ActivationLink&) = delete;

  xdg_activation_v1* manager() const { return manager_; }

  // A token for `surface` from the compositor, or empty.
  std::string new_token(wl_surface* surface) {
    std::string token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(manager_);
    xdg_activation_token_v1_add_listener(request, &TOKEN, &token);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_set_app_id(request, std::string(shell::config::TRAY_ID).c_str());
    xdg_activation_token_v1_commit(request);
    for (int i = 0; i < TOKEN_ROUND_TRIPS && token.empty(); ++i) {
      if (wl_display_roundtrip_queue(display_, queue_) < 0) break;
    }
    xdg_activation_token_v1_destroy(request);
    return token;
  }

 private:
  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t) {
    auto* self = static_cast<ActivationLink*>(data);
    if (self->manager_ != nullptr ||
        std::string_view(interface) != xdg_activation_v1_interface.name) {
      return;
    }
    self->manager_ = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
  static void global_remove(void*, wl_registry*, uint32_t) {}
  static void token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token != nullptr ? token : "";
  }

  static constexpr wl_registry_listener REGISTRY{&global, &global_remove};
  static constexpr xdg_activation_token_v1_listener TOKEN{&token_done};

  wl_display* display_;
  wl_event_queue* queue_;
  wl_display* wrapper_ = nullptr;
  wl_registry* registry_ = nullptr;
  xdg_activation_v1* manager_ = nullptr;
};

void activate_on_wayland(GdkWindow* window, const std::string& token) {
  wl_surface* surface = gdk_wayland_window_get_wl_surface(window);
  if (surface == nullptr) return;
  ActivationLink link(gdk_wayland_display_get_wl_display(gdk_window_get_display(window)));
  if (link.manager() == nullptr) return;  // the compositor offers no activation
  std::string used = token.empty() ? link.new_token(surface) : token;
  if (used.empty()) {
    common::diag_warning(common::DiagCategory::window,
                         "the compositor gave no activation token; the window stays where it is");
    return;
  }
  xdg_activation_v1_activate(link.manager(), used.c_str(), surface);
}

}  // namespace

void activate_window(GtkWindow* window, const std::string& token) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return;
  if (GDK_IS_WAYLAND_WINDOW(surface)) activate_on_wayland(surface, token);
}

void set_startup_id(GtkWindow* window, const std::string& token) {
  if (token.empty() || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  gtk_window_set_startup_id(window, token.c_str());
}

}  // namespace kelvora::window

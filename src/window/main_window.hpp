#pragma once
// The window "main" of the window process: shown and focused on request,
// with its web view from the first showing on. A close request is only
// reported: the core decides whether the window goes (and this process with
// it) or is minimised.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "common/gobject_handle.hpp"
#include "shell/commands.hpp"
#include "window/desktop_settings.hpp"
#include "window/page_view.hpp"
#include "window/widget_ptr.hpp"
#include "window/window_hooks.hpp"

namespace kelvora::window {

class MainWindow {
 public:
  // `shown` is told when the window is mapped, `close_requested` when the
  // user or the window manager asks to close it (the close is cancelled).
  MainWindow(shell::CommandTable& commands, WindowHooks* hooks, std::function<void()> shown,
             std::function<void()> close_requested);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // show_main_window: show, then give the keyboard focus; `token` is the
  // desktop's activation token for this request, or empty.
  void show_and_focus(const std::string& token = {});
  void minimise();
  // Whether the page says that no tray shows the icon (so closing only
  // minimises the window); kept for a page that is not ready yet.
  void show_tray_notice(bool shown);

  // The latest view tree; drawn at once when the page is ready, else kept
  // for the page's page_ready.
  void draw(std::string tree_json);
  void page_ready();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_settings_changed(gpointer self);
  static void on_text_scale_changed(gpointer self);
  // The opening and minimum sizes for the desktop's text scale.
  void follow_text_scale();
  // The minimum size hint: the sizes' minimum, or none while tiled.
  void apply_minimum_size();
  void focus();
  // Asks the desktop to bring the mapped window to the user, with the
  // pending activation token if there is one.
  void activate();
  // The appearance's background, on the window and behind its page.
  void follow_desktop_settings();

  shell::CommandTable& commands_;
  WindowHooks* hooks_;
  std::function<void()> shown_;
  std::function<void()> close_requested_;
  common::GObjectPtr<GtkCssProvider> background_{gtk_css_provider_new()};
  WidgetPtr window_;
  std::unique_ptr<PageView> page_;
  bool page_is_ready_ = false;
  std::string tree_;
  bool tray_notice_ = false;
  std::string activation_token_;
  WindowSizes sizes_;
  bool tiled_ = false;  // placed by a tiling layout, which sets the size  // the latest request's,
                        // until the window used it
};

}  // namespace kelvora::window

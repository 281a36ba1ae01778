#pragma once
// The window "main": created hidden, shown and focused on request, hidden
// (never destroyed) on a close request. Its web view exists only while it is
// shown.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/commands.hpp"
#include "shell/page_view.hpp"
#include "shell/shell_hooks.hpp"
#include "shell/widget_ptr.hpp"

namespace kelvora::shell {

class MainWindow {
 public:
  // `visibility_changed` is told every switch between shown and hidden;
  // `can_hide` says whether a close may hide the window (something is left
  // to bring it back): when not, a close minimises it.
  MainWindow(GtkApplication* app, CommandTable& commands, ShellHooks* hooks,
             std::function<void(bool shown)> visibility_changed, std::function<bool()> can_hide);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // show_main_window: show, then give the keyboard focus.
  void show_and_focus();
  void hide();
  bool shown() const { return page_ != nullptr; }

  // The latest view tree; drawn at once when the page is ready, else kept
  // for the page's page_ready.
  void draw(std::string tree_json);
  void page_ready();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static void on_settings_changed(gpointer self);
  void focus();
  // The appearance's background, on the window and behind its page.
  void follow_desktop_settings();

  CommandTable& commands_;
  ShellHooks* hooks_;
  std::function<void(bool)> visibility_changed_;
  std::function<bool()> can_hide_;
  GObjectPtr<GtkCssProvider> background_{gtk_css_provider_new()};
  WidgetPtr window_;  // the application holds it until destroyed
  std::unique_ptr<PageView> page_;
  bool page_is_ready_ = false;
  std::string tree_;
};

}  // namespace kelvora::shell

#include "window/main_window.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "shell/config.hpp"
#include "shell/embedded_files.hpp"
#include "window/desktop_settings.hpp"
#include "window/linux/window_activation.hpp"

namespace kelvora::window {
namespace {

// The program's icon (the tray's 32 x 32 image), for the window manager's
// title bar, task bar and window switcher.
void set_program_icon(GtkWindow* window) {
  std::span<const unsigned char> png = shell::embedded_tray_icon();
  if (png.empty()) return;
  common::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded;
  GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (icon != nullptr) gtk_window_set_icon(window, icon);
}

constexpr const char* FOLLOWED_SETTINGS[] = {"notify::gtk-theme-name",
                                             "notify::gtk-application-prefer-dark-theme"};
constexpr const char* TEXT_SCALE_SETTING = "notify::gtk-xft-dpi";

}  // namespace

MainWindow::MainWindow(shell::CommandTable& commands, WindowHooks* hooks,
                       std::function<void()> shown, std::function<void()> close_requested)
    : commands_(commands),
      hooks_(hooks),
      shown_(std::move(shown)),
      close_requested_(std::move(close_requested)),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, std::string(shell::config::WINDOW_TITLE).c_str());
  gtk_widget_set_name(window_.get(), std::string(shell::config::WINDOW_LABEL).c_str());
  gtk_window_set_role(window, std::string(shell::config::WINDOW_LABEL).c_str());
  follow_text_scale();
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_focus_on_map(window, TRUE);
  gtk_window_set_accept_focus(window, TRUE);
  set_program_icon(window);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_.get()),
                                 GTK_STYLE_PROVIDER(background_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  follow_desktop_settings();
  GtkSettings* settings = gtk_widget_get_settings(window_.get());
  for (const char* signal : FOLLOWED_SETTINGS) {
    g_signal_connect_swapped(settings, signal, G_CALLBACK(&MainWindow::on_settings_changed), this);
  }
  g_signal_connect_swapped(settings, TEXT_SCALE_SETTING,
                           G_CALLBACK(&MainWindow::on_text_scale_changed), this);
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
  g_signal_connect(window_.get(), "map-event", G_CALLBACK(&MainWindow::on_map), this);
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(&MainWindow::on_configure), this);
  g_signal_connect(window_.get(), "window-state-event", G_CALLBACK(&MainWindow::on_window_state),
                   this);
}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(gtk_widget_get_settings(window_.get()), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  page_.reset();
  window_.reset();
}

void MainWindow::show_and_focus(const std::string& token) {
  // Kept for the map when the window is not on the screen yet; a later
  // request's token replaces an unused one.
  if (!token.empty()) activation_token_ = token;
  if (!page_) {
    page_is_ready_ = false;
    page_ = std::make_unique<PageView>(commands_, hooks_);
    gtk_container_add(GTK_CONTAINER(window_.get()), page_->widget());
    gtk_widget_show(page_->widget());
    follow_desktop_settings();
  }
  set_startup_id(GTK_WINDOW(window_.get()), activation_token_);
  const bool was_mapped = gtk_widget_get_mapped(window_.get());
  gtk_window_present(GTK_WINDOW(window_.get()));
  focus();
  // A window that shows already is raised only by the desktop's leave.
  if (was_mapped) activate();
}

void MainWindow::activate() {
  activate_window(GTK_WINDOW(window_.get()), std::exchange(activation_token_, {}));
}

void MainWindow::minimise() { gtk_window_iconify(GTK_WINDOW(window_.get())); }

void MainWindow::draw(std::string tree_json) {
  tree_ = std::move(tree_json);
  if (page_ && page_is_ready_) page_->draw(tree_);
}

void MainWindow::page_ready() {
  if (!page_) return;
  page_is_ready_ = true;
  if (!tree_.empty()) page_->draw(tree_);
  if (tray_notice_) page_->show_notice(shell::config::NO_TRAY_NOTICE);
}

void MainWindow::show_tray_notice(bool shown) {
  tray_notice_ = shown;
  if (page_ && page_is_ready_) page_->show_notice(shown ? shell::config::NO_TRAY_NOTICE : "");
}

void MainWindow::follow_desktop_settings() {
  GtkSettings* settings = gtk_widget_get_settings(window_.get());
  // The window is painted in the page's appearance from the first frame, so
  // that neither appearance flashes the other's background.
  std::string_view background = page_background(appearance_is_dark(settings));
  std::string css = "window { background-color: " + std::string(background) + "; }";
  gtk_css_provider_load_from_data(background_.get(), css.c_str(), -1, nullptr);
  if (page_) page_->follow_desktop(background);
}

void MainWindow::on_settings_changed(gpointer self) {
  static_cast<MainWindow*>(self)->follow_desktop_settings();
}

void MainWindow::follow_text_scale() {
  GtkWindow* window = GTK_WINDOW(window_.get());
  // The page is zoomed by the text scale: the window grows with it, so that
  // the page keeps the width its screens are laid out for.
  sizes_ = window_sizes(gtk_widget_get_display(window_.get()),
                        text_scale(gtk_widget_get_settings(window_.get())));
  apply_minimum_size();
  gtk_window_set_default_size(window, sizes_.width, sizes_.height);
  if (gtk_widget_get_realized(window_.get()) && !tiled_) {
    gtk_window_resize(window, sizes_.width, sizes_.height);
  }
}

void MainWindow::apply_minimum_size() {
  // A tiling layout (or a maximised or full-screen state) gives the window
  // its size: held to its minimum, the window would be wider than its tile
  // and cut off at the right. There the page reflows (or scrolls) in
  // whatever width it gets.
  GdkGeometry limits{};
  limits.min_width = tiled_ ? 1 : sizes_.min_width;
  limits.min_height = tiled_ ? 1 : sizes_.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, &limits, GDK_HINT_MIN_SIZE);
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Tiling compositors tell older clients (GTK 3 among them) "maximized".
  constexpr auto TILED = static_cast<GdkWindowState>(
      GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
      GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
      GDK_WINDOW_STATE_LEFT_TILED);
  auto* self = static_cast<MainWindow*>(data);
  const bool tiled = (event->new_window_state & TILED) != 0;
  if (tiled != self->tiled_) {
    self->tiled_ = tiled;
    self->apply_minimum_size();
    gtk_widget_queue_resize(self->window_.get());
  }
  return FALSE;
}

void MainWindow::on_text_scale_changed(gpointer self) {
  static_cast<MainWindow*>(self)->follow_text_scale();
}

void MainWindow::focus() {
  // Without a window manager, present() maps and raises but gives no focus;
  // asking the window system directly does. A window not mapped yet gets it
  // from on_map.
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  if (gdk_window != nullptr && gtk_widget_get_mapped(window_.get())) {
    gdk_window_focus(gdk_window, GDK_CURRENT_TIME);
  }
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->close_requested_) self->close_requested_();
  return TRUE;  // cancelled here: the core ends this process or minimises the window
}

gboolean MainWindow::on_configure(GtkWidget* widget, GdkEvent* event, gpointer data) {
  // A window manager holds the size hints; without one, another client can
  // still resize the window below them, and this puts it back.
  auto* self = static_cast<MainWindow*>(data);
  if (self->tiled_) return FALSE;
  const WindowSizes& sizes = self->sizes_;
  int width = event->configure.width;
  int height = event->configure.height;
  if (width < sizes.min_width || height < sizes.min_height) {
    // GTK keeps its own idea of the size and would not ask again: resize
    // the window system's window directly.
    gdk_window_resize(gtk_widget_get_window(widget), std::max(width, sizes.min_width),
                      std::max(height, sizes.min_height));
  }
  return FALSE;
}

gboolean MainWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->focus();
  self->activate();
  if (self->shown_) self->shown_();
  return FALSE;
}

}  // namespace kelvora::window

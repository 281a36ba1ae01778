#include "shell/main_window.hpp"

#include <algorithm>

#include "shell/config.hpp"
#include "shell/gobject_ptr.hpp"

namespace kelvora::shell {
namespace {

// On the window itself, so the first frame is already dark, before the web
// view has painted anything.
void paint_background(GtkWidget* window) {
  std::string css = "window { background-color: " + std::string(config::WINDOW_BACKGROUND) + "; }";
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

MainWindow::MainWindow(GtkApplication* app, CommandTable& commands, ShellHooks* hooks,
                       std::function<void(bool)> visibility_changed)
    : commands_(commands),
      hooks_(hooks),
      visibility_changed_(std::move(visibility_changed)),
      window_(gtk_application_window_new(app)) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config::WINDOW_TITLE).c_str());
  gtk_widget_set_name(window_, std::string(config::WINDOW_LABEL).c_str());
  gtk_window_set_role(window, std::string(config::WINDOW_LABEL).c_str());
  gtk_window_set_default_size(window, config::WINDOW_WIDTH, config::WINDOW_HEIGHT);
  GdkGeometry limits{};
  limits.min_width = config::WINDOW_MIN_WIDTH;
  limits.min_height = config::WINDOW_MIN_HEIGHT;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_focus_on_map(window, TRUE);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  paint_background(window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(&MainWindow::on_map), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&MainWindow::on_configure), this);
}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  page_.reset();
  gtk_widget_destroy(window_);
}

void MainWindow::show_and_focus() {
  if (!page_) {
    page_is_ready_ = false;
    page_ = std::make_unique<PageView>(commands_, hooks_);
    gtk_container_add(GTK_CONTAINER(window_), page_->widget());
    gtk_widget_show(page_->widget());
    if (visibility_changed_) visibility_changed_(true);
  }
  gtk_window_present(GTK_WINDOW(window_));
  focus();
}

void MainWindow::hide() {
  gtk_widget_hide(window_);
  if (page_) {
    page_.reset();  // its web processes end with it
    page_is_ready_ = false;
    if (visibility_changed_) visibility_changed_(false);
  }
}

void MainWindow::draw(std::string tree_json) {
  tree_ = std::move(tree_json);
  if (page_ && page_is_ready_) page_->draw(tree_);
}

void MainWindow::page_ready() {
  if (!page_) return;
  page_is_ready_ = true;
  if (!tree_.empty()) page_->draw(tree_);
}

void MainWindow::focus() {
  // Without a window manager, present() maps and raises but gives no focus;
  // asking the window system directly does. A window not mapped yet gets it
  // from on_map.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window != nullptr && gtk_widget_get_mapped(window_)) {
    gdk_window_focus(gdk_window, GDK_CURRENT_TIME);
  }
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<MainWindow*>(data)->hide();
  return TRUE;  // the close is cancelled: the window is only hidden
}

gboolean MainWindow::on_configure(GtkWidget* widget, GdkEvent* event, gpointer) {
  // A window manager holds the size hints; without one, another client can
  // still resize the window below them, and this puts it back.
  int width = event->configure.width;
  int height = event->configure.height;
  if (width < config::WINDOW_MIN_WIDTH || height < config::WINDOW_MIN_HEIGHT) {
    // GTK keeps its own idea of the size and would not ask again: resize
    // the window system's window directly.
    gdk_window_resize(gtk_widget_get_window(widget), std::max(width, config::WINDOW_MIN_WIDTH),
                      std::max(height, config::WINDOW_MIN_HEIGHT));
  }
  return FALSE;
}

gboolean MainWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<MainWindow*>(data)->focus();
  return FALSE;
}

}  // namespace kelvora::shell

// A minimal WebKitGTK window, the floor the shown window is measured
// against (bench/process_figures.py): one static page in a GTK 3 window of
// the program's window size, acceleration off and the document-viewer cache
// as in the program's window. Prints "loaded" once the page has loaded.
// With --ticking one text of the page changes once a second, as the linked
// screen's timer does.
// Environment variables (JSC_useJIT, ...) pass on to its web process.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "shell/config.hpp"

namespace {

constexpr const char* PAGE =
    "<!doctype html><html><body><h1>Kelvora</h1><p>A static page.</p></body></html>";
constexpr const char* TICKING_PAGE =
    "<!doctype html><html><body><h1>Kelvora</h1><p id=t>0</p><script>let n = 0;"
    "setInterval(() => { document.getElementById('t').firstChild.data = String(++n); }, 1000);"
    "</script></body></html>";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::puts("loaded");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool ticking = argc > 1 && std::strcmp(argv[1], "--ticking") == 0;
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal page");
  gtk_window_set_default_size(GTK_WINDOW(window), kelvora::shell::config::WINDOW_WIDTH,
                              kelvora::shell::config::WINDOW_HEIGHT);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), ticking ? TICKING_PAGE : PAGE, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

#pragma once
// Owning handles for GObjects and GTK widgets.
#include <glib-object.h>
#include <gtk/gtk.h>

#include <memory>

namespace kelvora::shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A top-level or floating widget this code owns: destroyed, not unreferenced.
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const {
    if (widget != nullptr) gtk_widget_destroy(widget);
  }
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

}  // namespace kelvora::shell

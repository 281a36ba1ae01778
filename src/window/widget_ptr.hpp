#pragma once
// Owning handles for GTK widgets.
#include <gtk/gtk.h>

#include <memory>

#include "shell/gobject_ptr.hpp"

namespace kelvora::window {

// A top-level widget this code owns: destroyed, not unreferenced (GTK
// holds the reference).
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const {
    if (widget != nullptr) gtk_widget_destroy(widget);
  }
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

// A widget held by a sunk reference of our own (g_object_ref_sink): destroyed,
// so that whoever else holds it lets go, then released.
struct SunkWidgetRelease {
  void operator()(gpointer widget) const {
    if (widget == nullptr) return;
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
  }
};
template <typename T>
using SunkWidgetPtr = std::unique_ptr<T, SunkWidgetRelease>;

// Takes a sunk reference of a newly made (floating) widget.
template <typename T>
SunkWidgetPtr<T> sink_widget(T* widget) {
  if (widget != nullptr) g_object_ref_sink(widget);
  return SunkWidgetPtr<T>(widget);
}

}  // namespace kelvora::window

#pragma once
// Owning handles for GTK widgets (common/gobject_handle.hpp's Handle, with
// GTK's own way of letting go).
#include <gtk/gtk.h>

#include "common/gobject_handle.hpp"

namespace kelvora::window {

// A top-level widget this code owns: destroyed, not unreferenced (GTK
// holds the reference).
using WidgetPtr = common::Handle<GtkWidget, gtk_widget_destroy>;

// Lets go of a widget held by a sunk reference of our own: destroys it, so
// that whoever else holds it lets go, then releases the reference.
inline void release_sunk_widget(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));
  g_object_unref(widget);
}

// A widget held by a sunk reference of our own (g_object_ref_sink).
template <typename T>
using SunkWidgetPtr = common::Handle<T, release_sunk_widget>;

// Takes a sunk reference of a newly made (floating) widget.
template <typename T>
SunkWidgetPtr<T> sink_widget(T* widget) {
  if (widget != nullptr) g_object_ref_sink(widget);
  return SunkWidgetPtr<T>(widget);
}

}  // namespace kelvora::window

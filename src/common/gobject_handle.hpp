#pragma once
// Owning handles for GLib's objects: a std::unique_ptr that lets go of what
// it holds with the library's own function (g_object_unref for a GObject).
// For members, returns and anything handed on; a pointer that lives only in
// one block may as well be a g_autoptr. Only code that uses GLib includes
// this header.
#include <glib-object.h>

#include <memory>

namespace kelvora::common {

// Calls `release` on the held pointer (std::unique_ptr never passes null).
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* held) const {
    Release(held);
  }
};

// Holds a `T*` and lets go of it with `release`: Handle<gchar, g_free>.
template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

// One reference to a GObject (GDBusConnection, GSettings, a widget's
// CSS provider, ...).
template <typename T>
using GObjectPtr = Handle<T, g_object_unref>;

// One reference to a GVariant (a D-Bus reply, a boxed value).
using VariantPtr = Handle<GVariant, g_variant_unref>;

}  // namespace kelvora::common

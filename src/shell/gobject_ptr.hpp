#pragma once
// Owning handles for GObjects (GLib alone; the widgets' own are in
// window/widget_ptr.hpp).
#include <glib-object.h>

#include <memory>

namespace kelvora::shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace kelvora::shell

#pragma once
// What the window takes from the desktop's settings: the appearance the page
// will be drawn in and the room the monitor has for it.
#include <gtk/gtk.h>

#include <string_view>

namespace kelvora::window {

// Whether the web view's page will prefer the dark appearance: GTK's
// prefer-dark setting, or a dark theme (GTK_THEME "Name:dark", or a theme
// name ending in "-dark"), which is what WebKitGTK itself reads.
bool appearance_is_dark(GtkSettings* settings);

// The page's background in that appearance, as painted behind it.
std::string_view page_background(bool dark);

// The desktop's text scale (its Xft/DPI over 96; 1 where none is set),
// which the web view zooms the page by.
double text_scale(GtkSettings* settings);

// The window's inner sizes: its opening size (the width of the screens and
// tall enough for the tallest screen) and its minimum, each grown by the
// text scale so that the page keeps its width in CSS pixels, and kept
// inside the work area of the primary monitor, never below the unscaled
// minimum.
struct WindowSizes {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};
WindowSizes window_sizes(GdkDisplay* display, double scale);

}  // namespace kelvora::window

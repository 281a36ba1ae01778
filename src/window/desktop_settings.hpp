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

// The inner height to open the window at: tall enough for the tallest
// screen where the work area of the primary monitor allows it, never below
// the minimum height.
int opening_height(GdkDisplay* display);

}  // namespace kelvora::window

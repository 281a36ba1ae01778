#!/usr/bin/python3
"""A GTK 3 application window standing for another application in front.

Usage: gtk_app_window.py APPLICATION_ID
Shows one window of a Gtk.Application with that id (its Wayland app_id, GNOME
Shell's GTK application id, X11's _GTK_APPLICATION_ID) and prints "shown";
end of input closes it.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402


def main():
    # GTK 3 takes the Wayland app_id from the program name, as GNOME's
    # applications set it: their application id.
    GLib.set_prgname(sys.argv[1])
    app = Gtk.Application(application_id=sys.argv[1], flags=Gio.ApplicationFlags.NON_UNIQUE)

    def activate(_app):
        window = Gtk.ApplicationWindow(application=app, title=sys.argv[1])
        window.set_default_size(400, 300)
        window.show_all()
        GLib.timeout_add(200, lambda: print("shown", flush=True) and False)

    def stdin_closed(*_):
        app.quit()
        return False

    app.connect("activate", activate)
    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.HUP | GLib.IOCondition.IN, stdin_closed)
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())

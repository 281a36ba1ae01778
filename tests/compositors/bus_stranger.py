#!/usr/bin/python3
"""Another program of the session asking GNOME Shell for our extension's
front window: prints the error of a Get call (or "answered"), then, for
SECONDS or until its standard input ends, counts the extension's Changed
signals that reach it and prints "changed N".

Usage: bus_stranger.py SECONDS
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/app/kelvora/FrontWindow"
INTERFACE = "app.kelvora.FrontWindow"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    count = [0]
    bus.signal_subscribe("org.gnome.Shell", INTERFACE, "Changed", PATH, None,
                         Gio.DBusSignalFlags.NONE, lambda *_: count.__setitem__(0, count[0] + 1))
    try:
        bus.call_sync("org.gnome.Shell", PATH, INTERFACE, "Get", None, None,
                      Gio.DBusCallFlags.NONE, 2000, None)
        print("answered", flush=True)
    except GLib.Error as error:
        print(Gio.DBusError.get_remote_error(error) or error.message, flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add(int(float(sys.argv[1]) * 1000), loop.quit)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: loop.quit())
    loop.run()
    print("changed %d" % count[0], flush=True)


if __name__ == "__main__":
    main()

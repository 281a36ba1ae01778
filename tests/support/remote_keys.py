#!/usr/bin/python3
"""Keys sent to GNOME Shell from outside through Mutter's RemoteDesktop API.

Mutter ends a remote-desktop session when the connection that made it goes
away, so this process holds one: it prints "ready" once the session has
started, then for each line on standard input (keysyms as numbers, e.g.
"0xffe9 0xff09" for Alt+Tab) presses them in order, releases them in
reverse order and answers "sent".
"""
import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None):
        return bus.call_sync(SERVICE, path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 10000, None)

    session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
    call(session, SERVICE + ".Session", "Start")
    print("ready", flush=True)
    for line in sys.stdin:
        keysyms = [int(word, 0) for word in line.split()]
        for keysym, pressed in [(k, True) for k in keysyms] + [(k, False) for k in keysyms[::-1]]:
            call(session, SERVICE + ".Session", "NotifyKeyboardKeysym",
                 GLib.Variant("(ub)", (keysym, pressed)))
        print("sent", flush=True)


if __name__ == "__main__":
    main()

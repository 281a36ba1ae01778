#!/usr/bin/python3
"""A minimal XSETTINGS manager: the desktop's settings daemon as GTK sees it.

Usage: xsettings.py DPI
Owns _XSETTINGS_S0 on the display in DISPLAY and publishes Xft/DPI (the text
scale; 96 is 100 %). Prints "ready" once owning the selection; each further
line on standard input, a number, publishes that DPI instead; end of input
ends it.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib import (PROP_MODE_REPLACE, open_display, open_xlib,  # noqa: E402
                  send_client_message)

STRUCTURE_NOTIFY_MASK = 1 << 17


def settings_blob(serial, dpi):
    name = b"Xft/DPI"
    padded = name + b"\0" * (-len(name) % 4)
    entry = struct.pack("<BBH", 0, 0, len(name)) + padded + struct.pack("<Ii", serial, dpi * 1024)
    return struct.pack("<B3xII", 0, serial, 1) + entry


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    x = open_xlib()
    display, root = open_display(x)
    window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    selection = x.XInternAtom(display, b"_XSETTINGS_S0", 0)
    settings = x.XInternAtom(display, b"_XSETTINGS_SETTINGS", 0)

    serial = 0

    def publish(dpi):
        blob = settings_blob(serial, dpi)
        x.XChangeProperty(display, window, settings, settings, 8, PROP_MODE_REPLACE, blob, len(blob))
        x.XFlush(display)

    publish(int(sys.argv[1]))
    x.XSetSelectionOwner(display, selection, window, 0)
    manager = x.XInternAtom(display, b"MANAGER", 0)
    # 0: CurrentTime; the selection and its new owner, as the ICCCM asks.
    send_client_message(x, display, root, root, manager, [0, selection, window],
                        STRUCTURE_NOTIFY_MASK)
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip():
            serial += 1
            publish(int(line))
            print("published %s" % line.strip(), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

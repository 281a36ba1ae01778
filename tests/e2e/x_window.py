#!/usr/bin/python3
"""A plain X11 window that stands for another application in front.

Usage: x_window.py INSTANCE CLASS [TITLE]
Creates and maps a small window with WM_CLASS "INSTANCE\\0CLASS\\0", named
TITLE (else INSTANCE), makes it the active window (the root's
_NET_ACTIVE_WINDOW, as a window manager would) and prints its id on
standard output. Each further line on standard input,
"activate", makes it active again; end of input closes it.
"""
import ctypes
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xlib import PROP_MODE_REPLACE, open_display, open_xlib  # noqa: E402

XA_WINDOW = 33


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    instance, klass = sys.argv[1], sys.argv[2]
    title = sys.argv[3] if len(sys.argv) == 4 else instance
    x = open_xlib()
    display, root = open_display(x)
    window = x.XCreateSimpleWindow(display, root, 600, 100, 200, 150, 0, 0, 0x404040)
    x.XStoreName(display, window, title.encode())
    wm_class = instance.encode() + b"\0" + klass.encode() + b"\0"
    x.XChangeProperty(display, window, x.XInternAtom(display, b"WM_CLASS", 0),
                      x.XInternAtom(display, b"STRING", 0), 8, PROP_MODE_REPLACE,
                      ctypes.c_char_p(wm_class), len(wm_class))
    x.XMapWindow(display, window)
    active = x.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0)
    value = ctypes.c_ulong(window)

    def activate():
        x.XChangeProperty(display, root, active, XA_WINDOW, 32, PROP_MODE_REPLACE,
                          ctypes.byref(value), 1)
        x.XSync(display, 0)

    activate()
    print(hex(window), flush=True)
    for line in sys.stdin:
        if line.strip() == "activate":
            activate()
            print("active", flush=True)
    x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())

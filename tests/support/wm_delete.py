#!/usr/bin/python3
"""Sends a window the close request a window manager sends: a WM_PROTOCOLS
client message carrying WM_DELETE_WINDOW. Usage: wm_delete.py WINDOW-ID"""
import sys

from xlib import open_xlib, send_client_message


def main():
    window = int(sys.argv[1], 0)
    x = open_xlib()
    display = x.XOpenDisplay(None)
    if not display:
        return 1
    protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    send_client_message(x, display, window, window, protocols, [delete, 0])  # 0: CurrentTime
    x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())

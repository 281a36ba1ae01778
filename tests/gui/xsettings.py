#!/usr/bin/python3
"""A minimal XSETTINGS manager: the desktop's settings daemon as GTK sees it.

Usage: xsettings.py DPI
Owns _XSETTINGS_S0 on the display in DISPLAY and publishes Xft/DPI (the text
scale; 96 is 100 %). Prints "ready" once owning the selection; each further
line on standard input, a number, publishes that DPI instead; end of input
ends it.
"""
import ctypes
import ctypes.util
import struct
import sys

PROP_MODE_REPLACE = 0
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def settings_blob(serial, dpi):
    name = b"Xft/DPI"
    padded = name + b"\0" * (-len(name) % 4)
    entry = struct.pack("<BBH", 0, 0, len(name)) + padded + struct.pack("<Ii", serial, dpi * 1024)
    return struct.pack("<B3xII", 0, serial, 1) + entry


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(display)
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
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = root
    event.client.message_type = x.XInternAtom(display, b"MANAGER", 0)
    event.client.format = 32
    event.client.data[0] = 0  # CurrentTime
    event.client.data[1] = selection
    event.client.data[2] = window
    x.XSendEvent(display, root, 0, STRUCTURE_NOTIFY_MASK, ctypes.byref(event))
    x.XFlush(display)
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip():
            serial += 1
            publish(int(line))
            print("published %s" % line.strip(), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

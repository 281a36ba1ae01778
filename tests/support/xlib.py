"""Xlib through ctypes, for the small X11 clients of the tests (a stand-in
application window, a window manager's close request, a settings daemon).

open_xlib() gives libX11 with the prototypes those clients use and
open_display() its display; XEvent holds a client message, and
send_client_message() sends one.
"""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33
PROP_MODE_REPLACE = 0


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def open_xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    display, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x.XOpenDisplay.restype = display
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [display]
    x.XCreateSimpleWindow.restype = window
    x.XCreateSimpleWindow.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XInternAtom.restype = atom
    x.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    x.XChangeProperty.argtypes = [display, window, atom, atom, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_int]
    x.XSetSelectionOwner.argtypes = [display, atom, window, ctypes.c_ulong]
    x.XGetSelectionOwner.restype = window
    x.XGetSelectionOwner.argtypes = [display, atom]
    x.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XMapWindow.argtypes = [display, window]
    x.XStoreName.argtypes = [display, window, ctypes.c_char_p]
    x.XSync.argtypes = [display, ctypes.c_int]
    x.XFlush.argtypes = [display]
    x.XCloseDisplay.argtypes = [display]
    return x


def open_display(x):
    """(display, root window) of the display in DISPLAY; ends the client
    with status 1 when it cannot be opened."""
    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        sys.exit(1)
    return display, x.XDefaultRootWindow(display)


def send_client_message(x, display, target, window, message_type, data, event_mask=0):
    """A 32-bit client message about `window` of `message_type` (an atom)
    with up to five `data` words, sent to `target`."""
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = message_type
    event.xclient.format = 32
    for i, word in enumerate(data):
        event.xclient.data[i] = word
    x.XSendEvent(display, target, 0, event_mask, ctypes.byref(event))
    x.XFlush(display)

#!/usr/bin/python3
"""Prints what a screen reader sees of one application over AT-SPI.

Usage: atspi_tree.py APPLICATION-NAME
Reads the accessibility bus of the session in DBUS_SESSION_BUS_ADDRESS and
prints one JSON list of the application's accessible objects in tree order,
each {"role", "name", "text", "depth", "focused", "level"}; "text" is the
object's own text where it has a text interface, "level" a heading's level
(else ""). Exits 1 when the application is not
on the bus.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 60


def text_of(accessible):
    try:
        if "Text" not in accessible.get_interfaces():
            return ""
        return Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
    except Exception:  # an object that went away meanwhile
        return ""


def walk(accessible, depth, out):
    if accessible is None or depth > MAX_DEPTH:
        return
    try:
        states = accessible.get_state_set()
        attributes = accessible.get_attributes() or {}
        out.append({"role": accessible.get_role_name(), "name": accessible.get_name() or "",
                    "text": text_of(accessible), "depth": depth,
                    "focused": states.contains(Atspi.StateType.FOCUSED),
                    "level": attributes.get("level", "")})
        children = [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]
    except Exception:
        return
    for child in children:
        walk(child, depth + 1, out)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_name() == sys.argv[1]:
            out = []
            walk(application, 0, out)
            print(json.dumps(out))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Prints what a screen reader sees of one application over AT-SPI.

Usage: atspi_tree.py APPLICATION-NAME [--press BUTTON-NAME]
Reads the accessibility bus of the session in DBUS_SESSION_BUS_ADDRESS and
prints one JSON list of the application's accessible objects in tree order,
each {"role", "name", "text", "depth", "focused", "level"}; "text" is the
object's own text where it has a text interface, "level" a heading's level
(else ""). With --press, instead does the first action of the application's
push button of that name (or text), as a screen reader's user would press it,
and prints "pressed". Exits 1 when the application (or the button) is not on
the bus.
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


def press(accessible, name, depth=0):
    """Does the first action of the push button called `name` below
    `accessible`; whether there was one."""
    if accessible is None or depth > MAX_DEPTH:
        return False
    try:
        # By the role itself: AT-SPI 2.46 names it "push button", 2.56 "button".
        if accessible.get_role() == Atspi.Role.PUSH_BUTTON and name in (
                (accessible.get_name() or ""), text_of(accessible)):
            return Atspi.Action.do_action(accessible, 0)
        children = [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]
    except Exception:
        return False
    return any(press(child, name, depth + 1) for child in children)


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--press"):
        print(__doc__, file=sys.stderr)
        return 2
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_name() == args[0]:
            if len(args) == 3:
                if not press(application, args[2]):
                    return 1
                print("pressed")
                return 0
            out = []
            walk(application, 0, out)
            print(json.dumps(out))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())

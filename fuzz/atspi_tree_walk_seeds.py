#!/usr/bin/env python3
"""Writes the seeds of fuzz_atspi_tree_walk: the trees of Firefox, Chromium
and GNOME Web (WebKitGTK) as the reader's unit tests shape them, encoded as
the target reads its input through FuzzedDataProvider (integers from the
end, texts from the front).

Usage: atspi_tree_walk_seeds.py FOLDER
"""
import os
import sys

ROLES = ["frame", "document_web", "filler", "scroll_pane", "entry", "combo_box",
         "panel", "menu", "menu_bar", "popup_menu", "tool_bar", "application"]
SHOWING, ACTIVE, FOCUSED, DEFUNCT = 1, 2, 4, 8  # the target's state choices
NAMES = ["DocURL", "URI", "id", "class"]
VALUES = ["urlbar-input", "OmniboxViewViews", "https://github.com/org/repo"]


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order they are consumed

    def integer(self, low, high, value):
        span = high - low
        count = 0
        while count < 8 and span >> (8 * count) > 0:
            count += 1
        self.back += (value - low).to_bytes(count, "big") if count else b""

    def text(self, value):
        raw = value.encode()
        self.integer(0, 255, 0)  # long texts allowed
        self.front += raw.replace(b"\\", b"\\\\") + b"\\x"

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def node(i, paths, role, states=SHOWING, children=(), by_index_only=False,
         attributes=None, document=None, text=None):
    i.integer(0, 255, ROLES.index(role))
    i.integer(0, 255, states)
    i.integer(0, 6, len(children))
    for child in children:
        i.integer(0, len(paths), paths.index(child))
    i.integer(0, 15, 1)  # not a huge list
    flags = (1 if by_index_only else 0) | (4 if attributes else 0) | (8 if document else 0) | \
        (16 if text is not None else 0)
    i.integer(0, 255, flags)
    for attribute_map in (attributes, document):
        if not attribute_map:
            continue
        i.integer(0, 3, len(attribute_map))
        for name, value in attribute_map.items():
            i.integer(0, 255, NAMES.index(name))
            if value in VALUES:
                i.integer(0, 255, VALUES.index(value))
            else:
                i.integer(0, 255, 200)
                i.text(value)
    if text is not None:
        i.text(text)


def tree(pids, objects, reads):
    """pids: one per application (100..103); objects: (application, path,
    node arguments) after the applications' roots, which come first in
    `roots`; reads: the process id of each read, or None."""
    i = Input()
    i.integer(0, 7, 1)  # the switch on
    i.integer(0, 7, 1)  # a bus
    i.integer(0, 7, 1)  # the document, then the field
    i.integer(0, 6, len(pids))
    for pid in pids:
        i.integer(0, 3, pid - 100)
    paths = ["/a%d" % n for n in range(len(pids))]
    names = {}
    i.integer(0, 48, len(objects) - len(pids))
    for application, name, _ in objects[len(pids):]:
        i.integer(0, max(len(pids) - 1, 0), application)
        names[name] = "/a%d/%d" % (application, len(paths) - len(pids))
        paths.append(names[name])
    for n in range(len(pids)):
        names[objects[n][1]] = paths[n]
    for _, _, arguments in objects:
        arguments = dict(arguments)
        arguments["children"] = [names[c] for c in arguments.get("children", ())]
        node(i, paths, **arguments)
    i.integer(0, 3, 0)  # no object changes on every call
    i.integer(0, 255, 0)
    i.integer(1, 6, len(reads))
    for pid in reads:
        i.integer(0, 5, 0 if pid is None else pid - 99)
        i.integer(0, 1, 0)  # the tree stays
    return i.data()


FIREFOX = tree([100], [
    (0, "ff", dict(role="panel", children=["frame"])),
    (0, "frame", dict(role="frame", states=SHOWING | ACTIVE, children=["back", "front"])),
    (0, "back", dict(role="document_web", states=0,
                     document={"DocURL": "https://www.youtube.com/shorts/x"})),
    (0, "front", dict(role="document_web", document={"DocURL": "https://github.com/org/repo"})),
], [100, 100, None])

CHROMIUM = tree([101, 100], [
    (0, "cr", dict(role="panel", children=["frame"])),
    (1, "other", dict(role="panel")),
    (0, "frame", dict(role="frame", states=SHOWING | ACTIVE, children=["bar", "view"])),
    (0, "bar", dict(role="tool_bar", children=["field"])),
    (0, "field", dict(role="entry", attributes={"class": "OmniboxViewViews"},
                      text="github.com/org")),
    (0, "view", dict(role="panel", children=["doc"])),
    (0, "doc", dict(role="document_web",
                    document={"DocURL": "https://docs.google.com/document/d/1"})),
], [101, 100, 102, 101])

WEBKITGTK = tree([102, 103], [
    (0, "ephy", dict(role="panel", children=["frame"])),
    (1, "web", dict(role="panel")),
    (0, "frame", dict(role="frame", states=SHOWING | ACTIVE, children=["tab"])),
    (0, "tab", dict(role="panel", children=["socket"])),
    (0, "socket", dict(role="filler", states=0, children=["plug"], by_index_only=True)),
    (1, "plug", dict(role="filler", states=0, children=["scroll"])),
    (1, "scroll", dict(role="scroll_pane", states=0, children=["doc"])),
    (1, "doc", dict(role="document_web", document={"URI": "http://docs.google.com/document/d/1"})),
], [102, 102])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in (("firefox", FIREFOX), ("chromium", CHROMIUM), ("webkitgtk", WEBKITGTK)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

"""The accessibility-bus address reader against real Firefox ESR and
Chromium: the front tab's address, a tab switch, a navigation, text typed
into the address field (which must not count), the address field found by
its attribute in an English and a German UI, and the answers while the
switch is off or a browser serves no tree."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import browsers  # noqa: E402
from desktop import LineReader, wait_for  # noqa: E402

ATSPI_TREE = os.path.join(HERE, "..", "gui", "atspi_tree.py")
ARGS = argparse.Namespace(reader=None, out=None)

SHORTS = "www.youtube.com/shorts/x"
DOCS = "docs.google.com/document/d/1"
REPO = "github.com/org/repo"
TYPED = "www.example.org/typed"


def without_scheme(address):
    return re.sub(r"^[a-z]+://", "", address)


class Reader:
    """The kelvora-address-reader program on the desktop's session bus."""

    def __init__(self, desk):
        self.desk = desk
        self.proc = desk.spawn_program([ARGS.reader], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        self.lines = LineReader(self.proc.stdout)

    def read(self, request):
        start = self.lines.count()
        self.proc.stdin.write((request + "\n").encode())
        self.proc.stdin.flush()
        _, m = self.lines.wait_line(r"^reading (.*)$", start, timeout=20)
        return json.loads(m.group(1))

    def front(self, field=False):
        pid = self.desk.front_pid()
        return self.read(("field " if field else "") + ("pid %d" % pid if pid else "front"))

    def wait_address(self, expected, field=False, timeout=30):
        """The first reading of the front window whose address is `expected`
        (without its scheme); fails with the last reading."""
        last = {}

        def check():
            last.update(self.front(field))
            return last.get("kind") == "address" and without_scheme(last["address"]) == expected

        try:
            wait_for(check, timeout, step=0.3, what="address " + expected)
        except AssertionError as error:
            shot = self.desk.screenshot("waiting-for-%s.png" % re.sub(r"\W", "-", expected))
            raise AssertionError("%s; last reading %r; the screen: %s" % (error, last, shot))
        return dict(last)


@browsers.for_each_browser_and_language
class AddressReader(unittest.TestCase):
    def walk_through(self, desk, kind):
        reader = Reader(desk)
        browser = desk.start_browser(kind, [browsers.site_url(kind, SHORTS)])
        browser.window()
        reader.wait_address(SHORTS)
        # Once the page's document is found (a browser that is still
        # starting may show the field first), its objects are re-read, not
        # searched for again.
        readings = []

        def re_read():
            readings[:] = [reader.front() for _ in range(3)]
            return all(r["kind"] == "address" and r["visited"] <= 8 for r in readings)
        try:
            wait_for(re_read, 20, step=0.3, what="three readings in a row that re-read")
        except AssertionError as error:
            raise AssertionError("%s; the last three %r" % (error, readings))

        # A second tab in front, then back to the first: a tab switch.
        browser.new_tab()
        desk.open_page(browser, DOCS)
        reader.wait_address(DOCS)
        browser.next_tab()
        reader.wait_address(SHORTS)

        # A navigation in the front tab.
        desk.open_page(browser, REPO)
        reader.wait_address(REPO)
        reader.wait_address(REPO, field=True)

        # Typing into the address field changes nothing that is read; the
        # field on its own gives nothing while it has the focus.
        browser.focus_address_field()
        browser.type_text(TYPED)
        for _ in range(3):
            reading = reader.front()
            self.assertEqual(without_scheme(reading["address"]), REPO, reading)
            self.assertEqual(reader.front(field=True)["kind"], "no_address")
        desk.screenshot("%s-typing.png" % self._testMethodName)
        browser.key("Escape", "Escape")

    def test_epiphany(self):
        """GNOME Web (WebKitGTK): its page lies under unshown objects, and a
        page whose tab went to the back still says SHOWING."""
        problem = browsers.can_run(browsers.BrowserDesktop)
        if problem or not shutil.which("epiphany-browser"):
            self.skipTest(problem or "epiphany-browser is not installed")
        desk = browsers.BrowserDesktop(ARGS.out)
        self.addCleanup(desk.close)
        reader = Reader(desk)
        browser = desk.start_epiphany([browsers.site_url("epiphany", SHORTS)])
        browser.window(60)
        reader.wait_address(SHORTS, timeout=60)
        # GNOME Web 48 under Xvfb takes no ctrl+t from xdotool; its New Tab
        # button is pressed over the accessibility bus, as a screen reader would.
        pressed = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "epiphany", "--press", "New Tab"],
                                 env=desk.env, capture_output=True, timeout=30)
        if pressed.returncode == 0:
            time.sleep(1.0)
        else:
            browser.new_tab()
        desk.open_page(browser, DOCS)
        reader.wait_address(DOCS)
        browser.key("ctrl+Page_Up")
        reader.wait_address(SHORTS)
        desk.open_page(browser, REPO)
        reader.wait_address(REPO)
        desk.screenshot("epiphany.png")

    def test_accessibility_off_and_no_tree(self):
        problem = browsers.can_run(browsers.BrowserDesktop)
        if problem:
            self.skipTest(problem)
        desk = browsers.BrowserDesktop(ARGS.out)
        self.addCleanup(desk.close)
        desk.set_accessibility(False)
        reader = Reader(desk)
        chromium = desk.start_chromium([browsers.site_url("chromium", DOCS)])
        chromium.window()
        self.assertEqual(reader.front()["kind"], "accessibility_off")
        # Chromium looks at the switch only when it starts: no tree now.
        desk.set_accessibility(True)
        wait_for(lambda: reader.front()["kind"] == "no_tree", 10, step=0.5,
                 what="chromium without a tree")
        # Firefox picks the switch up while it runs.
        firefox = desk.start_firefox([browsers.site_url("firefox", SHORTS)])
        firefox.window()
        reader.wait_address(SHORTS)


if __name__ == "__main__":
    browsers.main(ARGS, ["reader"])

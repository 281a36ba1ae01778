#!/usr/bin/python3
"""The program's own window on headless sway, as a native Wayland client:
brought to the user when the tray's "Open Kelvora" or a second start asks
for it, named as its desktop entry names it, and readable in a narrow tile.
On KWin, with a panel along the top, it opens inside the work area with
room for KDE's title bar. Linked (to the local backend), its "Open at login"
card says on sway what to add to sway's config, and on GNOME Shell's first
login the running session's card says it is not recording yet. The core
runs with the test hooks (kelvora-probe), whose window process runs the
test's scripts in the page; on sway a stand-in watcher takes the tray item."""
import argparse
import configparser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402
from desktop import PYTHON, LineReader, Processes, isolate, wait_for  # noqa: E402
from wayland_desktop import GnomeShell, KWin, Sway  # noqa: E402

OPTIONS = argparse.Namespace(probe=None, probe_window=None)
EMAIL = "ada@kelvora.test"
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "packaging", "app.kelvora.desktop.desktop")
MENU_PATH = "/StatusNotifierItem/Menu"


def views(tree):
    """Every window (view) of sway's tree, with the workspace it is on."""
    found = []

    def walk(node, workspace):
        if node.get("type") == "workspace":
            workspace = node.get("name")
        if node.get("pid"):
            found.append(dict(node, workspace=workspace))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, workspace)

    walk(tree, None)
    return found


# The window as a native Wayland client.
WINDOW_ENV = {"GDK_BACKEND": "wayland", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
# The accessibility bridge on, in the window and in the reader.
SCREEN_READER_ENV = {"NO_AT_BRIDGE": "0"}


class WindowCase(unittest.TestCase):
    def start_desktop(self, kind):
        """A fresh folder, process list and `kind` of session, with the
        probe's programs copied where its user can run them."""
        self.folder = tempfile.mkdtemp(prefix="kelvora-window-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.processes = Processes()
        self.addCleanup(self.processes.stop_all)
        session = kind(self.processes, self.folder)
        # Each wait on the window allows for the compositor's stalls (GNOME
        # Shell 43 under load stops answering for a while now and then).
        self.stall = session.STALL
        self.probe = session.copy_program(OPTIONS.probe)
        session.copy_program(OPTIONS.probe_window)
        return session

    def start_probe(self, session, extra_env=None):
        return session.spawn([self.probe], dict(WINDOW_ENV, **(extra_env or {})),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)

    def start_scripted(self, session, extra_env=None):
        """The probe, its window's page answering the scripts of js()."""
        self.proc = self.start_probe(session, extra_env)
        self.out = LineReader(self.proc.stdout)
        return self.proc

    def js(self, body, timeout=20):
        timeout += self.stall
        start = self.out.count()
        self.proc.stdin.write(body.replace("\n", " ").encode() + b"\n")
        self.proc.stdin.flush()
        _, m = self.out.wait_line(r"^(result|error) (.*)$", start, timeout)
        self.assertEqual(m.group(1), "result", m.group(2))
        return json.loads(m.group(2)) if m.group(2) != "undefined" else None

    def page_text(self):
        return self.js("return document.body.innerText")

    def start_backend(self):
        return harness.DevBackend(self.processes, self.folder)

    def link(self, backend):
        """The phone approves the code on the screen; back once the linked
        screen shows."""
        code = wait_for(lambda: self.js("const c = document.querySelector('div.code');"
                                        " return c && c.textContent.replace('-', '')"),
                        timeout=30 + self.stall, what="a pairing code on the screen")
        backend.approve(code, EMAIL, "ada")
        wait_for(lambda: "Open at login" in self.page_text(), timeout=30 + self.stall,
                 what="the linked screen")


@unittest.skipUnless(shutil.which("sway") and shutil.which("foot"), "sway or foot is not installed")
class WindowOnSway(WindowCase):
    def setUp(self):
        self.sway = self.start_desktop(Sway)
        watcher = self.sway.spawn([PYTHON, self.sway.copy_program(
            os.path.join(HERE, "..", "support", "sni_watcher.py"))], stdout=subprocess.PIPE)
        self.watcher = LineReader(watcher.stdout)
        self.watcher.wait_line("^ready$", timeout=15)

    def start(self):
        proc = self.start_scripted(self.sway)
        self.window()
        return proc

    def tree(self):
        return json.loads(self.sway.swaymsg("-t", "get_tree"))

    def window(self, timeout=30):
        return wait_for(lambda: next((v for v in views(self.tree()) if v.get("app_id") == "kelvora"),
                                     None), timeout, what="the Kelvora window on sway")

    def click_open(self):
        _, m = self.watcher.wait_line(r"^registered (\S+) (\S+)$", timeout=20)
        sender = m.group(1)
        layout = self.sway.run(["gdbus", "call", "--session", "--dest", sender, "--object-path",
                                MENU_PATH, "--method", "com.canonical.dbusmenu.GetLayout", "--",
                                "0", "-1", "[]"]).stdout
        entry = re.search(r"\((\d+), \{[^}]*'label': <'Open Kelvora'>", layout)
        self.assertIsNotNone(entry, layout)
        self.sway.run(["gdbus", "call", "--session", "--dest", sender, "--object-path", MENU_PATH,
                       "--method", "com.canonical.dbusmenu.Event", "--", entry.group(1), "clicked",
                       "<0>", "0"])

    def park_on_another_workspace(self):
        """The window moved to workspace 2 while the user works in a
        terminal on workspace 1."""
        self.sway.swaymsg('[app_id="kelvora"] move container to workspace 2')
        self.sway.foot("term")
        self.assertFalse(self.window().get("urgent"))

    def brought_to_the_user(self):
        """Focused, or marked urgent as sway does by default for an
        activation request."""
        return wait_for(lambda: (lambda w: w.get("focused") or w.get("urgent"))(self.window()),
                        timeout=10, what="the window focused or marked urgent")

    def test_open_from_the_tray_and_a_second_start_reach_a_window_on_another_workspace(self):
        self.proc = self.start()
        self.park_on_another_workspace()
        self.click_open()
        self.brought_to_the_user()

        # The user looks at it (which clears the mark), then goes back.
        self.sway.swaymsg("workspace 2")
        wait_for(lambda: not self.window().get("urgent"), timeout=10, what="the mark cleared")
        self.sway.swaymsg("workspace 1")
        self.assertFalse(self.window().get("urgent"))
        second = self.sway.spawn([self.probe], WINDOW_ENV,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.wait(timeout=20), 0)
        self.brought_to_the_user()

    def test_a_tile_narrower_than_the_window_reflows_the_page_without_cutting_it(self):
        self.proc = self.start()
        for name in ("one", "two", "three"):
            self.sway.foot(name)
        # Four columns on a 1280 px output: about 318 px each.
        tile = wait_for(lambda: (lambda w: w["rect"]["width"] < 380 and w)(self.window()),
                        timeout=10, what="the window in a narrow tile")
        wait_for(lambda: self.js("return innerWidth") <= tile["rect"]["width"], timeout=10,
                 what="the page as wide as the tile (%r, tile %r)"
                 % (self.js("return innerWidth"), tile["rect"]))
        width, content = self.js("return [innerWidth, document.documentElement.scrollWidth]")
        self.assertLessEqual(content, width, "nothing cut off at the right")

    def test_the_window_is_named_as_its_desktop_entry_names_it(self):
        self.proc = self.start()
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(DESKTOP_ENTRY)
        self.assertEqual(self.window()["app_id"], entry["Desktop Entry"]["StartupWMClass"],
                         "the desktop matches the window to its entry by this name")

    def test_open_at_login_says_what_to_add_to_the_sway_config(self):
        # sway runs nothing from ~/.config/autostart: the checked card says
        # which line opens the program at login instead.
        backend = self.start_backend()
        self.proc = self.start()
        self.link(backend)
        hint = ('Sway does not open login items: to open Kelvora at login, add "exec %s --hidden"'
                ' to your Sway config.' % self.probe)
        text = wait_for(lambda: (lambda t: hint in t and t)(self.page_text()), timeout=15,
                        what="the sway line on the linked screen")
        self.assertTrue(self.js("return document.querySelector('input[type=checkbox]').checked"),
                        "open at login is on once linked: %r" % text)


@unittest.skipUnless(shutil.which("gnome-shell"), "gnome-shell is not installed")
@unittest.skipUnless(os.geteuid() == 0, "a private /run/systemd and system bus need root")
class WindowOnGnome(WindowCase):
    def test_a_session_in_the_first_login_is_said_not_recording_yet(self):
        # GNOME loads the program's extension only at the next login: until
        # then no sample comes, and the running session's card says so
        # rather than "Starting...".
        gnome = self.start_desktop(GnomeShell)
        gnome.key(GnomeShell.ESCAPE)
        backend = self.start_backend()
        self.start_scripted(gnome, SCREEN_READER_ENV)
        self.link(backend)
        backend.start_session(EMAIL)
        text = wait_for(lambda: (lambda t: "Not recording yet" in t and t)(self.page_text()),
                        timeout=30 + self.stall, what="the session card's state")
        self.assertNotIn("Starting...", text)
        self.assertIn("log out and in once", text)
        # What a screen reader reads of the window says the same.
        tree_script = gnome.copy_program(os.path.join(HERE, "..", "gui", "atspi_tree.py"))

        def read_aloud():
            done = gnome.run([PYTHON, tree_script, "kelvora"], SCREEN_READER_ENV, check=False)
            if done.returncode != 0:
                return None
            said = [n["name"] + " " + n["text"] for n in json.loads(done.stdout)]
            return said if any("Not recording yet" in s for s in said) else None
        said = wait_for(read_aloud, timeout=45 + self.stall, step=0.5,
                        what="the state over AT-SPI")
        self.assertFalse(any("Starting..." in s for s in said), said)


KDE_TITLE_BAR = 30
# A panel along the top edge that the work area leaves out, as KDE's is.
PANEL_CONFIG = """{"layer": "top", "position": "top", "height": 44, "exclusive": true,
 "modules-right": ["clock"]}"""


@unittest.skipUnless(shutil.which("kwin_wayland") and shutil.which("waybar"),
                     "kwin_wayland or waybar is not installed")
class WindowOnKWin(WindowCase):
    def setUp(self):
        self.kwin = self.start_desktop(KWin)

    def placements(self):
        """[(frame, work area, the frame's height beyond the window's)] of
        the Kelvora windows, as KWin has them."""
        self.kwin.run_script("kelvora-test-geometry", """
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows) {
    if (String(w.resourceClass) !== "kelvora") continue;
    const f = w.frameGeometry, a = workspace.clientArea(KWin.MaximizeArea, w);
    const c = w.clientGeometry || f;
    print("kelvora-placement " + JSON.stringify([[f.x, f.y, f.width, f.height],
                                                 [a.x, a.y, a.width, a.height],
                                                 f.height - c.height]));
}
""")
        with open(os.path.join(self.folder, "kwin.log"), errors="replace") as log:
            return [json.loads(m.group(1)) for m in
                    re.finditer(r"kelvora-placement (\[.*\])", log.read())]

    def test_the_window_opens_and_reopens_inside_the_work_area(self):
        self.kwin.spawn(["waybar", "-c", self.kwin.write_file("panel.json", PANEL_CONFIG)],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(2):  # the second start reopens the window of a new process
            proc = self.start_probe(self.kwin)
            LineReader(proc.stdout).wait_line("^event drawn$", timeout=30)
            placed = wait_for(lambda: (lambda p: p and p[-1][1][1] > 0 and p[-1])(self.placements()),
                              timeout=20, what="the window placed beside the panel")
            (x, y, width, height), (ax, ay, aw, ah), decoration = placed
            self.assertGreaterEqual(y, ay, "below the panel: %r" % (placed,))
            self.assertLessEqual(y + height, ay + ah, "above the screen's end: %r" % (placed,))
            # Headless KWin without a decoration theme (Breeze) draws no title
            # bar; KDE's (about 30 px) must fit in the work area too, or KWin
            # pushes the window up over the panel and its title bar off the
            # screen. With one, the frame holds it already.
            title_bar = KDE_TITLE_BAR if decoration == 0 else 0
            self.assertLessEqual(height + title_bar, ah, "room for a title bar: %r" % (placed,))
            self.processes.stop(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True, help="kelvora-probe")
    parser.add_argument("--probe-window", required=True, help="kelvora-probe-window")
    parser.add_argument("--devbackend", required=True, help="kelvora-devbackend")
    options, rest = parser.parse_known_args()
    OPTIONS.probe = options.probe
    OPTIONS.probe_window = options.probe_window
    harness.PATHS.devbackend = options.devbackend
    isolate()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The tray in a real tray host: waybar (its own StatusNotifierWatcher and a
dbusmenu client) on headless sway. The tray alone (kelvora-tray-alone)
starts before the bar, so it registers with a watcher that appears late;
the bar then shows the icon, pixel for pixel, and again after a restart."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import Processes, isolate, run_suite, wait_for  # noqa: E402
from wayland_desktop import Sway  # noqa: E402

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

OPTIONS = argparse.Namespace(tray=None)
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "32x32.png")
# The icon at its own size, on a bar just tall enough: nothing is scaled.
BAR_CONFIG = """{"layer": "top", "position": "top", "height": 40,
 "modules-right": ["tray"], "tray": {"icon-size": 32}}"""
BAR_HEIGHT = 40


def rgba_rows(pixbuf):
    """The rows of an 8-bit image as lists of (r, g, b, a)."""
    data = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    rows = []
    for y in range(pixbuf.get_height()):
        row = data[y * stride:y * stride + pixbuf.get_width() * channels]
        rows.append([tuple(row[x:x + channels]) + ((255,) if channels == 3 else ())
                     for x in range(0, len(row), channels)])
    return rows


def find_icon(shot, icon):
    """(x, y) where every opaque pixel of `icon` stands in `shot`, or None.
    Half-transparent pixels blend with the bar, so only opaque ones count."""
    opaque = [(x, y, p[:3]) for y, row in enumerate(icon) for x, p in enumerate(row) if p[3] == 255]
    height, width = len(shot), len(shot[0])
    for top in range(0, height - len(icon) + 1):
        for left in range(width - len(icon[0]), -1, -1):
            if all(shot[top + y][left + x][:3] == rgb for x, y, rgb in opaque):
                return left, top
    return None


class TrayHostCase(unittest.TestCase):
    """A fresh folder and process list per test (the tray host suites)."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvora-tray-host-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.processes = Processes()
        self.addCleanup(self.processes.stop_all)


@unittest.skipUnless(shutil.which("sway") and shutil.which("waybar") and shutil.which("grim"),
                     "sway, waybar or grim is not installed")
class TrayInARealHost(TrayHostCase):
    def setUp(self):
        super().setUp()
        self.sway = Sway(self.processes, self.folder)
        self.bar_config = self.sway.write_file("waybar.json", BAR_CONFIG)
        self.icon = rgba_rows(GdkPixbuf.Pixbuf.new_from_file(ICON))

    def start_bar(self):
        return self.sway.spawn(["waybar", "-c", self.bar_config])

    def bar_shot(self):
        """The bar's strip of the screen, as rows of pixels; None until grim can take it."""
        path = os.path.join(self.sway.home, "bar.png")
        done = self.sway.run(["grim", "-g", "0,0 1280x%d" % BAR_HEIGHT, path], check=False)
        if done.returncode != 0:
            return None
        return rgba_rows(GdkPixbuf.Pixbuf.new_from_file(path))

    def wait_for_icon(self, what, shown=True):
        """Where the bar shows the icon once it does (or True once it does not)."""
        def done():
            shot = self.bar_shot()
            if shot is None:
                return None
            place = find_icon(shot, self.icon)
            return place if shown else place is None
        return wait_for(done, timeout=30, step=0.3, what=what)

    def test_the_bar_shows_the_icon_and_again_after_a_restart(self):
        tray = self.sway.spawn([self.sway.copy_program(OPTIONS.tray)], stdout=subprocess.PIPE)
        self.assertEqual(tray.stdout.readline(), b"ready\n")
        bar = self.start_bar()
        wait_for(lambda: "/StatusNotifierItem" in self.sway.registered_tray_items(), timeout=30,
                 what="the item registered with the bar's watcher")
        left, top = self.wait_for_icon("the icon in the bar")
        self.assertGreater(left, 1280 // 2, "at the bar's right end, where its tray is")

        # The host goes and a new one comes: the item registers again.
        self.processes.stop(bar)
        wait_for(lambda: not self.sway.bus_has("org.kde.StatusNotifierWatcher"), timeout=15,
                 what="the watcher gone with the bar")
        self.wait_for_icon("the icon gone with the bar", shown=False)
        self.start_bar()
        self.wait_for_icon("the icon in the new bar")
        self.assertIsNone(tray.poll(), "the tray lives on through the host's restart")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tray", required=True, help="kelvora-tray-alone")
    options, rest = parser.parse_known_args()
    OPTIONS.tray = options.tray
    isolate()
    run_suite([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()

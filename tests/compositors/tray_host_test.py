#!/usr/bin/python3
"""The tray in a real tray host: waybar (its own StatusNotifierWatcher and a
dbusmenu client) on headless sway. The tray alone (kelvora-tray-alone)
starts before the bar, so it registers with a watcher that appears late;
the bar then shows the icon, pixel for pixel, and again after a restart.
The bar loads it by name from the theme folder beside the program, so at
scale 2 it draws the icon made for twice the size, on a black bar as on a
light one."""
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
TRAY_ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "tray")
# The icon at a size it is made in, on a bar just tall enough: nothing is scaled.
BAR_CONFIG = """{"layer": "top", "position": "top", "height": 40,
 "modules-right": ["tray"], "tray": {"icon-size": %d}}"""
BAR_STYLE = "window#waybar { background: %s; }"
BAR_HEIGHT = 40


def tray_icon(size):
    return rgba_rows(GdkPixbuf.Pixbuf.new_from_file(os.path.join(TRAY_ICONS,
                                                                 "%dx%d.png" % (size, size))))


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


# How far a drawn pixel may be from the image's in each channel: a host that
# renders the SVG at the same size rounds a little differently, an image
# scaled from another size is much further off.
TOLERANCE = 8


def same(drawn, wanted):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(drawn[:3], wanted))


def find_icon(shot, icon):
    """(x, y) where every opaque pixel of `icon` stands in `shot`, or None.
    Half-transparent pixels blend with the bar, so only opaque ones count."""
    opaque = [(x, y, p[:3]) for y, row in enumerate(icon) for x, p in enumerate(row) if p[3] == 255]
    height, width = len(shot), len(shot[0])
    for top in range(0, height - len(icon) + 1):
        for left in range(width - len(icon[0]), -1, -1):
            if all(same(shot[top + y][left + x], rgb) for x, y, rgb in opaque):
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
        self.use_bar(icon_size=32, background="#000000")
        self.icon = tray_icon(32)
        self.scale = 1

    def use_bar(self, icon_size, background):
        self.bar_config = self.sway.write_file("waybar.json", BAR_CONFIG % icon_size)
        self.bar_style = self.sway.write_file("waybar.css", BAR_STYLE % background)

    def start_bar(self):
        return self.sway.spawn(["waybar", "-c", self.bar_config, "-s", self.bar_style])

    def start_tray(self):
        """The tray alone, copied with the icon theme folder beside it, as built."""
        program = self.sway.copy_program(OPTIONS.tray)
        shutil.copytree(os.path.join(os.path.dirname(OPTIONS.tray), "icons"),
                        os.path.join(os.path.dirname(program), "icons"))
        tray = self.sway.spawn([program], stdout=subprocess.PIPE)
        self.assertEqual(tray.stdout.readline(), b"ready\n")
        return tray

    def bar_shot(self):
        """The bar's strip of the screen, as rows of pixels; None until grim can take it."""
        path = os.path.join(self.sway.home, "bar.png")
        done = self.sway.run(["grim", "-s", str(self.scale), "-g",
                              "0,0 %dx%d" % (1280 // self.scale, BAR_HEIGHT), path], check=False)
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
        tray = self.start_tray()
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

    def test_sharp_at_scale_two_on_a_light_bar(self):
        # A 24 px icon at scale 2 is drawn from the 48 px image, pixel for
        # pixel, not the 32 px one enlarged.
        self.sway.swaymsg("output", "HEADLESS-1", "scale", "2")
        self.scale = 2
        self.use_bar(icon_size=24, background="#f2f2f2")
        self.icon = tray_icon(48)
        self.start_tray()
        self.start_bar()
        left, _ = self.wait_for_icon("the 48 px icon in the bar at scale 2")
        self.assertGreater(left, 1280 // 2, "at the bar's right end, where its tray is")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tray", required=True, help="kelvora-tray-alone")
    options, rest = parser.parse_known_args()
    OPTIONS.tray = options.tray
    isolate()
    run_suite([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()

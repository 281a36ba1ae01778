#!/usr/bin/python3
"""The sampler on headless sway (wlroots): the front window from the
foreign-toplevel list, named through the desktop files and aliases as on
X11, and the idle time from org_kde_kwin_idle, growing while nothing
happens and dropping after a key sent with wtype."""
import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import Processes, isolate  # noqa: E402
from wayland_desktop import Sampler, Sway, now_ms  # noqa: E402

OPTIONS = argparse.Namespace(kelvora_dev=None)
NOTES = "org.example.Notes"  # a GTK application with a desktop file of its own


def samples_between(samples, start_ms, end_ms):
    return [s for s in samples if start_ms <= s["ts"] < end_ms]


@unittest.skipUnless(shutil.which("sway") and shutil.which("foot"), "sway or foot is not installed")
class SwaySampler(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvora-sway-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.processes = Processes()
        self.addCleanup(self.processes.stop_all)
        self.sway = Sway(self.processes, self.folder)
        self.sway.write_file(".local/share/applications/%s.desktop" % NOTES,
                             "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n")
        self.program = self.sway.copy_program(OPTIONS.kelvora_dev)

    def test_front_window_follows_the_focus_within_a_tick(self):
        self.sway.gtk_window(NOTES)
        self.sway.foot("code")  # Visual Studio Code's app id: the alias maps it
        sampler = Sampler(self.sway, self.program, 7.5)
        time.sleep(1.5)
        to_notes = self.sway.focus(NOTES)
        time.sleep(2.5)
        to_code = self.sway.focus("code")
        time.sleep(2.5)
        samples = sampler.samples()
        # Every tick after a switch names the new front window (a tick
        # samples what the compositor told before it).
        before = samples_between(samples, 0, to_notes - 100)
        notes = samples_between(samples, to_notes + 100, to_code - 100)
        code = samples_between(samples, to_code + 100, now_ms())
        self.assertTrue(before and len(notes) >= 2 and len(code) >= 2, samples)
        for sample in before + code:
            self.assertEqual((sample["appId"], sample["appName"]), ("com.microsoft.VSCode", "code"),
                             samples)
        for sample in notes:
            self.assertEqual((sample["appId"], sample["appName"]), (NOTES, "Notes"), samples)
        self.assertTrue(all(s["domain"] is None for s in samples))

    def test_idle_grows_while_nothing_happens_and_drops_after_a_key(self):
        self.sway.foot("foot")
        sampler = Sampler(self.sway, self.program, 6.5)
        time.sleep(4.2)
        pressed = self.sway.key("Shift_L")
        time.sleep(2)
        samples = sampler.samples()
        before = samples_between(samples, 0, pressed)
        after = samples_between(samples, pressed + 100, now_ms())
        self.assertTrue(len(before) >= 4 and after, samples)
        idle_before = [s["idleSec"] for s in before]
        self.assertEqual(idle_before, sorted(idle_before), samples)
        self.assertGreaterEqual(idle_before[-1], 2.5, samples)
        # Within about a second of the key (the notification's resolution).
        self.assertLess(after[0]["idleSec"], 1.5, samples)
        self.assertLess(after[0]["idleSec"], idle_before[-1], samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora-dev", required=True)
    options, rest = parser.parse_known_args()
    OPTIONS.kelvora_dev = options.kelvora_dev
    isolate()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A session recorded on headless sway: the real program's sampler finds the
wlroots compositor at WAYLAND_DISPLAY, and the states pushed follow the foot
windows focused with swaymsg. The program's own window and a distracting
window, active all along, are on the test's X display (DISPLAY is set too):
inside a Wayland session the front app never comes from X11."""
import os
import shutil
import sys
import tempfile
import time
import unittest

import harness

sys.path.insert(0, os.path.join(harness.HERE, "..", "support"))
from wayland_desktop import Sway  # noqa: E402


@unittest.skipUnless(shutil.which("sway") and shutil.which("foot"), "sway or foot is not installed")
class WaylandRecording(harness.Scenario):
    def test_session_on_sway_is_recorded_with_the_front_apps(self):
        folder = tempfile.mkdtemp(prefix="kelvora-e2e-sway-")
        self.addCleanup(shutil.rmtree, folder, True)
        sway = Sway(self.processes, folder)
        self.desktop.env["WAYLAND_DISPLAY"] = os.path.join(sway.runtime, sway.env["WAYLAND_DISPLAY"])
        self.desktop.env["GDK_BACKEND"] = "x11"  # the program's window on the X display
        app = self.start(probe=True)
        self.link()
        # Were the X display asked, every state would be this one's.
        x_window = self.desktop.front_app("discord", "discord")
        sway.foot("code")
        session = self.backend.start_session(self.email, "code", minutes=10)
        self.assertEqual(self.first_push(session)[0][2], "work")
        app.wait_element_text(".chip", "Working")

        time.sleep(4)
        sway.foot("discord")  # in front once mapped
        switched = harness.now_ms()
        app.wait_element_text(".chip", "Distracted", timeout=8)
        time.sleep(5)
        back = sway.focus("code")
        app.wait_element_text(".chip", "Working", timeout=8)
        time.sleep(5)

        self.backend.end_session(session["id"])
        self.wait_pushes_stop(quiet_s=8)
        stored = self.assert_contiguous(self.session_segments(session["id"]))
        self.assertEqual([state for _, _, state in stored], ["work", "distract", "work"], stored)
        self.assertLess(abs(stored[1][0] - switched), 2500, stored)
        self.assertLess(abs(stored[2][0] - back), 2500, stored)
        self.assertIsNone(x_window.proc.poll(), "the X11 window was there all along")


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The sampler on headless KWin (kwin_wayland --virtual): the front window
from our KWin script, which reports every activation to the sampler's D-Bus
object; the idle time from ext_idle_notifier_v1. KWin lets ordinary
clients inject no key, so user activity comes through org_kde_kwin_idle's
simulate_user_activity (kelvora-user-activity), which KWin handles like
input on the seat: it resets the sampler's notification too."""
import shutil
import subprocess
import time
import unittest

from compositor_case import NOTES, OPTIONS, CompositorCase, main, samples_between
from wayland_desktop import KWin, Sampler, now_ms

OTHER = "org.example.Other"  # no desktop file: named by its app id


@unittest.skipUnless(shutil.which("kwin_wayland"), "kwin_wayland is not installed")
class KWinSampler(CompositorCase):
    def setUp(self):
        super().setUp()
        self.kwin = self.start_session(KWin)

    def test_front_window_follows_the_activation_and_idle_grows(self):
        self.kwin.gtk_window(NOTES)
        self.kwin.gtk_window(OTHER)  # activated on mapping
        sampler, samples, (before, notes, other), _ = self.sample_through_switches(
            self.kwin, self.kwin.focus, [NOTES, OTHER], settle=2, margin_ms=300)
        self.assert_names(before + other, (OTHER, OTHER))
        self.assert_names(notes, (NOTES, "Notes"))
        # Nothing touched the seat: idle grows by about a second a tick.
        idle = [s["idleSec"] for s in samples]
        self.assertEqual(idle, sorted(idle), samples)
        self.assertGreaterEqual(idle[-1], 5, samples)
        self.assertNotIn("kelvora:", sampler.stderr)

    def test_idle_drops_after_user_activity(self):
        if not OPTIONS.user_activity:
            self.skipTest("no --user-activity client given")
        self.kwin.gtk_window(NOTES)
        client = self.kwin.copy_program(OPTIONS.user_activity)
        sampler = Sampler(self.kwin, self.program, 5.5)
        time.sleep(3.5)
        active = now_ms()
        self.kwin.run([client])
        samples = sampler.samples()
        before, after = samples_between(samples, 0, active), samples_between(samples, active,
                                                                               now_ms())
        self.assertGreaterEqual(before[-1]["idleSec"], 1.5, samples)
        self.assertLess(after[0]["idleSec"], 1.2, samples)
        self.assertLess(after[0]["idleSec"], before[-1]["idleSec"], samples)

    def test_each_new_sampler_gets_the_front_window_from_its_first_tick(self):
        self.kwin.gtk_window(NOTES)
        for _ in range(2):  # the second sampler loads a script of its own
            samples = Sampler(self.kwin, self.program, 1.5).samples()
            self.assertEqual(len(samples), 2, samples)
            self.assert_names(samples, (NOTES, "Notes"))

    def test_reports_from_anyone_but_kwin_are_refused(self):
        self.kwin.gtk_window(NOTES)
        sampler = Sampler(self.kwin, self.program, 3.5)
        time.sleep(1.2)
        answers = self.kwin.call_every_bus_name(
            "/app/kelvora/FrontWindow", "app.kelvora.FrontWindow.Update",
            "string:evil", "string:com.example.Evil", "string:1")
        forged = now_ms()
        self.assertTrue(any("AccessDenied" in a for a in answers), answers)
        time.sleep(2)
        later = samples_between(sampler.samples(), forged, now_ms())
        self.assertTrue(later)
        self.assert_names(later, (NOTES, "Notes"))

    def test_a_sampler_on_a_bus_of_its_own_asks_the_desktops_bus(self):
        """As the development run starts it: a session bus of its own, and
        KWin's bus named by KELVORA_DESKTOP_BUS_ADDRESS. Without that name it
        sees no KWin and says which bus it asked."""
        self.kwin.gtk_window(NOTES)
        own = self.kwin.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address=1"], stdout=subprocess.PIPE)
        own_bus = own.stdout.readline().decode().strip()
        desktop_bus = self.kwin.env["DBUS_SESSION_BUS_ADDRESS"]
        samples = Sampler(self.kwin, self.program, 1.5, {
            "DBUS_SESSION_BUS_ADDRESS": own_bus,
            "KELVORA_DESKTOP_BUS_ADDRESS": desktop_bus}).samples()
        self.assertTrue(samples)
        self.assert_names(samples, (NOTES, "Notes"))

        alone = Sampler(self.kwin, self.program, 1.5, {"DBUS_SESSION_BUS_ADDRESS": own_bus})
        self.assertEqual(alone.samples(), [])
        self.assertIn("neither KWin nor GNOME Shell is on the session bus " + own_bus,
                      alone.stderr)


if __name__ == "__main__":
    main()

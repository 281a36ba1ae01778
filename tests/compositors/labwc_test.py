#!/usr/bin/python3
"""The sampler on headless labwc, a second wlroots compositor (stacking,
without sway's IPC): the front window from the foreign-toplevel list as a
window opens over another and closes again, and the idle time from
ext_idle_notifier_v1, growing while nothing happens and dropping after a
key sent with wtype."""
import shutil
import unittest

from compositor_case import NOTES, CompositorCase, main
from wayland_desktop import Labwc, now_ms

OTHER = "org.example.Other"  # no desktop file: named by its app id


@unittest.skipUnless(shutil.which("labwc") and shutil.which("wtype"), "labwc or wtype is not installed")
class LabwcSampler(CompositorCase):
    def setUp(self):
        super().setUp()
        self.labwc = self.start_session(Labwc)

    def test_front_window_follows_a_window_opened_over_it_and_closed(self):
        self.labwc.gtk_window(NOTES)
        opened = []

        def switch(target):
            if target == OTHER:
                opened.append(self.labwc.gtk_window(OTHER))  # in front once mapped
            else:
                opened.pop().kill()  # the focus goes back to the window below
            return now_ms()
        _, samples, (before, other, notes), _ = self.sample_through_switches(
            self.labwc, switch, [OTHER, NOTES], settle=2, margin_ms=300)
        self.assert_names(before + notes, (NOTES, "Notes"))
        self.assert_names(other, (OTHER, OTHER))
        self.assertTrue(all(s["domain"] is None for s in samples))

    def test_idle_grows_while_nothing_happens_and_drops_after_a_key(self):
        self.labwc.gtk_window(NOTES)
        self.assert_idle_grows_then_drops_after_a_key(self.labwc)


if __name__ == "__main__":
    main()

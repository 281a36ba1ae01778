#!/usr/bin/python3
"""The sampler on headless sway (wlroots): the front window from the
foreign-toplevel list, named through the desktop files and aliases as on
X11, and the idle time from ext_idle_notifier_v1 (sway 1.10) or
org_kde_kwin_idle (sway 1.7, which lacks it), growing while nothing happens
and dropping after a key sent with wtype."""
import shutil
import unittest

from compositor_case import NOTES, CompositorCase, main
from wayland_desktop import Sway


@unittest.skipUnless(shutil.which("sway") and shutil.which("foot"), "sway or foot is not installed")
class SwaySampler(CompositorCase):
    def setUp(self):
        super().setUp()
        self.sway = self.start_session(Sway)

    def test_front_window_follows_the_focus_within_a_tick(self):
        self.sway.gtk_window(NOTES)
        self.sway.foot("code")  # Visual Studio Code's app id: the alias maps it
        # Every tick after a switch names the new front window (a tick
        # samples what the compositor told before it).
        _, samples, (before, notes, code), _ = self.sample_through_switches(
            self.sway, self.sway.focus, [NOTES, "code"])
        self.assert_names(before + code, ("com.microsoft.VSCode", "code"))
        self.assert_names(notes, (NOTES, "Notes"))
        self.assertTrue(all(s["domain"] is None for s in samples))

    def test_idle_grows_while_nothing_happens_and_drops_after_a_key(self):
        self.sway.foot("foot")
        self.assert_idle_grows_then_drops_after_a_key(self.sway)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A session recorded with Firefox in front: the linked screen's browsers
card turns the accessibility switch on, then Firefox on a distracting page
and on a work page give the pushed states "distract" and "work" (profile
"code"), and the screen names the site; traced in every category, the
program never writes the site on stderr."""
import os
import sys
import time

import harness
from harness import wait_for

sys.path.insert(0, os.path.join(harness.HERE, "..", "support"))
import browsers  # noqa: E402


class BrowserDesktop(browsers.BrowserDesktop, harness.Desktop):
    xdg_folders = harness.Desktop.xdg_folders
    session_env = harness.Desktop.session_env


class BrowserRecording(harness.Scenario):
    def setUp(self):
        problem = browsers.can_run(browsers.BrowserDesktop)
        if problem:
            self.skipTest(problem)
        super().setUp()

    def make_desktop(self, out):
        return BrowserDesktop(out, processes=self.processes, folder=self.folder, watcher=True,
                              accessibility=False)

    def test_firefox_on_a_distracting_then_a_work_site(self):
        app = self.start(probe=True, env=dict(self.desktop.env, KELVORA_DEBUG="all"))
        self.link()
        app.wait_text("Turn on accessibility")
        app.wait_text("the site in your browser once accessibility is on")
        app.click("button", "Turn on accessibility")
        app.wait_text("Accessibility is on.")
        self.assertTrue(self.desktop.accessibility())
        app.wait_text("the site in your browser, and whether you are typing")

        firefox = self.desktop.start_firefox([browsers.site_url("firefox",
                                                                "www.youtube.com/shorts/x")])
        firefox.window()
        self.desktop.wait_served("www.youtube.com/shorts/x", 0)
        time.sleep(2)
        session = self.backend.start_session(self.email, "code", minutes=10)
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        app.wait_element_text(".chip", "Distracted", timeout=10)
        app.wait_text("(www.youtube.com)")
        time.sleep(5)

        start = self.desktop.served.count()
        firefox.navigate(browsers.site_url("firefox", "github.com/org/repo"))
        switched = self.desktop.wait_served("github.com/org/repo", start)
        app.wait_element_text(".chip", "Working", timeout=10)
        app.wait_text("(github.com)")
        time.sleep(5)

        self.backend.end_session(session["id"])
        self.wait_pushes_stop(quiet_s=8)
        stored = self.assert_contiguous(self.session_segments(session["id"]))
        self.assertEqual([state for _, _, state in stored], ["distract", "work"], stored)
        # The change shows up within two ticks and a page tick.
        self.assertLess(abs(stored[1][0] - switched), 3500, stored)

        said = "\n".join(app.err.lines)
        self.assertIn("kelvora: atspi: debug: read the front window after ", said)
        for site in ("youtube", "github", "shorts/x", "org/repo"):
            self.assertNotIn(site, said)


if __name__ == "__main__":
    harness.main()

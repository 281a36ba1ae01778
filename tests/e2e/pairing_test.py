#!/usr/bin/python3
"""Pairing as a person does it: the window shows a code and its QR symbol,
the phone approves the code read off the screen, and the computer is linked
with launch at login on."""
import os
import re

import harness
from harness import wait_for


class Pairing(harness.Scenario):
    def test_code_on_screen_links_the_computer(self):
        app = self.start(probe=True)
        window = self.desktop.main_window()
        code = self.code_on_screen("pairing-screen.png")
        self.assertRegex(code, r"^[A-Z0-9]{8}$")
        # The same code in its display form, and the code the backend issued.
        shown = app.wait_text("New code") and app.js(
            "const c = document.querySelector('div.code'); return c && c.textContent")
        self.assertEqual(shown, code[:4] + "-" + code[4:])
        self.assertIn(code, [c["code"] for c in self.backend.pending_codes()])
        self.assertFalse(os.path.exists(self.autostart_entry))

        device = self.approve_and_wait_linked(code, username="ada")
        app.wait_text("Linked to @ada")
        app.wait_text("Waiting for a session")
        # The drawn screen follows the page: the QR symbol goes away.
        wait_for(lambda: self.desktop.pairing_code_on_screen(window, "linked-screen.png") is None,
                 10, step=0.25, what="the QR symbol gone from the screen")
        self.assertEqual(self.backend.device(device)["revoked_at"], None)

        # Launch at login is on: the entry starts this very program, hidden.
        wait_for(lambda: os.path.exists(self.autostart_entry), what="the autostart entry")
        with open(self.autostart_entry) as f:
            entry = f.read()
        execs = re.findall(r"^Exec=(.*)$", entry, re.M)
        self.assertEqual(execs, ["%s --hidden" % os.path.realpath(harness.PATHS.probe)])
        self.assertTrue(app.js(
            "const b = document.querySelector('input[type=checkbox]'); return !!(b && b.checked)"))
        self.assertIn("Open at login", app.screen_text())


if __name__ == "__main__":
    harness.main()

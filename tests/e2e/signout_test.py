#!/usr/bin/python3
"""The link ends in three ways, and each leads back to the pairing screen
with a new code: the backend revokes the device, the account is signed out
everywhere (then with the signed-out notice), or the user unlinks."""
import os

import harness
from harness import PAIR_PATH, wait_for

NOTICE = "This computer was signed out. Enter the new code on your phone to link it again."


class SignOut(harness.Scenario):
    def linked_app(self):
        app = self.start(probe=True)
        code = self.code_on_screen()
        device = self.approve_and_wait_linked(code)
        app.wait_text("Linked to @" + self.username)
        wait_for(lambda: os.path.exists(self.autostart_entry), what="launch at login on")
        return app, code, device

    def assert_back_to_pairing(self, app, old_code, since_ms):
        new_code = self.code_on_screen("after-%s.png" % self._testMethodName, other_than=old_code)
        self.assertNotEqual(new_code, old_code)
        self.assertTrue([r for r in self.backend.requests(PAIR_PATH) if r["at_ms"] >= since_ms])
        app.wait_text("New code")
        self.assertNotIn("Linked to", app.screen_text())
        wait_for(lambda: not os.path.exists(self.autostart_entry), what="launch at login off")
        return new_code

    def test_revoked_device(self):
        app, code, device = self.linked_app()
        since = harness.now_ms()
        self.backend.revoke_device(device)
        self.assert_back_to_pairing(app, code, since)
        self.assertNotIn(NOTICE, app.screen_text())

    def test_account_signed_out(self):
        app, code, _ = self.linked_app()
        since = harness.now_ms()
        self.backend.sign_out_account(self.email)
        new_code = self.assert_back_to_pairing(app, code, since)
        app.wait_text(NOTICE)
        # The notice stays until a pairing succeeds; the new code links again.
        self.approve_and_wait_linked(new_code)
        app.wait_text("Linked to @" + self.username)
        self.assertNotIn(NOTICE, app.screen_text())

    def test_unlink_from_the_window(self):
        app, code, device = self.linked_app()
        since = harness.now_ms()
        app.click("button", "Unlink this computer")
        self.assert_back_to_pairing(app, code, since)
        wait_for(lambda: self.backend.device(device)["revoked_at"], what="the device unlinked")
        self.assertNotIn(NOTICE, app.screen_text())


if __name__ == "__main__":
    harness.main()

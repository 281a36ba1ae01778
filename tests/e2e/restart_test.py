#!/usr/bin/python3
"""Quit and started again later, the program is still linked: the stored
sign-in and device identifier survive, an access token that expired while
it was away is refreshed, and the next session is recorded."""
import time

import harness
from harness import PAIR_PATH, REFRESH_PATH, wait_for

TOKEN_LIFETIME_S = 10


class Restart(harness.Scenario):
    token_lifetime = TOKEN_LIFETIME_S

    def test_link_and_sign_in_survive_a_restart(self):
        d = self.desktop
        watcher_start = d.watcher.count()
        app = self.start()
        item = d.tray_item(watcher_start)
        device = self.link()
        d.click_tray(item, "Quit")
        self.assertEqual(app.wait_exit(10), 0)
        time.sleep(TOKEN_LIFETIME_S + 2)  # the access token expires meanwhile

        restarted = harness.now_ms()
        polled_before = self.backend.device(device)["last_poll_at"]
        self.start(["--hidden"])
        wait_for(lambda: self.backend.device(device)["last_poll_at"] != polled_before, 20,
                 step=0.25, what="the same device polling again")
        refreshes = [r for r in self.backend.requests(REFRESH_PATH) if r["at_ms"] >= restarted]
        self.assertTrue(refreshes, "no token refresh after the restart")
        self.assertEqual(refreshes[0]["status"], 200)
        # Still linked: no code was asked for, and the polls are answered.
        self.assertEqual([r for r in self.backend.requests(PAIR_PATH) if r["at_ms"] >= restarted], [])
        self.assertEqual([d["id"] for d in self.backend.devices()], [device])
        polls = [r for r in self.backend.requests(harness.POLL_PATH) if r["at_ms"] >= restarted]
        self.assertTrue(polls and all(r["status"] == 200 for r in polls), polls)

        d.front_app("code", "Code")
        session = self.backend.start_session(self.email, "code", minutes=5)
        wait_for(lambda: self.session_segments(session["id"]), 15, step=0.5,
                 what="the session recorded after the restart")
        # Past another token lifetime the link holds: tokens keep being refreshed.
        time.sleep(TOKEN_LIFETIME_S)
        late = harness.now_ms() - 6000
        self.assertTrue(self.pushes(late), "pushes stopped after the token's lifetime")
        self.assertTrue(all(r["status"] == 204 for r in self.pushes(restarted)))


if __name__ == "__main__":
    harness.main()

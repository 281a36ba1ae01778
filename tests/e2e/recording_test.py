#!/usr/bin/python3
"""A session started on the phone is recorded: the sampler starts within a
poll, the application in front shows up as its state in the stored
segments, pushes arrive every five seconds, and the end of the session ends
the pushes."""
import time

import harness
from harness import PUSH_PATH

# (WM_CLASS instance, class, state under the "code" profile)
FRONT_APPS = [("code", "Code", "work"), ("discord", "discord", "distract")]


class Recording(harness.Scenario):
    def test_session_is_recorded_and_pushed_until_it_ends(self):
        app = self.start(probe=True)
        self.link()
        editor = self.desktop.front_app(*FRONT_APPS[0][:2])
        session = self.backend.start_session(self.email, "code", minutes=10)
        # The sampler ran within one poll interval (5 s) of the start.
        self.assertEqual(self.first_push(session)[0][2], "work")
        app.wait_text("In a session")
        app.wait_element_text(".chip", "Working")

        time.sleep(4)
        chat = self.desktop.front_app(*FRONT_APPS[1][:2])
        switched = harness.now_ms()
        app.wait_element_text(".chip", "Distracted", timeout=8)
        time.sleep(5)
        editor.activate()
        back = harness.now_ms()
        app.wait_element_text(".chip", "Working", timeout=8)
        time.sleep(5)

        self.backend.end_session(session["id"])
        ended = harness.now_ms()
        last_push = self.wait_pushes_stop(quiet_s=8)
        self.assertLess(last_push - ended, 5000 + 2000, "the final push came late")
        app.wait_text("Waiting for a session")

        stored = self.assert_contiguous(self.session_segments(session["id"]))
        self.assertEqual([state for _, _, state in stored], ["work", "distract", "work"])
        work1, chat_seg, work2 = stored
        # Each switch shows up within about a sample and a tick.
        self.assertLess(abs(chat_seg[0] - switched), 2500, stored)
        self.assertLess(abs(work2[0] - back), 2500, stored)
        # Nothing recorded after the end beyond the last poll interval.
        self.assertLess(work2[1] - ended, 5000 + 1000, stored)

        # Pushes came about every five seconds while the session ran.
        times = [r["at_ms"] for r in self.backend.requests(PUSH_PATH)]
        self.assertGreaterEqual(len(times), 4, times)
        gaps = [b - a for a, b in zip(times, times[1:-1])]  # the final push is off the pace
        for gap in gaps:
            self.assertGreater(gap, 4500, gaps)
            self.assertLess(gap, 7000, gaps)
        self.assertTrue(all(r["status"] == 204 for r in self.backend.requests(PUSH_PATH)))
        chat.proc.stdin.close()


if __name__ == "__main__":
    harness.main()

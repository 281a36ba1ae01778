#!/usr/bin/python3
"""Pushes fail for about a minute in the middle of a session: answers 503,
connections dropped without an answer, then one push stalled for 30 s.
Once the backend is well again, every second that was recorded is stored,
exactly once: the timeline is contiguous, without overlaps, and spans the
whole recorded time."""
import time

import harness
from harness import PUSH_PATH, wait_for

STALL_S = 30
FAULTS = [  # taken in this order, one per push
    {"path_prefix": PUSH_PATH, "status": 503, "count": 4},
    {"path_prefix": PUSH_PATH, "drop": True, "count": 3},
    {"path_prefix": PUSH_PATH, "delay_ms": STALL_S * 1000, "count": 1},
]
SWITCH_EVERY_S = 4  # the front application changes this often throughout


class Faults(harness.Scenario):
    def test_failed_pushes_lose_and_double_nothing(self):
        self.start()
        self.link()
        apps = [self.desktop.front_app("code", "Code"), self.desktop.front_app("discord", "discord")]
        session = self.backend.start_session(self.email, "code", minutes=10)
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")

        def switch_for(seconds):
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                apps[switch_for.turn % 2].activate()
                switch_for.turn += 1
                time.sleep(SWITCH_EVERY_S)
        switch_for.turn = 1

        switch_for(8)
        faulted_from = harness.now_ms()
        for fault in FAULTS:
            self.backend.add_fault(**fault)
        # About a minute of failures, while the user goes on switching.
        deadline = time.monotonic() + 90
        while self.backend.faults() and time.monotonic() < deadline:
            switch_for(SWITCH_EVERY_S)
        self.assertEqual(self.backend.faults(), [], "the faults were not all used up")
        switch_for(STALL_S + 12)  # the stalled push, then healthy again for a while

        self.backend.end_session(session["id"])
        self.wait_pushes_stop(quiet_s=8, timeout=60)

        outcomes = [r["status"] for r in self.backend.requests(PUSH_PATH)
                    if r["at_ms"] >= faulted_from]
        self.assertEqual(outcomes.count(503), 4, outcomes)
        self.assertGreaterEqual(outcomes.count(444), 3, outcomes)  # dropped
        self.assertIn(204, outcomes[outcomes.index(503):], outcomes)

        stored = self.assert_contiguous(self.session_segments(session["id"]))
        states = [state for _, _, state in stored]
        self.assertGreater(len(stored), 15, states)  # one per switch
        self.assertTrue(all(a != b for a, b in zip(states, states[1:])), states)
        span = stored[-1][1] - stored[0][0]
        covered = sum(end - start for start, end, _ in stored)
        self.assertEqual(covered, span)
        # The span covers the faulted minute and reaches the session's end.
        self.assertLess(stored[0][0], faulted_from)
        self.assertGreater(stored[-1][1], faulted_from + 60000)


if __name__ == "__main__":
    harness.main()

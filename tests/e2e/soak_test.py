#!/usr/bin/python3
"""A user's worst day in one session, with a 30 s token lifetime: pushes
fail (503, dropped connections, a 30 s stall), the auth server cannot be
reached across a token expiry, the program is killed with SIGKILL and started
again, its wall clock steps ten minutes back and then an hour forward
(libfaketime, so the machine's clock stays), all on a computer whose clock is
two hours ahead of the server's, and the session ends while pushes fail. Afterwards the
computer is still linked, nothing was signed out, and the stored segments
cover the session without a hole longer than the restart and without a
second stored twice."""
import os
import signal
import sys
import time

import harness
from harness import PAIR_PATH, POLL_PATH, PUSH_PATH, REFRESH_PATH, wait_for

TOKEN_LIFETIME_S = 30
AHEAD_S = 7200  # the computer's clock against the server's
STEP_BACK_S = 600
STEP_FORWARD_S = 3600
LOGOUT_PATH = "/auth/v1/logout"
# Before the kill the journal lags the sampler by up to its growth bound (5 s),
# a sample (1 s) and a tick (1 s); a sample after it; 1 s to spare.
RESTART_SLACK_MS = 9000


class Soak(harness.Scenario):
    token_lifetime = TOKEN_LIFETIME_S

    def test_the_link_and_every_recorded_second_survive(self):
        env = self.faked_wall_env(AHEAD_S)
        app = self.start(env=env)
        device = self.link()
        linked_at = harness.now_ms()
        self.open_front_apps()
        session = self.backend.start_session(self.email, "code", minutes=15)
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        self.switch_for(6)

        # Pushes fail: answered 503, dropped, then one stalled for 30 s.
        for fault in ({"path_prefix": PUSH_PATH, "status": 503, "count": 3},
                      {"path_prefix": PUSH_PATH, "drop": True, "count": 3},
                      {"path_prefix": PUSH_PATH, "delay_ms": 30000, "count": 1}):
            self.backend.add_fault(**fault)
        deadline = time.monotonic() + 90
        while self.backend.faults() and time.monotonic() < deadline:
            self.switch_for(self.SWITCH_EVERY_S)
        self.assertEqual(self.backend.faults(), [], "the push faults were not all used up")
        self.switch_for(6)

        # The auth server cannot be reached for longer than a token lives.
        outage_from = harness.now_ms()
        self.backend.add_fault(path_prefix=REFRESH_PATH, drop=True, count=100000)
        self.switch_for(TOKEN_LIFETIME_S + 15)
        self.backend.clear_faults()
        outage_to = harness.now_ms()
        refreshes = self.backend.requests(REFRESH_PATH)
        last_token_at = max(r["at_ms"] for r in refreshes if r["at_ms"] < outage_from and r["status"] == 200)
        self.assertLess(last_token_at + TOKEN_LIFETIME_S * 1000, outage_to, "no token expired in the outage")
        self.assertTrue([r for r in refreshes if outage_from <= r["at_ms"] < outage_to], "no refresh was tried")
        wait_for(lambda: [r for r in self.pushes(outage_to) if r["status"] == 204], 60, step=0.5,
                 what="an accepted push after the auth server came back")
        self.switch_for(6)

        # Killed during a push outage: what the journal holds survives.
        self.backend.add_fault(path_prefix=PUSH_PATH, status=503, count=100000)
        self.switch_for(12)
        killed_at = harness.now_ms()
        os.killpg(app.proc.pid, signal.SIGKILL)
        app.proc.wait(10)
        self.backend.clear_faults()
        restarted_at = harness.now_ms()
        app = self.start(env=env)
        first_poll = wait_for(lambda: [r for r in self.backend.requests(POLL_PATH) if r["at_ms"] > restarted_at],
                              30, step=0.1, what="a poll after the restart")[0]["at_ms"]
        # The restart lasts from the kill until the new recorder's first
        # sample, which follows that poll within a second. Before the kill,
        # the journal lags the sampler (see RESTART_SLACK_MS).
        restart_ms = first_poll - killed_at + RESTART_SLACK_MS
        # The new recorder runs once its segments reach past that poll.
        wait_for(lambda: max(end for _, end, _ in self.session_segments(session["id"])) > first_poll + 2000,
                 30, step=0.5, what="the restarted program's first recorded seconds")
        self.switch_for(4)

        # The program's wall clock steps ten minutes back.
        self.set_wall_offset(AHEAD_S - STEP_BACK_S)
        self.switch_for(15)
        self.assertTrue([line for line in app.err.lines if "wall clock went back" in line],
                        "the program did not see its wall clock step back")
        # And an hour forward.
        self.set_wall_offset(AHEAD_S - STEP_BACK_S + STEP_FORWARD_S)
        self.switch_for(15)
        self.assertTrue([line for line in app.err.lines if "wall clock went forward" in line],
                        "the program did not see its wall clock step forward")

        # The session ends while pushes fail.
        self.backend.add_fault(path_prefix=PUSH_PATH, status=503, count=6)
        self.switch_for(16)
        self.backend.end_session(session["id"])
        ended_at = harness.now_ms()
        wait_for(lambda: not self.backend.faults(), 120, step=1, what="the failing pushes to be used up")
        # The stopped recorder's last seconds arrive with the next retry of its back-off.
        wait_for(lambda: max(end for _, end, _ in self.session_segments(session["id"])) > ended_at - 6000,
                 90, step=1, what="the session's last seconds to be stored")
        self.wait_pushes_stop(quiet_s=6, timeout=60)
        after_end = [r["status"] for r in self.pushes(ended_at)]
        self.assertIn(503, after_end)
        self.assertEqual(after_end[-1], 204, after_end)

        # Still linked, never signed out: the same device polls, no code was asked for.
        self.assertTrue(app.alive())
        self.assertEqual([d["id"] for d in self.backend.devices()], [device])
        self.assertIsNone(self.backend.device(device)["revoked_at"])
        self.assertEqual([r for r in self.backend.requests(PAIR_PATH) if r["at_ms"] > linked_at], [])
        self.assertEqual(self.backend.requests(LOGOUT_PATH), [])
        polls = [r for r in self.backend.requests(POLL_PATH) if r["at_ms"] > ended_at]
        self.assertTrue(polls and polls[-1]["status"] == 200, polls[-3:])

        # Every second of the session is stored once; the only hole is the restart.
        stored = self.assert_contiguous(self.session_segments(session["id"]), max_gap_ms=restart_ms)
        holes = [(a[1], b[0]) for a, b in zip(stored, stored[1:]) if b[0] - a[1] > 2500]
        self.assertLessEqual(len(holes), 1, holes)
        for before, after in holes:  # the restart: the killed program's journal reached its last seconds
            self.assertGreater(before, killed_at - RESTART_SLACK_MS, (before - killed_at, after - killed_at))
            self.assertGreater(after, killed_at, (before - killed_at, after - killed_at))
        self.assertLess(stored[0][0] - harness.parse_iso_ms(session["started_at"]), 6000, stored[:2])
        self.assertGreater(stored[-1][1], ended_at - 6000, stored[-2:])
        self.assertLess(stored[-1][1], ended_at + 6000, stored[-2:])
        gaps = [b[0] - a[1] for a, b in zip(stored, stored[1:])]
        sys.stderr.write("soak: %d segments over %d s, largest hole %d ms (the restart may leave %d ms)\n" % (
            len(stored), (stored[-1][1] - stored[0][0]) // 1000, max(gaps), restart_ms))


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""Right times whatever the program's wall clock does (libfaketime: only the
program's wall clock is faked; its monotonic and boot clocks and the
backend's clock stay the machine's):
  - set forward an hour in the middle of a session;
  - two hours ahead of the server from the start (it pairs, keeps its token
    without a refresh storm, records), then corrected as NTP would;
  - the backend unreachable across the session's end.
Each time the stored segments lie within the session, without overlaps and
without holes, and nothing lies past its end."""

import sys

import harness
from harness import PAIR_PATH, POLL_PATH, REFRESH_PATH, wait_for

HOLE_MS = 2500  # a sample a second; one may be lost at a clock step


class Clocks(harness.Scenario):
    def assert_within_the_session(self, session, ended_at, slack_ms=1000, max_gap_ms=HOLE_MS):
        """Stored, contiguous, from the session's start to its end (`ended_at`,
        or its ends_at if earlier) and never past it by more than `slack_ms`."""
        session_id = session["id"]
        started = harness.parse_iso_ms(session["started_at"])
        ends = min(harness.parse_iso_ms(session["ends_at"]), ended_at)
        stored = self.assert_contiguous(self.session_segments(session_id), max_gap_ms=max_gap_ms)
        self.assertTrue(stored, "nothing was stored")
        self.assertGreaterEqual(stored[0][0], started - 1000, stored[:2])
        self.assertLess(stored[0][0], started + 7000, stored[:2])
        self.assertLessEqual(stored[-1][1], ends + slack_ms, "past the end by %d ms" % (stored[-1][1] - ends))
        holes = [b[0] - a[1] for a, b in zip(stored, stored[1:])] or [0]
        sys.stderr.write("clocks: %d segments from %+d ms after the start to %+d ms after the end, "
                         "largest hole %d ms\n" % (len(stored), stored[0][0] - started, stored[-1][1] - ends,
                                                    max(holes)))
        return stored

    def test_a_wall_clock_set_forward_mid_session(self):
        env = self.faked_wall_env(0)
        app = self.start(env=env)
        self.link()
        self.open_front_apps()
        session = self.backend.start_session(self.email, "code", minutes=10)
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        self.switch_for(12)
        self.set_wall_offset(3600)
        self.switch_for(24)
        self.assertTrue([line for line in app.err.lines if "wall clock went forward" in line],
                        "the program did not see its wall clock step forward")
        self.backend.end_session(session["id"])
        ended_at = harness.now_ms()
        self.wait_pushes_stop(quiet_s=7, timeout=60)
        stored = self.assert_within_the_session(session, ended_at, slack_ms=6000)
        self.assertGreater(stored[-1][1], ended_at - 7000, stored[-2:])

    def test_a_computer_two_hours_ahead_pairs_keeps_its_token_and_is_corrected(self):
        env = self.faked_wall_env(7200)
        app = self.start(env=env)
        linked_from = harness.now_ms()
        self.link()
        # One code was enough: it did not look expired at once.
        self.assertLessEqual(len([r for r in self.backend.requests(PAIR_PATH) if r["at_ms"] <= linked_from + 1]),
                             2, "codes asked for before the link")
        self.open_front_apps()
        session = self.backend.start_session(self.email, "code", minutes=10)
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        recording_from = harness.now_ms()
        self.switch_for(15)
        # The token the server gave lasts an hour: no refresh is due.
        refreshes = [r for r in self.backend.requests(REFRESH_PATH) if r["at_ms"] >= linked_from]
        self.assertLessEqual(len(refreshes), 1, refreshes)
        # And while the auth server fails, the polls and pushes go on with it.
        self.backend.add_fault(path_prefix=REFRESH_PATH, status=503, count=100000)
        fault_from = harness.now_ms()
        self.switch_for(15)
        self.backend.clear_faults()
        polled = [r["status"] for r in self.backend.requests(POLL_PATH) if r["at_ms"] >= fault_from]
        pushed = [r["status"] for r in self.pushes(fault_from)]
        self.assertGreaterEqual(polled.count(200), 2, polled)
        self.assertGreaterEqual(pushed.count(204), 2, pushed)

        # NTP puts the clock right: the timeline follows.
        self.set_wall_offset(0)
        self.switch_for(18)
        self.backend.end_session(session["id"])
        ended_at = harness.now_ms()
        self.wait_pushes_stop(quiet_s=7, timeout=60)
        stored = self.assert_within_the_session(session, ended_at, slack_ms=6000)
        self.assertLess(stored[0][0], recording_from, stored[:2])
        self.assertGreater(stored[-1][1], ended_at - 7000, stored[-2:])
        self.assertTrue(app.alive())
        self.assertEqual(self.backend.requests("/auth/v1/logout"), [])

    def test_an_outage_across_the_sessions_end_records_nothing_past_it(self):
        self.start()
        self.link()
        self.open_front_apps()
        session = self.backend.start_session(self.email, "code", minutes=0.75)
        ends_at = harness.parse_iso_ms(session["ends_at"])
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        self.switch_for(15)
        self.backend.add_fault(path_prefix="/rest/", drop=True, count=100000)
        while harness.now_ms() < ends_at + 40000:
            self.switch_for(self.SWITCH_EVERY_S)
        self.backend.clear_faults()
        self.wait_pushes_stop(quiet_s=12, timeout=90)
        stored = self.assert_within_the_session(session, ends_at)
        self.assertGreater(stored[-1][1], ends_at - 6000, stored[-2:])


if __name__ == "__main__":
    harness.main()

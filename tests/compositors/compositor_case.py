"""What the compositor suites share: options, isolation, a fresh folder and
process list per test, and samples cut by time."""
import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import Processes, isolate, run_suite  # noqa: E402
from wayland_desktop import Sampler, now_ms  # noqa: E402

OPTIONS = argparse.Namespace(kelvora_dev=None, user_activity=None)
NOTES = "org.example.Notes"  # a GTK application with a desktop file of its own
NOTES_DESKTOP_FILE = "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n"


def samples_between(samples, start_ms, end_ms):
    return [s for s in samples if start_ms <= s["ts"] < end_ms]


class CompositorCase(unittest.TestCase):
    """A fresh folder and process list per test; `start_session` makes the
    compositor's session, installs the Notes desktop file and kelvora-dev."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvora-compositor-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.processes = Processes()
        self.addCleanup(self.processes.stop_all)

    def start_session(self, kind):
        session = kind(self.processes, self.folder)
        session.write_file(".local/share/applications/%s.desktop" % NOTES, NOTES_DESKTOP_FILE)
        self.program = session.copy_program(OPTIONS.kelvora_dev)
        return session

    def sample_through_switches(self, session, switch, targets, settle=1.5, dwell=2.5,
                                margin_ms=100):
        """Samples while `switch(target)` (which answers its time in ms) brings
        each of `targets` to the front in turn. The sampler, its samples, and
        the samples of each span: before the first switch, then from
        `margin_ms` after each switch to just before the next."""
        sampler = Sampler(session, self.program, settle + dwell * len(targets) + 0.5)
        time.sleep(settle)
        marks = []
        for target in targets:
            marks.append(switch(target))
            time.sleep(dwell)
        samples = sampler.samples()
        ends = marks + [now_ms() + 100]
        spans = [samples_between(samples, 0, ends[0] - 100)]
        spans += [samples_between(samples, mark + margin_ms, end - 100)
                  for mark, end in zip(marks, ends[1:])]
        self.assertTrue(spans[0] and all(len(span) >= 2 for span in spans[1:]), samples)
        return sampler, samples, spans, marks

    def assert_idle_grows_then_drops_after_a_key(self, session):
        """Idle grows while nothing happens and drops within about a second
        of a key sent with `session.key` (the notification's resolution)."""
        sampler = Sampler(session, self.program, 6.5)
        time.sleep(4.2)
        pressed = session.key("Shift_L")
        time.sleep(2)
        samples = sampler.samples()
        before = samples_between(samples, 0, pressed)
        after = samples_between(samples, pressed + 100, now_ms())
        self.assertTrue(len(before) >= 4 and after, samples)
        idle_before = [s["idleSec"] for s in before]
        self.assertEqual(idle_before, sorted(idle_before), samples)
        self.assertGreaterEqual(idle_before[-1], 2.5, samples)
        self.assertLess(after[0]["idleSec"], 1.5, samples)
        self.assertLess(after[0]["idleSec"], idle_before[-1], samples)

    def assert_names(self, samples, expected):
        for sample in samples:
            self.assertEqual((sample["appId"], sample["appName"]), expected, samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora-dev", required=True)
    parser.add_argument("--user-activity", help="kelvora-user-activity (tests on KWin)")
    options, rest = parser.parse_known_args()
    OPTIONS.kelvora_dev = options.kelvora_dev
    OPTIONS.user_activity = options.user_activity
    isolate()
    run_suite([sys.argv[0]] + rest)

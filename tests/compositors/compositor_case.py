"""What the compositor suites share: options, isolation, a fresh folder and
process list per test, and samples cut by time."""
import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import Processes, isolate  # noqa: E402

OPTIONS = argparse.Namespace(kelvora_dev=None)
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

    def assert_names(self, samples, expected):
        for sample in samples:
            self.assertEqual((sample["appId"], sample["appName"]), expected, samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora-dev", required=True)
    options, rest = parser.parse_known_args()
    OPTIONS.kelvora_dev = options.kelvora_dev
    isolate()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)

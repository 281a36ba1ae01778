#!/usr/bin/python3
"""scripts/run, the development run, on a private desktop: it keeps its
config and state in a folder of its own and never writes into the user's
home, and Ctrl-C ends everything it started.

Run: dev_run_test.py --build BUILD-DIR [unittest names]
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop  # noqa: E402
from desktop import BACKEND_PORT, LineReader, Processes, isolate, wait_for  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BACKEND = "http://127.0.0.1:%d" % BACKEND_PORT
BUILD = None


def backend(method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(BACKEND + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        text = answer.read().decode()
    return json.loads(text) if text else None


def backend_answers():
    try:
        backend("GET", "/dev/v1/health")
        return True
    except OSError:
        return False


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(p, f), folder)
                  for p, _, names in os.walk(folder) for f in names)


class DevRun(unittest.TestCase):
    def test_keeps_to_its_own_folder_and_ends_on_ctrl_c(self):
        folder = tempfile.mkdtemp(prefix="kelvora-dev-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        processes = Processes()
        self.addCleanup(processes.stop_all)
        d = desktop.Desktop(processes, folder, os.path.join(folder, "shots"), watcher=False)
        run_folder = os.path.join(folder, "dev")
        env = dict(d.env, KELVORA_RUN_BUILD=BUILD, KELVORA_RUN_FOLDER=run_folder)
        home_before = files_below(d.home)
        run = processes.spawn([os.path.join(SOURCE, "scripts", "run")], env=env, cwd=SOURCE,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = LineReader(run.stdout)
        _, told = out.wait_line(r"^Development run: .* in (.*)$", timeout=120)
        self.assertEqual(told.group(1), run_folder)
        out.wait_line(r"^Phone simulator: ", timeout=60)
        window = d.main_window(timeout=30)

        # Linked from the phone: the login entry goes into the run's own config.
        code = wait_for(lambda: [c["code"] for c in backend("GET", "/dev/v1/pairing")], 20,
                        what="a pairing code request")[-1]
        backend("POST", "/dev/v1/approve", {"code": code, "email": "ada@kelvora.test",
                                            "username": "ada"})
        entry = os.path.join(run_folder, "config", "autostart", "Kelvora.desktop")
        wait_for(lambda: os.path.exists(entry), 20, what="the login entry in the run's folder")
        with open(entry) as f:
            self.assertIn("Exec=%s --hidden" % os.path.realpath(
                os.path.join(BUILD, "src", "shell", "kelvora")), f.read())
        self.assertTrue(os.path.exists(os.path.join(run_folder, "state", "devbackend.sqlite")))
        self.assertTrue(os.path.isdir(os.path.join(run_folder, "state", "kelvora")))
        self.assertEqual(files_below(d.home), home_before)

        # Ctrl-C reaches the terminal's foreground group: the run and all it started end.
        os.killpg(run.pid, signal.SIGINT)
        self.assertIsNotNone(run.wait(20))
        wait_for(lambda: not backend_answers(), 10, what="the backend stopped")
        wait_for(lambda: window not in d.visible_windows(), 10, what="the window gone")
        self.assertEqual(files_below(d.home), home_before)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build)
    isolate()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

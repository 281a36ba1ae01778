"""Shared harness of the end-to-end scenarios.

Every scenario runs the real programs side by side and drives them only from
outside:
  - a private desktop (tests/support/desktop.py): Xvfb display, session bus
    with a stand-in tray watcher, and a private home with its own XDG
    folders, so no autostart entry or stored sign-in touches the real user's;
  - kelvora-devbackend, which plays the account backend and the phone
    (its /dev/v1 endpoints approve codes, start and end sessions, inject
    faults and list what arrived);
  - the kelvora program itself; where a scenario reads the screen's texts it
    runs kelvora-probe, the same program with a test hook that evaluates
    script in the page (read-only queries), and clicks with real X input.

The program's backend address is compiled in (127.0.0.1:54321). So that
scenarios can run in parallel, each one runs in namespaces of its own
(desktop.isolate) where that port, the display numbers and /tmp are private
to it.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop  # noqa: E402
from desktop import (BACKEND_PORT, PYTHON, LineReader, Processes, isolate,  # noqa: E402,F401
                     wait_for)

SOURCE_ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BACKEND_URL = "http://127.0.0.1:%d" % BACKEND_PORT
PUSH_PATH = "/rest/v1/rpc/push_desktop_segments"
POLL_PATH = "/rest/v1/rpc/desktop_poll"
PAIR_PATH = "/functions/v1/pair_device"
REFRESH_PATH = "/auth/v1/token"
QR_PREFIX = "kelvora://settings/computer?code="
FAKETIME_LIBS = "/usr/lib/*/faketime/libfaketimeMT.so.1"  # Debian's libfaketime, any architecture

# Filled in by main() from the command line.
PATHS = argparse.Namespace(kelvora=None, probe=None, devbackend=None, out=None)


# -- times ---------------------------------------------------------------------

def parse_iso_ms(text):
    """Epoch milliseconds of a "YYYY-MM-DDTHH:MM:SS.mmmZ" text."""
    m = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})Z", text)
    if not m:
        raise AssertionError("not an ISO time: %r" % text)
    y, mo, d, h, mi, s, ms = (int(g) for g in m.groups())
    import calendar
    return calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0)) * 1000 + ms


def now_ms():
    return int(time.time() * 1000)


# -- the backend and the phone -------------------------------------------------

class HttpError(Exception):
    def __init__(self, status, body):
        super().__init__("HTTP %d: %s" % (status, body))
        self.status = status
        self.body = body


class DevBackend:
    """kelvora-devbackend on the program's backend port, with its /dev/v1
    endpoints as the phone and the test see them."""

    def __init__(self, processes, folder, token_lifetime=None):
        self.db = os.path.join(folder, "backend.sqlite")
        argv = [PATHS.devbackend, "--port", str(BACKEND_PORT), "--db", self.db]
        if token_lifetime:
            argv += ["--token-lifetime", str(token_lifetime)]
        self.proc = processes.spawn(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = LineReader(self.proc.stdout)
        self.err = LineReader(self.proc.stderr)
        try:
            self.out.wait_line(r"listening on", timeout=10)
        except AssertionError:
            raise AssertionError("kelvora-devbackend did not start: %r" % self.err.lines)

    def call(self, method, path, body=None, timeout=10):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(BACKEND_URL + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                text = answer.read().decode()
        except urllib.error.HTTPError as e:
            raise HttpError(e.code, e.read().decode("utf-8", "replace"))
        return json.loads(text) if text else None

    # The phone's side.
    def pending_codes(self):
        return self.call("GET", "/dev/v1/pairing")

    def approve(self, code, email, username=None):
        return self.call("POST", "/dev/v1/approve",
                         {"code": code, "email": email, "username": username})

    def start_session(self, email, profile="code", minutes=25):
        return self.call("POST", "/dev/v1/sessions",
                         {"email": email, "profile": profile, "minutes": minutes})

    def end_session(self, session_id):
        return self.call("POST", "/dev/v1/sessions/%s/end" % session_id)

    def sign_out_account(self, email):
        return self.call("POST", "/dev/v1/accounts/signout", {"email": email})

    def revoke_device(self, device_id):
        return self.call("POST", "/dev/v1/devices/%s/revoke" % device_id)

    # What the test looks at.
    def segments(self, session_id):
        return self.call("GET", "/dev/v1/sessions/%s/segments" % session_id)

    def devices(self):
        return self.call("GET", "/dev/v1/devices")

    def device(self, device_id):
        return next((d for d in self.devices() if d["id"] == device_id), None)

    def requests(self, path_prefix=""):
        """The logged calls of the program below `path_prefix`, oldest first."""
        query = "?path_prefix=" + urllib.request.quote(path_prefix) if path_prefix else ""
        return self.call("GET", "/dev/v1/requests" + query)["requests"]

    def add_fault(self, **fault):
        return self.call("POST", "/dev/v1/faults", fault)

    def faults(self):
        return self.call("GET", "/dev/v1/faults")

    def clear_faults(self):
        self.call("DELETE", "/dev/v1/faults")


# -- the desktop ---------------------------------------------------------------

class Desktop(desktop.Desktop):
    """The scenarios' desktop: XDG folders where a user's are, a UTF-8
    locale, and what a scenario reads off the screen."""

    xdg_folders = {
        "XDG_CONFIG_HOME": ".config",
        "XDG_DATA_HOME": os.path.join(".local", "share"),
        "XDG_CACHE_HOME": ".cache",
        "XDG_STATE_HOME": os.path.join(".local", "state"),
    }
    session_env = {"LANG": "C.UTF-8"}

    def read_qr(self, window, name="qr.png"):
        """The text of the QR symbol on a screenshot of `window`, or None."""
        try:
            shot = self.screenshot(name, window)
        except subprocess.CalledProcessError:
            return None  # the window went away meanwhile
        found = subprocess.run(["zbarimg", "-q", "--raw", shot], capture_output=True, text=True,
                               timeout=20)
        lines = found.stdout.split()
        return lines[0] if found.returncode == 0 and lines else None

    def pairing_code_on_screen(self, window, name="qr.png"):
        """The code that the QR on screen names (no dash), or None."""
        text = self.read_qr(window, name)
        if text and text.startswith(QR_PREFIX):
            return text[len(QR_PREFIX):]
        return None

    def front_app(self, instance, klass, title=None):
        """A window of another application, made the active window."""
        return FrontWindow(self, instance, klass, title)


class FrontWindow:
    """Another application's window in front (tests/e2e/x_window.py)."""

    def __init__(self, desktop, instance, klass, title=None):
        argv = [PYTHON, os.path.join(HERE, "x_window.py"), instance, klass] + ([title] if title else [])
        self.proc = desktop.processes.spawn(argv, env=desktop.env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE)
        self.out = LineReader(self.proc.stdout)
        _, m = self.out.wait_line(r"^0x[0-9a-f]+$", timeout=10)
        self.id = int(m.group(0), 16)

    def activate(self):
        start = self.out.count()
        self.proc.stdin.write(b"activate\n")
        self.proc.stdin.flush()
        self.out.wait_line("^active$", start, timeout=10)


# -- the program ---------------------------------------------------------------

class Kelvora(desktop.Program):
    """One running kelvora (or kelvora-probe) process."""

    def __init__(self, desktop, args=(), probe=False, env=None):
        binary = PATHS.probe if probe else PATHS.kelvora
        if not binary:
            raise unittest.SkipTest("kelvora-probe is not built")
        super().__init__(desktop, [binary] + list(args), env)
        self.probe = probe

    # -- reading the page (kelvora-probe only) ----------------------------------------
    def js(self, body, timeout=20.0):
        """The JSON result of `body`, run as an async function in the page."""
        assert self.probe, "reading the page needs kelvora-probe"
        kind, text = self.js_outcome(body, timeout)
        if kind == "error":
            return None  # no view (window hidden) or the page is between drawings
        return self.parse_result(text)

    def screen_text(self):
        """The page's visible text ("" while no view exists)."""
        return self.js("return document.body ? document.body.innerText : ''") or ""

    def wait_text(self, text, timeout=20.0):
        return wait_for(lambda: text in self.screen_text(), timeout, step=0.25,
                        what="%r on screen" % text)

    def element_text(self, selector):
        """The text of the first element that matches, or None."""
        return self.js("const e = document.querySelector(%s); return e && e.textContent.trim()"
                       % json.dumps(selector))

    def wait_element_text(self, selector, text, timeout=20.0):
        return wait_for(lambda: self.element_text(selector) == text, timeout, step=0.25,
                        what="%s showing %r" % (selector, text))

    def click(self, selector, text=None):
        """A real mouse click on the centre of the first element that matches."""
        rect = self.js("""
            const all = [...document.querySelectorAll(%s)];
            const el = all.find((e) => %s === null || e.textContent.trim() === %s);
            if (!el) return null;
            const r = el.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""" % (
            json.dumps(selector), json.dumps(text), json.dumps(text)))
        assert rect, "no element %s %r on screen" % (selector, text)
        window = self.desktop.main_window()
        left, top = self.desktop.window_origin(window)
        self.desktop.click_at(left + rect[0], top + rect[1])


# -- the scenario base ---------------------------------------------------------

class Scenario(unittest.TestCase):
    """A fresh backend and desktop per test; everything stops afterwards."""

    token_lifetime = None  # seconds; None keeps the backend's default
    email = "ada@kelvora.test"
    username = "ada"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvora-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.processes = Processes()
        self.addCleanup(self.processes.stop_all)
        self.backend = DevBackend(self.processes, self.folder, self.token_lifetime)
        self.desktop = self.make_desktop(os.path.join(PATHS.out, self._testMethodName))
        self.apps = []
        self.addCleanup(self._tell_how_the_programs_ended)

    def make_desktop(self, out):
        return Desktop(self.processes, self.folder, out)

    def _tell_how_the_programs_ended(self):
        # Runs before the processes are stopped: the last words of each
        # program, so that a failed scenario shows what the program said.
        for n, app in enumerate(self.apps, 1):
            state = "running" if app.alive() else "ended with %s" % app.proc.returncode
            sys.stderr.write("program %d (%s), last lines on stderr:\n" % (n, state))
            for line in app.err.lines[-12:]:
                sys.stderr.write("  | %s\n" % line)
        if self.apps:
            log = os.path.join(self.desktop.runtime, "xvfb.log")
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    sys.stderr.write("Xvfb %s said:\n%s\n" % (self.desktop.display, f.read()[-1500:]))

    def faked_wall_env(self, offset_s=0):
        """The desktop's environment with the program's wall clock read from
        a file through libfaketime (set_wall_offset changes it while the
        program runs); the monotonic and boot clocks stay the machine's, as
        does the backend's clock."""
        found = glob.glob(FAKETIME_LIBS)
        if not found:
            raise AssertionError("libfaketime is missing (scripts/setup --test installs faketime)")
        self.offset_file = os.path.join(self.folder, "faketime-offset")
        self.set_wall_offset(offset_s)
        env = dict(self.desktop.env)
        env.update({"LD_PRELOAD": found[0], "FAKETIME_TIMESTAMP_FILE": self.offset_file,
                    "FAKETIME_CACHE_DURATION": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        return env

    def set_wall_offset(self, seconds):
        # Replaced whole, so that the program never reads a half-written file.
        with open(self.offset_file + ".new", "w") as f:
            f.write("%+d\n" % seconds)
        os.replace(self.offset_file + ".new", self.offset_file)

    SWITCH_EVERY_S = 3  # how often switch_for brings the other application to the front

    def open_front_apps(self):
        """Two applications for switch_for: one working, one distracting."""
        self.apps_in_front = [self.desktop.front_app("code", "Code"),
                              self.desktop.front_app("discord", "discord")]
        self.turn = 0

    def switch_for(self, seconds):
        """The user switches between the two applications meanwhile."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.apps_in_front[self.turn % 2].activate()
            self.turn += 1
            time.sleep(self.SWITCH_EVERY_S)

    def start(self, args=(), probe=False, env=None):
        """The program on this desktop; `env` (optional) replaces its environment."""
        app = Kelvora(self.desktop, args, probe, env)
        self.apps.append(app)
        return app

    @property
    def autostart_entry(self):
        return os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "autostart", "Kelvora.desktop")

    def code_on_screen(self, name="pairing.png", other_than=None, timeout=30.0):
        """The pairing code read off the window's QR symbol."""
        window = self.desktop.main_window()
        return wait_for(lambda: (lambda c: c if c and c != other_than else None)(
            self.desktop.pairing_code_on_screen(window, name)), timeout, step=0.5,
            what="a pairing QR code on screen")

    def approve_and_wait_linked(self, code, username=None):
        """The phone approves `code`; returns the device id once it polls."""
        try:
            approved = self.backend.approve(code, self.email, username or self.username)
        except HttpError as e:
            raise AssertionError("the phone could not approve %r read off the screen (%s); "
                                 "codes the backend issued: %r; codes in the page: %r" % (
                                     code, e, self.backend.pending_codes(),
                                     [a.element_text("div.code") for a in self.apps if a.probe]))
        device = approved["device_id"]
        wait_for(lambda: (self.backend.device(device) or {}).get("last_poll_at"), 20,
                 step=0.25, what="the linked computer's first session poll")
        return device

    def link(self, app_hidden=False):
        """Pairs the computer as a person would: the code off the screen, or
        (while the window is hidden) the one the phone lists as pending."""
        if app_hidden:
            code = wait_for(lambda: [c["code"] for c in self.backend.pending_codes()], 20,
                            what="a pairing code request")[-1]
        else:
            code = self.code_on_screen()
        return self.approve_and_wait_linked(code)

    def pushes(self, since_ms=0):
        return [r for r in self.backend.requests(PUSH_PATH) if r["at_ms"] >= since_ms]

    def first_push(self, session):
        """The segments of the first push of `session`, which must come within
        a poll interval (5 s) of its start and begin with a state."""
        wait_for(lambda: self.pushes(), 15, step=0.25, what="the first push")
        first = self.session_segments(session["id"])
        self.assertTrue(first, "the first push stored nothing")
        self.assertLess(first[0][0] - parse_iso_ms(session["started_at"]), 5000 + 1000, first)
        return first

    def session_segments(self, session_id):
        return [(parse_iso_ms(s["start_at"]), parse_iso_ms(s["end_at"]), s["state"])
                for s in self.backend.segments(session_id)]

    def wait_pushes_stop(self, quiet_s=8.0, timeout=30.0):
        """Waits until no push arrived for `quiet_s`; the time of the last push."""
        deadline = time.monotonic() + timeout
        while True:
            pushes = self.pushes()
            last = pushes[-1]["at_ms"] if pushes else 0
            if now_ms() - last >= quiet_s * 1000:
                return last
            if time.monotonic() > deadline:
                raise AssertionError("pushes did not stop: %r" % pushes[-5:])
            time.sleep(0.5)

    def assert_contiguous(self, segments, max_gap_ms=0):
        """Sorted by start, no two overlap and none leaves a hole above `max_gap_ms`."""
        ordered = sorted(segments)
        for (s1, e1, st1), (s2, e2, st2) in zip(ordered, ordered[1:]):
            self.assertLessEqual(s1, e1)
            self.assertGreaterEqual(s2, e1, "overlap: %r then %r" % ((s1, e1, st1), (s2, e2, st2)))
            self.assertLessEqual(s2 - e1, max_gap_ms,
                                 "hole: %r then %r" % ((s1, e1, st1), (s2, e2, st2)))
        return ordered


# -- running -------------------------------------------------------------------

def main():
    """Entry of a scenario file: options, isolation, then its unittest cases."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--probe", default="")
    parser.add_argument("--devbackend", required=True)
    parser.add_argument("--out", required=True)
    options, rest = parser.parse_known_args()
    isolate()
    PATHS.kelvora, PATHS.probe = options.kelvora, options.probe or None
    PATHS.devbackend, PATHS.out = options.devbackend, options.out
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)

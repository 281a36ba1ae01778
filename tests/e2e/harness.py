"""Shared harness of the end-to-end scenarios.

Every scenario runs the real programs side by side and drives them only from
outside:
  - a private Xvfb display, a private session bus with a stand-in tray
    watcher (tests/gui/sni_watcher.py), and a private home with its own XDG
    folders, so no autostart entry or stored sign-in touches the real user's;
  - kelvora-devbackend, which plays the account backend and the phone
    (its /dev/v1 endpoints approve codes, start and end sessions, inject
    faults and list what arrived);
  - the kelvora program itself; where a scenario reads the screen's texts it
    runs kelvora-probe, the same program with a test hook that evaluates
    script in the page (read-only queries), and clicks with real X input.

The program's backend address is compiled in (127.0.0.1:54321). So that
scenarios can run in parallel, each one re-executes itself in a network
namespace of its own (unshare -n) with only a loopback interface, where that
port is private to it, and in a mount namespace with a /tmp of its own. Where no namespace can be made, runs fall back to taking turns under
a lock file.
"""
import argparse
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
GUI_TESTS = os.path.join(HERE, "..", "gui")
SOURCE_ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BACKEND_PORT = 54321  # the program's compiled-in backend address
BACKEND_URL = "http://127.0.0.1:%d" % BACKEND_PORT
PUSH_PATH = "/rest/v1/rpc/push_desktop_segments"
POLL_PATH = "/rest/v1/rpc/desktop_poll"
PAIR_PATH = "/functions/v1/pair_device"
REFRESH_PATH = "/auth/v1/token"
QR_PREFIX = "kelvora://settings/computer?code="
PYTHON = "/usr/bin/python3"  # the one with python3-gi

# Filled in by main() from the command line.
PATHS = argparse.Namespace(kelvora=None, probe=None, devbackend=None, out=None)


# -- waiting -------------------------------------------------------------------

def wait_for(predicate, timeout=15.0, step=0.1, what="condition"):
    """The first true value of predicate(), polled until `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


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


class LineReader:
    """Collects a pipe's lines on a thread so that a test can wait for one."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._run, args=(stream,), daemon=True).start()

    def _run(self, stream):
        try:
            for raw in iter(stream.readline, b""):
                with self.cond:
                    self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                    self.cond.notify_all()
        except (ValueError, OSError):
            pass  # the pipe was closed when its process was stopped

    def count(self):
        with self.cond:
            return len(self.lines)

    def wait_line(self, pattern, start=0, timeout=20.0):
        """(index, match) of the first line from `start` on that matches."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(start, len(self.lines)):
                    m = regex.search(self.lines[i])
                    if m:
                        return i, m
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line matching %r in %r" % (pattern, self.lines[-20:]))
                self.cond.wait(left)


# -- processes -----------------------------------------------------------------

_LIVE = []  # every Processes in use, for the stop signal handler


class Processes:
    """Every process a scenario starts, each in a process group of its own,
    so that stopping one also stops its children (the web processes)."""

    def __init__(self):
        self.procs = []
        _LIVE.append(self)

    def spawn(self, argv, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    @staticmethod
    def stop(proc, timeout=10):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        # Children that outlived their leader still carry its group.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        for pipe in (proc.stdin, proc.stdout, proc.stderr):
            if pipe:
                try:
                    pipe.close()
                except OSError:
                    pass

    def stop_all(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        self.procs.clear()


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

class Desktop:
    """A private display, session bus, tray watcher and home."""

    def __init__(self, processes, folder, out):
        self.processes = processes
        self.out = out  # screenshots
        self.home = os.path.join(folder, "home")
        self.runtime = os.path.join(folder, "run")
        for path in (self.home, self.runtime):
            os.makedirs(path, mode=0o700)
        self.display = self._start_xvfb()
        self.bus = self._start_bus()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        }
        watcher = processes.spawn([PYTHON, os.path.join(GUI_TESTS, "sni_watcher.py")],
                                  env=self.env, stdout=subprocess.PIPE)
        self.watcher = LineReader(watcher.stdout)
        self.watcher.wait_line("^ready$", timeout=10)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        log_path = os.path.join(self.runtime, "xvfb.log")
        with open(log_path, "wb") as log:
            self.processes.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                  "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                                 stderr=log)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    with open(log_path, errors="replace") as log:
                        raise AssertionError("Xvfb did not start: " + log.read()[-2000:])
                number += chunk
        return ":" + number.decode().strip()

    def _start_bus(self):
        proc = self.processes.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1"], stdout=subprocess.PIPE)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("dbus-daemon did not start")
        return address

    # -- X11 from outside ----------------------------------------------------------
    def x(self, *argv, check=False):
        return subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                              check=check, timeout=20).stdout

    def visible_windows(self):
        return [int(w) for w in self.x("xdotool", "search", "--onlyvisible", "--name",
                                       "^Kelvora$").split()]

    def main_window(self, timeout=15.0):
        return wait_for(lambda: (self.visible_windows() or [None])[0], timeout,
                        what="the Kelvora window")

    def window_origin(self, window):
        info = self.x("xwininfo", "-id", str(window))
        return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)),
                int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)))

    def click_at(self, x, y):
        self.x("xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1", check=True)

    def close_window(self, window):
        """The close request a window manager sends (WM_DELETE_WINDOW)."""
        subprocess.run([PYTHON, os.path.join(GUI_TESTS, "wm_delete.py"), str(window)],
                       env=self.env, check=True, timeout=20)

    def screenshot(self, name, window=None):
        os.makedirs(self.out, exist_ok=True)
        path = os.path.join(self.out, name)
        subprocess.run(["import", "-window", str(window) if window else "root", path],
                       env=self.env, check=True, capture_output=True, timeout=20)
        return path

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

    def front_app(self, instance, klass):
        """A window of another application, made the active window."""
        return FrontWindow(self, instance, klass)

    # -- the tray over D-Bus ---------------------------------------------------------
    def tray_item(self, start=0, timeout=20):
        """(sender, object path) of the next item registered with the watcher."""
        _, m = self.watcher.wait_line(r"^registered (\S+) (\S+)$", start, timeout)
        return m.group(1), m.group(2)

    def _gdbus(self, sender, path, method, *args):
        return self.x("gdbus", "call", "--session", "--dest", sender, "--object-path", path,
                      "--method", method, "--", *args, check=True)

    def tray_menu_path(self, item):
        sender, path = item
        out = self._gdbus(sender, path, "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierItem", "Menu")
        return re.search(r"objectpath '([^']+)'", out).group(1)

    def tray_labels(self, item):
        """{label: id} of the tray menu's entries."""
        out = self._gdbus(item[0], self.tray_menu_path(item), "com.canonical.dbusmenu.GetLayout",
                          "0", "-1", "[]")
        return {label: int(i) for i, label in
                re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", out)}

    def click_tray(self, item, label):
        ids = self.tray_labels(item)
        assert label in ids, "no tray entry %r in %r" % (label, ids)
        self._gdbus(item[0], self.tray_menu_path(item), "com.canonical.dbusmenu.Event",
                    str(ids[label]), "clicked", "<0>", "0")


class FrontWindow:
    """Another application's window in front (tests/e2e/x_window.py)."""

    def __init__(self, desktop, instance, klass):
        self.proc = desktop.processes.spawn(
            [PYTHON, os.path.join(HERE, "x_window.py"), instance, klass], env=desktop.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.out = LineReader(self.proc.stdout)
        _, m = self.out.wait_line(r"^0x[0-9a-f]+$", timeout=10)
        self.id = int(m.group(0), 16)

    def activate(self):
        start = self.out.count()
        self.proc.stdin.write(b"activate\n")
        self.proc.stdin.flush()
        self.out.wait_line("^active$", start, timeout=10)


# -- the program ---------------------------------------------------------------

class Kelvora:
    """One running kelvora (or kelvora-probe) process."""

    def __init__(self, desktop, args=(), probe=False):
        self.desktop = desktop
        self.probe = probe
        binary = PATHS.probe if probe else PATHS.kelvora
        if not binary:
            raise unittest.SkipTest("kelvora-probe is not built")
        self.proc = desktop.processes.spawn([binary] + list(args), env=desktop.env,
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
        self.out = LineReader(self.proc.stdout)
        self.err = LineReader(self.proc.stderr)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=10):
        return self.proc.wait(timeout)

    def kill(self):
        Processes.stop(self.proc)

    # -- reading the page (kelvora-probe only) ----------------------------------------
    def js(self, body, timeout=20.0):
        """The JSON result of `body`, run as an async function in the page."""
        assert self.probe, "reading the page needs kelvora-probe"
        start = self.out.count()
        self.proc.stdin.write(body.replace("\n", " ").encode() + b"\n")
        self.proc.stdin.flush()
        _, m = self.out.wait_line(r"^(result|error) (.*)$", start, timeout)
        if m.group(1) == "error":
            return None  # no view (window hidden) or the page is between drawings
        return json.loads(m.group(2)) if m.group(2) != "undefined" else None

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
        self.desktop = Desktop(self.processes, self.folder,
                               os.path.join(PATHS.out, self._testMethodName))
        self.apps = []

    def start(self, args=(), probe=False):
        app = Kelvora(self.desktop, args, probe)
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

def _in_private_network():
    return os.environ.get("KELVORA_E2E_NETNS") == "1"


# Inside the new namespaces: loopback up, and a /tmp of our own. Every
# private display is ":0" there, and Xvfb's socket and lock files under /tmp
# must be neither another run's nor a real display's, which Xvfb would
# otherwise replace and, at its end, delete.
_PRIVATE_SETUP = ("ip link set lo up && mount -t tmpfs -o mode=1777 tmpfs /tmp && "
                  "mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix")


def _reexec_in_private_network():
    """Runs this script again inside new network and mount namespaces;
    returns its exit code, or None when they cannot be made."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    unshare = ["unshare", "--net", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    probe = subprocess.run(unshare + ["/bin/sh", "-c", _PRIVATE_SETUP], capture_output=True)
    if probe.returncode != 0:
        return None
    env = dict(os.environ, KELVORA_E2E_NETNS="1")
    script = _PRIVATE_SETUP + ' && exec "$@"'
    return subprocess.call(unshare + ["/bin/sh", "-c", script, "sh", sys.executable] + sys.argv,
                           env=env)


def _stop_everything_on(signum, _frame):
    sys.stderr.write("stopped by signal %d; stopping every process of this run\n" % signum)
    sys.stderr.flush()
    for processes in _LIVE:
        processes.stop_all()
    os._exit(128 + signum)


def _end_with_parent():
    """A test runner that gives up on us (ctest's timeout) ends this run too."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def isolate():
    """Makes the backend port private to this run: in a network namespace of
    its own when one can be made (this process then only waits for the copy
    that runs inside and exits with its code), else by taking turns under a
    lock file. Returns in the process that is to do the work."""
    signal.signal(signal.SIGTERM, _stop_everything_on)
    signal.signal(signal.SIGINT, _stop_everything_on)
    if _in_private_network():
        _end_with_parent()
        return
    # A session of our own: signals meant for the test runner's process
    # group do not reach this run's programs.
    try:
        os.setsid()
    except OSError:
        pass
    code = _reexec_in_private_network()
    if code is not None:
        sys.exit(code)
    lock = open(os.path.join(tempfile.gettempdir(), "kelvora-e2e-%d.lock" % BACKEND_PORT), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    _HELD.append(lock)


_HELD = []  # the lock file, held until the process ends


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

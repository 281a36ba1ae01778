"""A private desktop for tests that drive real programs from outside.

What the GUI, end-to-end and page suites share:
  - isolation: the run re-executes itself in network and mount namespaces of
    its own (unshare), with only a loopback interface and a /tmp of its own,
    so the backend port, display numbers and X11 socket files are private to
    it; where no namespace can be made, runs take turns under a lock file;
  - Xvfb started with -displayfd (its complaint shown when it fails), a
    session bus (dbus-daemon) and the stand-in StatusNotifierWatcher;
  - a Desktop with a private home and XDG folders, X11 from outside (xprop,
    xdotool, xwininfo, screenshots, the window manager's close) and the tray
    item's menu over D-Bus (com.canonical.dbusmenu);
  - Program: kelvora or kelvora-probe, its output read line by line and, for
    the probe, script evaluated in the page;
  - Processes: every process started, each in a process group of its own,
    and all of them stopped at the end or on a stop signal.
"""
import argparse
import fcntl
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # the one with python3-gi
BACKEND_PORT = 54321  # the program's compiled-in backend address
SCREEN = "1280x1024x24"


# -- waiting -------------------------------------------------------------------

def wait_for(predicate, timeout=15.0, step=0.05, what="condition"):
    """The first true value of predicate(), polled until `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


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
    """Every process a test starts, each in a process group of its own, so
    that stopping one also stops its children (the web processes)."""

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
        # A process reaped before this call may have had its number taken by
        # another run's new session leader since (numbers wrap quickly under
        # load), so its group is left alone: a signal could hit that other run.
        if proc.returncode is not None:
            Processes._close_pipes(proc)
            return
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        # Children that outlived their leader still carry its group; the
        # leader was reaped just now, so its number cannot have been reused.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        Processes._close_pipes(proc)

    @staticmethod
    def _close_pipes(proc):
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


# -- the display, the bus and the tray watcher ---------------------------------

def start_xvfb(processes, log_folder, screen=SCREEN):
    """A new Xvfb on a free display number; its name (":N")."""
    read_fd, write_fd = os.pipe()
    log_path = os.path.join(log_folder, "xvfb.log")
    with open(log_path, "wb") as log:
        # -noreset: a server that resets when its last client leaves refuses
        # connections meanwhile, which under load fails the next client.
        processes.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stderr=log)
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


def start_bus(processes, env=None):
    """A new session bus; its address. The services it starts (the
    accessibility bus, a keyring) get `env`, so that their sockets and files
    go into the run's own home and runtime folder."""
    proc = processes.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=1"], stdout=subprocess.PIPE, env=env)
    address = proc.stdout.readline().decode().strip()
    if not address:
        raise AssertionError("dbus-daemon did not start")
    return address


def start_tray_watcher(processes, env):
    """The stand-in StatusNotifierWatcher on the session bus of `env`; the
    reader of its lines ("registered <sender> <path>" per item)."""
    proc = processes.spawn([PYTHON, os.path.join(HERE, "sni_watcher.py")], env=env,
                           stdout=subprocess.PIPE)
    lines = LineReader(proc.stdout)
    lines.wait_line("^ready$", timeout=10)
    return lines


# -- the desktop ---------------------------------------------------------------

class Desktop:
    """A private display, session bus, tray watcher and home below `folder`;
    screenshots go to `out`. A suite names its XDG folders below the home
    and any further variables of the session."""

    xdg_folders = {}  # XDG variable -> folder below the home
    session_env = {}  # further variables every program of the session sees
    screen = SCREEN

    def __init__(self, processes, folder, out, watcher=True, extra_env=None):
        self.processes = processes
        self.out = out
        self.home = os.path.join(folder, "home")
        self.runtime = os.path.join(folder, "run")
        for path in (self.home, self.runtime):
            os.makedirs(path, mode=0o700)
        self.display = start_xvfb(processes, self.runtime, self.screen)
        self.bus = start_bus(processes, dict(os.environ, HOME=self.home,
                                             XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.display))
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "NO_AT_BRIDGE": "1",
        }
        self.env.update({name: os.path.join(self.home, below)
                         for name, below in self.xdg_folders.items()})
        self.env.update(self.session_env)
        self.env.update(extra_env or {})
        self._connection = None
        self.watcher = start_tray_watcher(processes, self.env) if watcher else None

    # -- X11 from outside --------------------------------------------------------
    def x(self, *argv, check=False):
        """The standard output of an X11 client run on this display."""
        return subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                              check=check, timeout=20).stdout

    def xprop(self, window, *names):
        return self.x("xprop", "-id", str(window), *names)

    def xdotool(self, *args):
        return self.x("xdotool", *args)

    def visible_windows(self):
        return [int(w) for w in self.xdotool("search", "--onlyvisible", "--name",
                                             "^Kelvora$").split()]

    def stop_and_forget(self, app):
        """Stops a running program and waits until its window is gone and the
        bus has let go of its application name, so that the next start is a
        first instance again."""
        app.stop()
        wait_for(lambda: not self.visible_windows(), what="window gone with the process")
        wait_for(lambda: not self.name_owned("app.kelvora.desktop"), what="application name released")

    def main_window(self, timeout=15.0):
        return wait_for(lambda: (self.visible_windows() or [None])[0], timeout,
                        what="the Kelvora window")

    def _window_info(self, window, *fields):
        info = self.x("xwininfo", "-id", str(window))
        return tuple(int(re.search(field + r":\s+(-?\d+)", info).group(1)) for field in fields)

    def geometry(self, window):
        """(width, height) of `window`."""
        return self._window_info(window, "Width", "Height")

    def window_origin(self, window):
        """(x, y) of `window`'s upper-left corner on the screen."""
        return self._window_info(window, "Absolute upper-left X", "Absolute upper-left Y")

    def root_window(self):
        return int(re.search(r"Window id: (0x[0-9a-f]+)", self.x("xwininfo", "-root")).group(1),
                   16)

    def focused_window(self):
        out = self.xdotool("getwindowfocus").strip()
        return int(out) if out.isdigit() else None

    def click_at(self, x, y):
        self.x("xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1", check=True)

    def close_window(self, window):
        """The close request a window manager sends (WM_DELETE_WINDOW)."""
        subprocess.run([PYTHON, os.path.join(HERE, "wm_delete.py"), str(window)],
                       env=self.env, check=True, timeout=20)

    def screenshot(self, name, window=None):
        """A PNG of `window` (or the whole screen) in the screenshot folder; its path."""
        os.makedirs(self.out, exist_ok=True)
        path = os.path.join(self.out, name)
        subprocess.run(["import", "-window", str(window) if window else "root", path],
                       env=self.env, check=True, capture_output=True, timeout=20)
        return path

    # -- the tray over D-Bus -------------------------------------------------------
    @property
    def connection(self):
        if self._connection is None:
            self._connection = Gio.DBusConnection.new_for_address_sync(
                self.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._connection

    def dbus_call(self, name, path, interface, method, args, reply_type=None):
        return self.connection.call_sync(name, path, interface, method, args,
                                         GLib.VariantType(reply_type) if reply_type else None,
                                         Gio.DBusCallFlags.NONE, 5000, None).unpack()

    # -- the desktop's accessibility switch ---------------------------------------
    def accessibility(self):
        return self.dbus_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                              "Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled")),
                              "(v)")[0]

    def set_accessibility(self, on):
        self.dbus_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                       GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                              GLib.Variant("b", on))))

    def name_owned(self, name):
        """Whether a connection owns `name` on this desktop's bus."""
        return self.dbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def tray_item(self, start=0, timeout=20):
        """(sender, object path) of the next item registered with the watcher."""
        _, m = self.watcher.wait_line(r"^registered (\S+) (\S+)$", start, timeout)
        return m.group(1), m.group(2)

    def tray_properties(self, item):
        sender, path = item
        (props,) = self.dbus_call(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                                  GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
        return props

    def tray_menu(self, item):
        """[(id, properties)] of the tray menu's top-level entries, in order."""
        sender, _ = item
        menu_path = self.tray_properties(item)["Menu"]
        _, (_, _, children) = self.dbus_call(
            sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(child[0], child[1]) for child in children]

    def tray_labels(self, item):
        """{label: id} of the tray menu's entries."""
        return {props.get("label"): i for i, props in self.tray_menu(item)}

    def click_tray(self, item, label):
        sender, _ = item
        menu_path = self.tray_properties(item)["Menu"]
        ids = self.tray_labels(item)
        assert label in ids, "no tray entry %r in %r" % (label, ids)
        self.dbus_call(sender, menu_path, "com.canonical.dbusmenu", "Event",
                       GLib.Variant("(isvu)", (ids[label], "clicked", GLib.Variant("i", 0), 0)))


# -- the program ---------------------------------------------------------------

class Program:
    """One running kelvora (or kelvora-probe) process on a desktop; the probe
    reads one script a line on its standard input and answers
    "result <json>" or "error <text>" on its standard output."""

    def __init__(self, desktop, argv, env=None):
        self.desktop = desktop
        self.proc = desktop.processes.spawn(argv, env=desktop.env if env is None else env,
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

    def stop(self):
        Processes.stop(self.proc)

    def js_outcome(self, body, timeout=20.0):
        """Runs `body` as an async function in the page: ("result", json text)
        or ("error", text)."""
        start = self.out.count()
        self.proc.stdin.write(body.replace("\n", " ").encode() + b"\n")
        self.proc.stdin.flush()
        _, m = self.out.wait_line(r"^(result|error) (.*)$", start, timeout)
        return m.group(1), m.group(2)

    @staticmethod
    def parse_result(text):
        return json.loads(text) if text != "undefined" else None


# -- isolation -----------------------------------------------------------------

# The exit code of a suite whose every test was skipped; ctest's
# SKIP_RETURN_CODE for the Python suites, so that it shows them as skipped.
SKIPPED_EXIT_CODE = 77


def run_suite(argv, module="__main__"):
    """unittest's main for `argv`, ending this process: 0 when the tests
    passed, 1 when any failed, SKIPPED_EXIT_CODE when every one skipped."""
    import unittest
    result = unittest.main(module=module, argv=argv, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    skipped_all = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(SKIPPED_EXIT_CODE if skipped_all else 0)


_NAMESPACE_MARK = "KELVORA_TEST_NAMESPACES"

# Inside the new namespaces: loopback up, and a /tmp of our own. Every
# private display is ":0" there, and Xvfb's socket and lock files under /tmp
# must be neither another run's nor a real display's, which Xvfb would
# otherwise replace and, at its end, delete. The same goes for the keymap
# Xvfb compiles at start into /var/lib/xkb/server-<display>.xkm (where it may
# write there) and deletes once loaded: a folder of our own over it.
def _kept_tmp_folders():
    """The folders directly under /tmp that hold this run's own files (the
    checkout, the build, the working folder): the private /tmp must show them
    as they are, or the run could not reach its own scripts and programs."""
    candidates = [os.path.dirname(os.path.abspath(__file__)), os.getcwd()]
    candidates += [a for a in sys.argv if os.path.isabs(a)]
    kept = set()
    for path in candidates:
        parts = os.path.realpath(path).split(os.sep)
        if len(parts) > 2 and parts[1] == "tmp" and parts[2]:
            kept.add(parts[2])
    return sorted(kept)


def _private_setup():
    # The old /tmp stays open on descriptor 9 while the new one is mounted
    # over it, so that the kept folders can be bound back from it, with the
    # mounts below them (in the Debian 13 root the checkout is one).
    keep = "".join(" && mkdir -p %s && mount -c --rbind %s %s" %
                   (shlex.quote("/tmp/" + name), shlex.quote("/proc/self/fd/9/" + name),
                    shlex.quote("/tmp/" + name)) for name in _kept_tmp_folders())
    return ("ip link set lo up && exec 9</tmp && mount -t tmpfs -o mode=1777 tmpfs /tmp" + keep +
            " && exec 9<&- && mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix && "
            "{ [ ! -d /var/lib/xkb ] || mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb; }")


def _in_private_namespaces():
    return os.environ.get(_NAMESPACE_MARK) == "1"


def _reexec_in_private_namespaces():
    """Runs this script again inside new network and mount namespaces;
    returns its exit code, or None when they cannot be made."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    unshare = ["unshare", "--net", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    setup = _private_setup()
    probe = subprocess.run(unshare + ["/bin/sh", "-c", setup], capture_output=True)
    if probe.returncode != 0:
        return None
    env = dict(os.environ, **{_NAMESPACE_MARK: "1"})
    script = setup + ' && exec "$@"'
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


_HELD = []  # the lock file, held until the process ends


def isolate():
    """Makes the backend port, display numbers and /tmp private to this run:
    in namespaces of its own when they can be made (this process then only
    waits for the copy that runs inside and exits with its code), else by
    taking turns under a lock file. Returns in the process that is to do the
    work."""
    signal.signal(signal.SIGTERM, _stop_everything_on)
    signal.signal(signal.SIGINT, _stop_everything_on)
    if _in_private_namespaces():
        _end_with_parent()
        return
    # A session of our own: signals meant for the test runner's process
    # group do not reach this run's programs.
    try:
        os.setsid()
    except OSError:
        pass
    code = _reexec_in_private_namespaces()
    if code is not None:
        sys.exit(code)
    lock = open(os.path.join(tempfile.gettempdir(), "kelvora-desktop-%d.lock" % BACKEND_PORT), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    _HELD.append(lock)


def main_with_build(test_globals):
    """The main of a test file that takes --build BUILD-DIR: sets the file's
    BUILD to that folder, makes the run private (isolate) and runs the test
    cases named after it, or all."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    options, rest = parser.parse_known_args()
    test_globals["BUILD"] = os.path.abspath(options.build)
    isolate()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

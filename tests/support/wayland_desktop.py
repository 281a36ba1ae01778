"""Headless Wayland compositors for tests, each with its own runtime folder
and session bus, run as an unprivileged user (sway refuses root; GNOME Shell
and KWin run as the user whose session it is).

  - User: who runs the compositor and its clients: the caller itself when it
    is not root, else the "kelvora-test" user that scripts/setup makes (or
    nobody where it is missing), entered through setpriv;
  - Session: a home, a 0700 XDG_RUNTIME_DIR and a session bus of that user;
    programs copied into the run's folder so the user can run them wherever
    the build lives;
  - Sway, KWin, GnomeShell: the compositor started headless on it, with the
    means a test has to switch the focus and send input from outside;
  - Sampler: `kelvora-dev sample` run on the session, its samples parsed.
"""
import grp
import json
import os
import pwd
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from desktop import PYTHON, LineReader, wait_for  # noqa: E402

GTK_WINDOW = os.path.join(HERE, "gtk_app_window.py")
TEST_USER = "kelvora-test"


class User:
    def __init__(self):
        if os.geteuid() != 0:
            entry = pwd.getpwuid(os.geteuid())
        else:
            try:
                entry = pwd.getpwnam(TEST_USER)
            except KeyError:
                entry = pwd.getpwnam("nobody")
        self.name, self.uid, self.gid = entry.pw_name, entry.pw_uid, entry.pw_gid

    def prefix(self):
        if os.geteuid() != 0:
            return []
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid, "--clear-groups",
                "--"]

    def own(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.uid, self.gid)


def now_ms():
    return int(time.time() * 1000)


class Session:
    """A home, runtime folder and session bus of the user below `folder`."""

    def __init__(self, processes, folder):
        self.processes = processes
        self.user = User()
        self.folder = folder
        os.chmod(folder, 0o755)
        self.home = os.path.join(folder, "home")
        self.runtime = os.path.join(folder, "run")
        self.bin = os.path.join(folder, "bin")
        for path, mode in ((self.home, 0o755), (self.runtime, 0o700), (self.bin, 0o755)):
            os.makedirs(path, mode=mode)
            os.chmod(path, mode)
            if path != self.bin:
                self.user.own(path)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        }
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise AssertionError("the session bus did not start")

    def command(self, argv, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return self.user.prefix() + ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + argv

    def spawn(self, argv, extra_env=None, **kwargs):
        return self.processes.spawn(self.command(argv, extra_env), **kwargs)

    def run(self, argv, extra_env=None, timeout=30, check=True):
        done = subprocess.run(self.command(argv, extra_env), capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (argv, done.returncode, done.stderr))
        return done

    def copy_program(self, path, name=None):
        """`path` copied into the run's bin folder, where the user can run it."""
        target = os.path.join(self.bin, name or os.path.basename(path))
        shutil.copyfile(path, target)
        os.chmod(target, 0o755)
        return target

    def write_file(self, relative, text):
        """A file below the home, owned by the user."""
        path = os.path.join(self.home, relative)
        parts = os.path.relpath(os.path.dirname(path), self.home).split(os.sep)
        built = self.home
        for part in parts:
            if part in ("", "."):
                continue
            built = os.path.join(built, part)
            if not os.path.isdir(built):
                os.mkdir(built)
                self.user.own(built)
        with open(path, "w") as f:
            f.write(text)
        self.user.own(path)
        return path

    def wayland_socket(self, timeout=15):
        def found():
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            return names[0] if names else None
        name = wait_for(found, timeout, what="the compositor's socket")
        self.env["WAYLAND_DISPLAY"] = name
        return name

    def gtk_window(self, app_id, extra_env=None):
        """A GTK 3 window whose application id is `app_id`; the process."""
        proc = self.spawn([PYTHON, GTK_WINDOW, app_id], dict({"GDK_BACKEND": "wayland"},
                                                             **(extra_env or {})),
                          stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        LineReader(proc.stdout).wait_line("^shown$", timeout=20)
        return proc


class Sampler:
    """One `kelvora-dev sample` run on the session, started now."""

    def __init__(self, session, program, seconds, extra_env=None):
        self.proc = session.spawn([program, "sample", "--seconds", str(seconds)], extra_env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.seconds = seconds

    def samples(self):
        out, err = self.proc.communicate(timeout=self.seconds + 30)
        self.stderr = err.decode(errors="replace")
        if self.proc.returncode != 0:
            raise AssertionError("sample failed (%d): %s" % (self.proc.returncode, self.stderr))
        return json.loads(out)


class Sway(Session):
    def __init__(self, processes, folder):
        super().__init__(processes, folder)
        config = os.path.join(folder, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\n")
        os.chmod(config, 0o644)
        with open(os.path.join(folder, "sway.log"), "wb") as log:
            self.proc = self.spawn(["sway", "-c", config], {
                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_RENDERER": "pixman"}, stderr=log)
        self.wayland_socket()
        self.env["SWAYSOCK"] = os.path.join(
            self.runtime, wait_for(lambda: next((n for n in os.listdir(self.runtime)
                                                 if n.startswith("sway-ipc.")), None), 10,
                                   what="sway's IPC socket"))

    def swaymsg(self, *args):
        return self.run(["swaymsg"] + list(args)).stdout

    def focus(self, app_id):
        self.swaymsg('[app_id="%s"] focus' % app_id)
        return now_ms()

    def focused_app_id(self):
        tree = json.loads(self.swaymsg("-t", "get_tree"))
        stack = [tree]
        while stack:
            node = stack.pop()
            if node.get("focused") and node.get("app_id"):
                return node["app_id"]
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def key(self, name="Shift_L"):
        self.run(["wtype", "-k", name])
        return now_ms()

    def foot(self, app_id):
        proc = self.spawn(["foot", "--app-id=%s" % app_id, "sleep", "600"])
        wait_for(lambda: self.focused_app_id() == app_id, 20, what="foot %s in front" % app_id)
        return proc

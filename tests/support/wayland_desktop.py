"""Headless Wayland compositors for tests, each with its own runtime folder
and session bus, run as an unprivileged user (sway refuses root; GNOME Shell
and KWin run as the user whose session it is).

  - User: who runs the compositor and its clients: the caller itself when it
    is not root, else the "kelvora-test" user that scripts/setup --test makes (or
    nobody where it is missing), entered through setpriv;
  - Session: a home, a 0700 XDG_RUNTIME_DIR and a session bus of that user;
    programs copied into the run's folder so the user can run them wherever
    the build lives;
  - Sway, Labwc, KWin, GnomeShell: the compositor started headless on it, with the
    means a test has to switch the focus and send input from outside;
  - Sampler: `kelvora-dev sample` run on the session, its samples parsed.
"""
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from desktop import PYTHON, LineReader, Processes, _in_private_namespaces, wait_for  # noqa: E402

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

    STALL = 0  # how long the compositor may stop answering now and then, in s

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

    def bus_send(self, *args, check=True):
        return self.run(["dbus-send", "--session", "--print-reply"] + list(args), check=check)

    def bus_has(self, name):
        return "boolean true" in self.bus_send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus.NameHasOwner",
                                               "string:" + name, check=False).stdout

    def registered_tray_items(self):
        """The StatusNotifierWatcher's list of items, as dbus-send prints it
        ("" while there is no watcher)."""
        done = self.bus_send("--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.freedesktop.DBus.Properties.Get",
                             "string:org.kde.StatusNotifierWatcher",
                             "string:RegisteredStatusNotifierItems", check=False)
        return done.stdout if done.returncode == 0 else ""

    def call_every_bus_name(self, path, method, *args):
        """`method` called on `path` of every unique name on the bus, as the
        session's user would; the error texts of the answers."""
        names = re.findall(r'string "(:[0-9.]+)"', self.bus_send(
            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.ListNames").stdout)
        return [self.bus_send("--dest=" + name, path, method, *args, check=False).stderr
                for name in names]

    def copy_program(self, path, name=None):
        """`path` copied into the run's bin folder, where the user can run it
        (the checkout may lie where only root can read)."""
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
        env = dict({"GDK_BACKEND": "wayland"}, **(extra_env or {}))
        proc = self.spawn([PYTHON, self.copy_program(GTK_WINDOW), app_id], env,
                          stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        LineReader(proc.stdout).wait_line("^shown$", timeout=20 + self.STALL)
        return proc


class Sampler:
    """One `kelvora-dev sample` run on the session, started now."""

    def __init__(self, session, program, seconds, extra_env=None):
        self.proc = session.spawn([program, "sample", "--seconds", str(seconds)], extra_env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.seconds = seconds
        self.limit = seconds + 30 + session.STALL

    def samples(self):
        try:
            out, err = self.proc.communicate(timeout=self.limit)
        except subprocess.TimeoutExpired:
            # What it said before it was stopped tells where it waited.
            self.proc.kill()
            _, err = self.proc.communicate()
            raise AssertionError("sample did not end within %.1f s; it said: %s" % (
                self.limit, err.decode(errors="replace")[-4000:]))
        self.stderr = err.decode(errors="replace")
        if self.proc.returncode != 0:
            raise AssertionError("sample failed (%d): %s" % (self.proc.returncode, self.stderr))
        return json.loads(out)


class Wlroots(Session):
    """A wlroots compositor started headless (pixman, no input devices);
    keys come through the virtual keyboard (wtype)."""

    def start_compositor(self, argv, log_name):
        with open(os.path.join(self.folder, log_name), "wb") as log:
            self.proc = self.spawn(argv, {
                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_RENDERER": "pixman"}, stderr=log, stdout=log)
        self.wayland_socket()

    def key(self, name="Shift_L"):
        self.run(["wtype", "-k", name])
        return now_ms()


class Sway(Wlroots):
    def __init__(self, processes, folder):
        super().__init__(processes, folder)
        config = os.path.join(folder, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\n")
        os.chmod(config, 0o644)
        self.start_compositor(["sway", "-c", config], "sway.log")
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

    def foot(self, app_id):
        proc = self.spawn(["foot", "--app-id=%s" % app_id, "sleep", "600"])
        wait_for(lambda: self.focused_app_id() == app_id, 20, what="foot %s in front" % app_id)
        return proc


class Labwc(Wlroots):
    """labwc, a stacking wlroots compositor with no IPC: a new window takes
    the focus, and closing the front one gives it back to the one below."""

    def __init__(self, processes, folder):
        super().__init__(processes, folder)
        config = os.path.join(folder, "labwc")
        os.makedirs(config)
        os.chmod(config, 0o755)
        self.start_compositor(["labwc", "--config-dir", config], "labwc.log")


class KWin(Session):
    """kwin_wayland --virtual, from a copy of the binary without the file
    capability that stops a non-root start (the copy keeps its name, or the
    Qt platform plugin refuses to load)."""

    SOCKET = "wayland-kwin"

    def __init__(self, processes, folder):
        super().__init__(processes, folder)
        binary = self.copy_program(shutil.which("kwin_wayland"))
        with open(os.path.join(folder, "kwin.log"), "wb") as log:
            self.proc = self.spawn([binary, "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                                    "--socket", self.SOCKET, "--width", "1280", "--height", "800"],
                                   {"QT_QPA_PLATFORM": "wayland"}, stderr=log, stdout=log)
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.SOCKET)), 20,
                 what="KWin's socket")
        wait_for(lambda: self.bus_has("org.kde.KWin"), 20, what="KWin on the bus")

    def run_script(self, name, text):
        """Runs a KWin script of the test's (KWin's own means of driving it)."""
        path = os.path.join(self.folder, name + ".js")
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)
        self.bus_send("--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript",
                      "string:" + name, check=False)
        script_id = self.bus_send("--dest=org.kde.KWin", "/Scripting",
                                  "org.kde.kwin.Scripting.loadScript", "string:" + path,
                                  "string:" + name).stdout.split()[-1]
        # KWin 5 puts the script at /ID, KWin 6 at /Scripting/ScriptID.
        answers = [self.bus_send("--dest=org.kde.KWin", path, "org.kde.kwin.Script.run",
                                 check=False)
                   for path in ("/" + script_id, "/Scripting/Script" + script_id)]
        if all(a.returncode != 0 for a in answers):
            raise AssertionError("the script %s did not run: %s" % (name, answers[-1].stderr))

    def focus(self, resource_class):
        """Activates the window of `resource_class` through a KWin script."""
        self.run_script("kelvora-test-focus", """
const wanted = %s;
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows) {
    if (String(w.resourceClass) === wanted) {
        if (workspace.windowList) workspace.activeWindow = w; else workspace.activeClient = w;
    }
}
""" % json.dumps(resource_class))
        return now_ms()


class GnomeShell(Session):
    """gnome-shell --headless --wayland. It assumes logind when
    /run/systemd/seats exists and needs a system bus, so the run's mount
    namespace (desktop.isolate) gets an empty /run/systemd and a private
    system bus. It starts in the overview; Escape through the RemoteDesktop
    API leaves it."""

    SOCKET = "wayland-gnome"
    # GNOME Shell 43's main loop, and so its Wayland and bus answers, stops
    # for 25 s now and then just after its start on a loaded machine (its
    # JavaScript waiting in g_spawn_async for a child to start), at times
    # twice in a row; whatever waits for the shell waits that long too.
    STALL = 60

    def __init__(self, processes, folder):
        super().__init__(processes, folder)
        self.system_bus = self._private_system_bus()
        self.start()

    def _private_system_bus(self):
        # Only inside the run's own mount namespace: never over the
        # machine's real /run.
        if not _in_private_namespaces():
            raise unittest.SkipTest("GNOME Shell needs the run's own mount namespace (unshare), "
                                    "which could not be made here")
        subprocess.run(["mount", "-t", "tmpfs", "none", "/run/systemd"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "none", "/run/dbus"], check=True)
        proc = self.processes.spawn(["dbus-daemon", "--system", "--nofork", "--nopidfile",
                                     "--print-address=1"], stdout=subprocess.PIPE)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("the system bus did not start")
        return address

    def start(self):
        """Starts the shell (again: a new login) and waits for it on the bus."""
        with open(os.path.join(self.folder, "gnome-shell.log"), "ab") as log:
            self.proc = self.spawn(
                ["gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display",
                 self.SOCKET, "--virtual-monitor", "1280x800"],
                {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                 "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus}, stderr=log, stdout=log)
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        wait_for(lambda: self.bus_has("org.gnome.Shell"), 30, what="GNOME Shell on the bus")
        wait_for(lambda: self.bus_has("org.gnome.Mutter.RemoteDesktop"), 30,
                 what="Mutter's RemoteDesktop on the bus")
        self._keyboard = None

    def stop(self):
        """Ends the shell (the end of a login; the next login's runtime
        folder no longer holds the shell's marker of an unfinished start,
        which would keep extensions off)."""
        if self._keyboard:
            Processes.stop(self._keyboard[0])
        Processes.stop(self.proc)
        wait_for(lambda: not self.bus_has("org.gnome.Shell"), 15, what="GNOME Shell gone")
        marker = os.path.join(self.runtime, "gnome-shell-disable-extensions")
        if os.path.exists(marker):
            os.unlink(marker)

    ESCAPE = (0xff1b,)
    SHIFT = (0xffe1,)

    def key(self, keysyms):
        """Presses `keysyms` in order and releases them (a chord) through a
        RemoteDesktop session."""
        if not self._keyboard:
            proc = self.spawn([PYTHON, self.copy_program(os.path.join(HERE, "remote_keys.py"))],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self._keyboard = (proc, LineReader(proc.stdout))
            self._keyboard[1].wait_line("^ready$", timeout=15 + self.STALL)
        proc, lines = self._keyboard
        start = lines.count()
        proc.stdin.write((" ".join(str(k) for k in keysyms) + "\n").encode())
        proc.stdin.flush()
        lines.wait_line("^sent$", start, timeout=10 + self.STALL)
        return now_ms()

#!/usr/bin/python3
"""scripts/run, the development run, on a private desktop that has its own
accessibility bus and settings, as a real session has: the run keeps its
config, settings and state in a folder of its own, never writes into the
user's home or runtime folder (not even when "Turn on accessibility" is
pressed), leaves the user's accessibility bus alone, and Ctrl-C ends
everything it started. When its own backend cannot start, it says so.

Run: dev_run_test.py --build BUILD-DIR [unittest names]
"""
import glob
import http.server
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop  # noqa: E402
from desktop import BACKEND_PORT, PYTHON, LineReader, Processes, wait_for  # noqa: E402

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
    """Every entry below `folder` (sockets too), with what would show a
    change: its inode, size and modification time."""
    found = {}
    for path, dirs, names in os.walk(folder):
        for name in dirs + names:
            full = os.path.join(path, name)
            try:
                st = os.lstat(full)
            except FileNotFoundError:
                continue
            found[os.path.relpath(full, folder)] = (
                stat.S_IFMT(st.st_mode), st.st_ino,
                None if stat.S_ISDIR(st.st_mode) else (st.st_size, st.st_mtime_ns))
    return found


def setting(env, key):
    return subprocess.run(["gsettings", "get", "org.gnome.desktop.interface", key], env=env,
                          capture_output=True, text=True, timeout=20).stdout.strip()


def settled(look, quiet=2.0):
    """What `look` returns once it has stayed the same for `quiet` seconds
    (the user's settings service writes its files a moment after a change)."""
    last, since = look(), time.monotonic()
    while time.monotonic() - since < quiet:
        time.sleep(0.25)
        now = look()
        if now != last:
            last, since = now, time.monotonic()
    return last


def start_user_accessibility(d):
    """The user's own accessibility bus and settings, as a desktop session has
    them: the switch stored off in the user's dconf, and the bus launcher's
    socket in the user's runtime folder. The socket's path."""
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility",
                    "false"], env=d.env, check=True, timeout=20)
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                    "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], env=d.env,
                   check=True, capture_output=True, timeout=20)
    return wait_for(lambda: (glob.glob(os.path.join(d.runtime, "at-spi", "bus*")) or [None])[0],
                    10, what="the user's accessibility bus socket")


def press_on_any_bus(envs, name, seen):
    """Presses the window's button `name` over the accessibility bus that the
    window joined (one of `envs`' sessions); `seen` keeps what each said."""
    for i, env in enumerate(envs):
        pressed = subprocess.run([PYTHON, os.path.join(HERE, "atspi_tree.py"), "kelvora",
                                  "--press", name], env=env, capture_output=True, text=True,
                                 timeout=30)
        seen[i] = (pressed.returncode, pressed.stdout[-300:], pressed.stderr[-600:])
        if pressed.stdout.strip() == "pressed":
            return True
    return False


class DevRun(unittest.TestCase):
    def make_desktop(self):
        folder = tempfile.mkdtemp(prefix="kelvora-dev-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        processes = Processes()
        self.addCleanup(processes.stop_all)
        d = desktop.Desktop(processes, folder, os.path.join(folder, "shots"), watcher=False)
        d.env.pop("NO_AT_BRIDGE", None)  # the window joins an accessibility bus, as a user's does
        return processes, d, os.path.join(folder, "dev")

    def start_run(self, processes, d, run_folder):
        env = dict(d.env, KELVORA_RUN_BUILD=BUILD, KELVORA_RUN_FOLDER=run_folder)
        run = processes.spawn([os.path.join(SOURCE, "scripts", "run")], env=env, cwd=SOURCE,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return run, LineReader(run.stdout)

    def test_keeps_to_its_own_folder_and_ends_on_ctrl_c(self):
        processes, d, run_folder = self.make_desktop()
        user_socket = start_user_accessibility(d)
        socket_inode = os.stat(user_socket).st_ino
        home_before, runtime_before = settled(lambda: (files_below(d.home), files_below(d.runtime)))
        self.assertIn(os.path.join(".config", "dconf", "user"), home_before)

        def assert_user_folders_untouched():
            self.assertEqual(files_below(d.home), home_before)
            self.assertEqual(files_below(d.runtime), runtime_before)
            self.assertEqual(os.stat(user_socket).st_ino, socket_inode)

        run, out = self.start_run(processes, d, run_folder)
        _, told = out.wait_line(r"^Development run: .* in (.*)$", timeout=120)
        self.assertEqual(told.group(1), run_folder)
        # The desktop's bus is named, and what the run cannot see is said plainly.
        out.wait_line(r"^The app in front and idle time on KDE and GNOME come from your desktop's bus",
                      timeout=10)
        out.wait_line(r"^Not seen in this run: sites in browsers started outside it", timeout=10)
        out.wait_line(r"^Phone simulator: ", timeout=60)
        try:
            window = d.main_window(timeout=30)
        except AssertionError as e:
            raise AssertionError("%s; the run said: %s" % (e, "\n".join(out.lines[-30:])))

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
        assert_user_folders_untouched()

        # "Turn on accessibility", pressed as a screen reader's user would:
        # the switch turns on in the run's own settings, and only there.
        own_bus = wait_for(lambda: (glob.glob(os.path.join(run_folder, "runtime", "dbus-*"))
                                    or [None])[0], 10, what="the run's bus socket")
        own_env = {k: v for k, v in d.env.items() if k != "DISPLAY"}
        own_env.update({"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + own_bus,
                        "XDG_CONFIG_HOME": os.path.join(run_folder, "config"),
                        "XDG_RUNTIME_DIR": os.path.join(run_folder, "runtime")})
        seen = {}
        try:
            wait_for(lambda: press_on_any_bus([own_env], "Turn on accessibility", seen),
                     45, step=1, what="the button pressed over the accessibility bus")
        except AssertionError as e:
            raise AssertionError("%s; the buses said %r" % (e, seen))
        wait_for(lambda: os.path.exists(os.path.join(run_folder, "config", "dconf", "user")), 20,
                 what="the run's settings")
        wait_for(lambda: setting(own_env, "toolkit-accessibility") == "true", 20,
                 what="the switch on in the run's settings")
        self.assertTrue(glob.glob(os.path.join(run_folder, "runtime", "at-spi", "bus*")))
        assert_user_folders_untouched()

        # Ctrl-C reaches the terminal's foreground group: the run and all it started end.
        os.killpg(run.pid, signal.SIGINT)
        self.assertIsNotNone(run.wait(20))
        wait_for(lambda: not backend_answers(), 10, what="the backend stopped")
        wait_for(lambda: window not in d.visible_windows(), 10, what="the window gone")
        assert_user_folders_untouched()
        # Last, as reading a setting touches the settings' shared file in the runtime folder.
        self.assertEqual(setting(d.env, "toolkit-accessibility"), "false")

    def test_says_so_when_its_backend_cannot_start(self):
        """Another program on the backend's port: one that answers like a
        backend (an earlier run), and one that holds the port without
        answering. The run stops with a message and starts no program."""
        processes, d, run_folder = self.make_desktop()

        class Health(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                self.wfile.write(b'{"ok":true}')

            def log_message(self, *args):
                pass

        cases = [("answers", r"another development backend already answers on 127\.0\.0\.1:%d"
                  % BACKEND_PORT),
                 ("holds", r"the development backend did not start on 127\.0\.0\.1:%d"
                  % BACKEND_PORT)]
        for kind, says in cases:
            with self.subTest(kind):
                if kind == "answers":
                    server = http.server.HTTPServer(("127.0.0.1", BACKEND_PORT), Health)
                    threading.Thread(target=server.serve_forever, daemon=True).start()
                    stop = server.shutdown
                    close = server.server_close
                else:
                    holder = socket.socket()
                    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    holder.bind(("127.0.0.1", BACKEND_PORT))
                    holder.listen()  # takes connections, never answers
                    stop, close = (lambda: None), holder.close
                try:
                    run, out = self.start_run(processes, d, run_folder)
                    self.assertNotEqual(run.wait(120), 0)
                    out.wait_line(says, timeout=10)
                    self.assertFalse([line for line in out.lines if "Phone simulator" in line],
                                     out.lines)
                    self.assertEqual(d.visible_windows(), [])
                finally:
                    stop()
                    close()


if __name__ == "__main__":
    desktop.main_with_build(globals())

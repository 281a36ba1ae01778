#!/usr/bin/python3
"""GUI tests of the desktop shell.

Each test gets its own Xvfb display, its own session bus, a stand-in tray
watcher and a private home (tests/support/desktop.py), and drives the real
kelvora binary from outside: xdotool and xwininfo for the window, the tray
item's D-Bus menu for "Open Kelvora" and "Quit". Checks that need the page's
DOM use kelvora-probe, the same program with test hooks. The run has network
and mount namespaces of its own, so its display numbers, /tmp and loopback
ports are private to it.

Run: shell_gui_test.py --kelvora PATH --probe PATH --dev PATH --out DIR [unittest names]
"""
import argparse
import http.server
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop  # noqa: E402
import xlib  # noqa: E402
from desktop import Processes, isolate, wait_for  # noqa: E402

KELVORA = None
PROBE = None
OUT = None

CSP = ("default-src 'self'; "
       "connect-src 'self' kelvora: https://*.supabase.co http://127.0.0.1:54321; "
       "img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:")


class App(desktop.Program):
    """One running kelvora (or kelvora-probe) process."""

    def __init__(self, desktop, args, probe, env, program=None):
        super().__init__(desktop, [program or (PROBE if probe else KELVORA)] + list(args), env)

    def js(self, body, timeout=20.0):
        """Runs `body` as an async function in the page; its JSON result."""
        kind, text = self.js_outcome(body, timeout)
        if kind == "error":
            raise AssertionError("script failed: " + text)
        return self.parse_result(text)

    def call_host(self, name, args=None, raw_detail=None):
        """Calls the host as the page does: a kelvora-call event, awaiting kelvora-reply."""
        detail = raw_detail if raw_detail is not None else json.dumps(
            {"id": 7, "name": name, "args": {} if args is None else args})
        body = ("return await new Promise((resolve) => {"
                " document.addEventListener('kelvora-reply', (e) => resolve(e.detail), {once: true});"
                " document.dispatchEvent(new CustomEvent('kelvora-call', {detail: %s})); });"
                % json.dumps(detail))
        return json.loads(self.js(body))


class Desktop(desktop.Desktop):
    """A private display, session bus, tray watcher and home for one test,
    optionally with a window manager (openbox)."""

    xdg_folders = {"XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache"}

    def __init__(self, window_manager=False, watcher=True, extra_env=None, screen=None,
                 x_resources=None):
        self.apps = []
        self.folder = tempfile.mkdtemp(prefix="kelvora-gui-")
        self.processes = Processes()
        if screen:
            self.screen = screen
        try:
            super().__init__(self.processes, self.folder, OUT, watcher, extra_env)
            if x_resources:
                # Where no settings daemon answers, GTK takes Xft.dpi (its
                # gtk-xft-dpi) from the X resources, as xrdb sets them.
                self.x("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                       "RESOURCE_MANAGER", "".join("%s:\t%s\n" % kv
                                                   for kv in x_resources.items()), check=True)
            if window_manager:
                self.processes.spawn(["openbox", "--sm-disable"], env=self.env)
                wait_for(lambda: "window id" in self.x("xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"),
                         what="openbox")
        except BaseException:
            self.close()
            raise

    # -- the program ----------------------------------------------------------
    def start(self, args=(), probe=False, env=None, program=None):
        app = App(self, args, probe, dict(self.env, **(env or {})), program)
        self.apps.append(app)
        return app

    def run_to_end(self, args=(), env=None, timeout=20):
        return subprocess.run([KELVORA] + list(args), env=env if env is not None else self.env,
                              capture_output=True, timeout=timeout)

    def pixel(self, path, x, y):
        out = subprocess.run(["convert", path, "-format", "%%[hex:p{%d,%d}]" % (x, y), "info:"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return out[:6].lower()

    def close(self):
        for app in self.apps:
            app.stop()
        self.processes.stop_all()
        shutil.rmtree(self.folder, ignore_errors=True)


def xembed_tray_owner(d):
    """The window that holds screen 0's XEmbed system tray selection, or 0."""
    x = xlib.open_xlib()
    display = x.XOpenDisplay(d.env["DISPLAY"].encode())
    try:
        return x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
    finally:
        x.XCloseDisplay(display)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


def anonymous_kib(pid):
    """The anonymous memory of process `pid`, in KiB."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        return int(re.search(r"^Anonymous:\s+(\d+) kB", f.read(), re.M).group(1))


# What the core may keep after a showing: heap pages the allocator holds on
# to, the channel's buffers.
CORE_MEMORY_MARGIN_KIB = 2048


def web_processes(pid):
    """Pids of the WebKit helper processes started by `pid`."""
    out = subprocess.run(["ps", "-eo", "pid=,ppid=,comm="], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and int(fields[1]) == pid and fields[2].startswith("WebKit"):
            found.append(int(fields[0]))
    return found


class LoopbackServer:
    """Counts every request that reaches a loopback port."""

    def __init__(self):
        hits = self.hits = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(b"<p>foreign</p>")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


def linked_screen_tree():
    screen = {"screen": "linked", "account": "@ada", "platform": "linux",
              "session": {"leftSec": 1501.2, "now": {"appName": "Code", "domain": "github.com",
                                                     "state": "work"},
                          "totals": {"work": 900, "neutral": 120, "distract": 60, "unknown": 30,
                                     "idle": 0}},
              "error": None, "autostart": True}
    result = subprocess.run([KELVORA_DEV, "screen"], input=json.dumps(screen).encode(),
                            capture_output=True, check=True)
    return result.stdout.decode().strip()


class ShellGui(unittest.TestCase):
    def desktop(self, **kwargs):
        desktop = Desktop(**kwargs)
        self.addCleanup(desktop.close)
        return desktop

    def probe_ready(self, desktop, args=()):
        """kelvora-probe with its page loaded and page_ready answered."""
        app = desktop.start(args, probe=True)
        app.out.wait_line("^event drawn$")
        return app

    # -- start-up and the window ------------------------------------------------------
    def test_window_geometry(self):
        d = self.desktop()
        app = d.start()
        window = d.main_window()
        self.assertEqual(d.geometry(window), (420, OPENING_HEIGHT))
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kelvora"', d.xprop(window, "_NET_WM_NAME"))
        hints = d.xprop(window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 380 by 560", hints)
        wait_for(lambda: d.focused_window() == window, what="focus on the shown window")
        # Neither a smaller request nor one below the minimum in one axis holds.
        for width, height in [(200, 200), (380, 100), (100, 560), (379, 559)]:
            d.xdotool("windowsize", str(window), str(width), str(height))
            wait_for(lambda: min(a - b for a, b in zip(d.geometry(window), (380, 560))) >= 0,
                     timeout=3, what="size back within the minimum after %dx%d" % (width, height))
            time.sleep(0.2)
            w, h = d.geometry(window)
            self.assertGreaterEqual(w, 380, (width, height))
            self.assertGreaterEqual(h, 560, (width, height))
        d.xdotool("windowsize", str(window), "500", "700")
        wait_for(lambda: d.geometry(window) == (500, 700), what="larger size")
        self.assertTrue(app.alive())

    def test_hidden_argument(self):
        d = self.desktop()
        for args in (["--hidden"], ["--verbose", "--hidden", "extra"]):
            start = d.watcher.count()
            app = d.start(args)
            item = d.tray_item(start)
            self.assertEqual(d.tray_properties(item)["Status"], "Active")
            time.sleep(1.0)  # the window would have been mapped by now
            self.assertEqual(d.visible_windows(), [], args)
            d.click_tray(item, "Open Kelvora")
            window = d.main_window()
            self.assertEqual(d.geometry(window), (420, OPENING_HEIGHT))
            d.stop_and_forget(app)

    def test_resembling_arguments_show(self):
        d = self.desktop()
        for arg in [b"--Hidden", b"x--hidden", b"--hidden ", b"--hidden=1", b"-hidden",
                    b"--hidden\xff", b"\xff--hidden"]:
            app = App(d, [os.fsdecode(arg)], False, d.env)
            d.apps.append(app)
            d.main_window()
            d.stop_and_forget(app)

    def test_build_failure_without_display(self):
        d = self.desktop(watcher=False)
        env = dict(d.env)
        del env["DISPLAY"]
        result = d.run_to_end(env=env)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"error while building Kelvora: ", result.stderr)
        # The window program is the core's: started by hand, without its
        # channel (or with a descriptor that is not one), it says so and ends.
        window_program = os.path.join(os.path.dirname(KELVORA), "kelvora-window")
        for args, said in [([], b"started without a channel to the core"),
                           (["--channel=0"], b"the channel --channel=0 is not an open socket"),
                           (["--channel=x"], b"is not an open socket")]:
            result = subprocess.run([window_program] + args, env=d.env, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=20)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(said, result.stderr, args)

    # -- the tray -----------------------------------------------------------------------
    def test_tray_menu(self):
        d = self.desktop()
        app = d.start(["--hidden"])
        item = d.tray_item()
        props = d.tray_properties(item)
        self.assertEqual(props["Title"], "Kelvora")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Status"], "Active")
        # By name, from the theme folder beside the program, at every size.
        self.assertEqual(props["IconName"], "app.kelvora.desktop-tray")
        theme = props["IconThemePath"]
        self.assertEqual(theme, os.path.join(os.path.dirname(KELVORA), "icons"))
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            name = "%dx%d" % (size, size)
            with open(os.path.join(KELVORA_SOURCE, "icons", "tray", name + ".png"), "rb") as f, \
                    open(os.path.join(theme, "hicolor", name, "status",
                                      "app.kelvora.desktop-tray.png"), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)
        self.assertEqual([size for size, _, _ in props["IconPixmap"]], [32, 128])
        menu = d.tray_menu(item)
        self.assertEqual([p.get("label") for _, p in menu], ["Open Kelvora", "Quit"])
        for _, p in menu:
            self.assertNotEqual(p.get("type"), "separator")
            self.assertTrue(p.get("enabled", True))
            self.assertTrue(p.get("visible", True))
            self.assertNotIn("shortcut", p)
        # "Open Kelvora" while shown focuses the window again.
        d.click_tray(item, "Open Kelvora")
        window = d.main_window()
        wait_for(lambda: d.focused_window() == window, what="focus")
        d.click_tray(item, "Open Kelvora")
        self.assertEqual(d.visible_windows(), [window])
        self.assertTrue(app.alive())

    def test_close_hides(self):
        d = self.desktop(window_manager=True)
        app = d.start()
        item = d.tray_item()
        window = d.main_window()
        # A close request through the window manager (WM_DELETE_WINDOW).
        d.x("wmctrl", "-ic", hex(window))
        wait_for(lambda: not d.visible_windows(), what="window hidden")
        time.sleep(0.5)
        self.assertTrue(app.alive())
        self.assertEqual(d.tray_properties(item)["Status"], "Active")
        d.click_tray(item, "Open Kelvora")
        shown = d.main_window()  # a new window process's window
        self.assertEqual(d.geometry(shown), (420, OPENING_HEIGHT))
        active = wait_for(lambda: re.search(r"window id # (0x[0-9a-f]+)",
                                            d.x("xprop", "-root", "_NET_ACTIVE_WINDOW")),
                          what="active window")
        self.assertEqual(int(active.group(1), 16), shown)

    def test_close_without_a_tray_host_minimises(self):
        d = self.desktop(window_manager=True, watcher=False)
        app = d.start()
        window = d.main_window()
        # Nothing could bring a hidden window back: a close minimises it.
        for _ in range(2):
            d.x("wmctrl", "-ic", hex(window))
            wait_for(lambda: "Iconic" in d.xprop(window, "WM_STATE"), what="window minimised")
            d.x("wmctrl", "-ia", hex(window))
            wait_for(lambda: "Normal" in d.xprop(window, "WM_STATE"), what="window restored")
        self.assertTrue(app.alive())
        told = [line for line in app.err.lines if "StatusNotifierWatcher" in line]
        self.assertEqual(len(told), 1, app.err.lines)
        self.assertIn("minimises", told[0])
        # A tray host that appears later gets the item, and a close hides again.
        d.watcher = desktop.start_tray_watcher(d.processes, d.env)
        item = d.tray_item()
        self.assertEqual(d.tray_properties(item)["Status"], "Active")
        d.x("wmctrl", "-ic", hex(window))
        wait_for(lambda: not d.visible_windows(), what="window hidden")
        d.click_tray(item, "Open Kelvora")
        d.main_window()

    def test_without_a_tray_host_the_window_says_so(self):
        # An X11 tray that speaks only XEmbed (trayer, where installed)
        # takes no StatusNotifierItem: the window itself says that closing
        # only minimises it, and what to do; once a tray host takes the
        # item, the line goes.
        d = self.desktop(window_manager=True, watcher=False)
        if shutil.which("trayer"):
            d.processes.spawn(["trayer", "--edge", "bottom"], env=d.env)
            wait_for(lambda: xembed_tray_owner(d), timeout=10,
                     what="trayer holding the XEmbed tray's selection")
        app = self.probe_ready(d)
        notice = lambda: app.js(  # noqa: E731
            "const n = document.querySelector('body > .notice'); return n && n.textContent")
        wait_for(lambda: notice() is not None, timeout=10, what="the window's notice")
        self.assertIn("closing only minimises this window", notice())
        self.assertIn("StatusNotifierItem", notice())
        self.assertLessEqual(app.js("return document.documentElement.scrollHeight"),
                             app.js("return innerHeight"), "the line makes the screen no taller")
        d.screenshot("no-tray-notice.png", d.main_window())
        d.watcher = desktop.start_tray_watcher(d.processes, d.env)
        d.tray_item()
        wait_for(lambda: notice() is None, timeout=10, what="the notice gone with a tray host")

    def test_quit_exits_zero(self):
        # Quit ends the core with 0, and the window process with it; so does
        # a core that is killed: its window process ends with the channel.
        for ending, code in [("quit", 0), ("kill", -signal.SIGKILL)]:
            with self.subTest(ending=ending):
                d = self.desktop()
                app = self.probe_ready(d)
                item = d.tray_item()
                d.main_window()
                window_process = self.window_started(app)
                if ending == "quit":
                    d.click_tray(item, "Quit")
                else:
                    app.proc.kill()
                self.assertEqual(app.proc.wait(10), code)
                wait_for(lambda: not os.path.exists("/proc/%d" % window_process),
                         what="the window process ended")
                wait_for(lambda: not d.visible_windows(), what="the window gone")

    def test_second_start_focuses_first(self):
        d = self.desktop()
        first = d.start(["--hidden"])
        d.tray_item()
        time.sleep(0.5)
        self.assertEqual(d.visible_windows(), [])
        # A second hidden start (a login item run twice) leaves it hidden.
        second = d.run_to_end(["--hidden"])
        self.assertEqual(second.returncode, 0)
        time.sleep(1.0)
        self.assertEqual(d.visible_windows(), [])
        # A plain start shows the first copy's window.
        self.assertEqual(d.run_to_end([]).returncode, 0)
        window = d.main_window()
        wait_for(lambda: d.focused_window() == window, what="focus after reopen")
        # While shown: a further start only gives the focus back; a hidden one changes nothing.
        d.xdotool("windowfocus", str(d.root_window()))
        wait_for(lambda: d.focused_window() != window, what="focus taken away")
        self.assertEqual(d.run_to_end(["--hidden"]).returncode, 0)
        time.sleep(0.5)
        self.assertNotEqual(d.focused_window(), window)
        self.assertEqual(d.run_to_end([]).returncode, 0)
        wait_for(lambda: d.focused_window() == window, what="focus after second reopen")
        self.assertEqual(d.visible_windows(), [window])
        self.assertTrue(first.alive())

    def test_opening_size_fits_the_work_area(self):
        # Tall enough for the tallest screen where the screen has room,
        # never below the minimum; with a window manager the frame fits too.
        for screen, window_manager, height in [("1280x1024x24", False, OPENING_HEIGHT),
                                               ("1280x880x24", False, 880 - 48),
                                               ("1280x700x24", True, 700 - 48),
                                               ("1024x600x24", False, 560)]:
            with self.subTest(screen=screen):
                d = Desktop(screen=screen, window_manager=window_manager)
                try:
                    d.start()
                    window = d.main_window()
                    wait_for(lambda: d.geometry(window)[1] == height, timeout=5,
                             what="height %d on %s (have %r)" % (height, screen,
                                                                 d.geometry(window)))
                    self.assertEqual(d.geometry(window)[0], 420)
                    if window_manager:
                        frame = d.xprop(window, "_NET_FRAME_EXTENTS")
                        extents = [int(v) for v in re.findall(r"\d+", frame.split("=")[-1])]
                        top_left = d.window_origin(window)
                        self.assertLessEqual(top_left[1] + height + extents[3],
                                             int(screen.split("x")[1]), frame)
                finally:
                    d.close()

    def test_tray_icon_without_a_theme_folder_is_a_file(self):
        # Moved away from its icons, the program offers the icon as a file.
        d = self.desktop()
        program = os.path.join(d.folder, "bin", "kelvora")
        os.makedirs(os.path.dirname(program))
        shutil.copy(KELVORA, program)
        d.start(["--hidden"], program=program)
        props = d.tray_properties(d.tray_item())
        icon = props["IconName"]
        self.assertEqual(props["IconThemePath"], "")
        self.assertTrue(icon.startswith(d.runtime), icon)
        self.assertEqual(png_size(icon), (32, 32))
        with open(os.path.join(KELVORA_SOURCE, "icons", "tray", "32x32.png"), "rb") as f, \
                open(icon, "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_window_icon_is_the_programs(self):
        d = self.desktop()
        d.start()
        window = d.main_window()
        icon = d.x("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32x",
                   " $0+", "_NET_WM_ICON")
        words = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", icon)]
        self.assertEqual(words[:2], [32, 32], icon[:200])
        words = words[2:]
        # The icon's pixels are those of icons/tray/32x32.png (ARGB, row by row).
        want = subprocess.run(["convert", os.path.join(KELVORA_SOURCE, "icons", "tray", "32x32.png"),
                               "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
        centre = (16 * 32 + 16) * 4
        r, g, b, a = want[centre:centre + 4]
        self.assertEqual(len(words), 32 * 32)
        self.assertEqual(words[16 * 32 + 16], (a << 24) | (r << 16) | (g << 8) | b)

    def test_first_frames_in_the_pages_appearance(self):
        # From the first frame the window shows the background of the
        # appearance the page is drawn in, never the other one.
        for theme, own, other in [("Adwaita", "f3f2f7", "0b0a10"),
                                  ("Adwaita:dark", "0b0a10", "f3f2f7")]:
            with self.subTest(theme=theme):
                d = Desktop(extra_env={"GTK_THEME": theme})
                try:
                    d.start()
                    window = wait_for(lambda: (d.visible_windows() or [None])[0], step=0.005,
                                      what="window mapped")
                    seen = []
                    deadline = time.monotonic() + 2.0
                    while time.monotonic() < deadline:
                        shot = d.screenshot("first-frames.png", window)
                        seen.append(d.pixel(shot, 5, 300))
                    self.assertNotIn(other, seen, theme)
                    self.assertEqual(seen[-1], own, theme)
                finally:
                    d.close()

    def test_zoom_follows_the_desktop_text_scale(self):
        # The text scale as a settings daemon publishes it (Xft/DPI), at
        # start and when the user changes it while the window is open: the
        # page zooms, and the window grows with it, so that the screen keeps
        # its layout: the same width in CSS pixels, nothing wider than the
        # window, the code on one line and the QR code in view.
        d = self.desktop()
        manager = d.processes.spawn([desktop.PYTHON, os.path.join(HERE, "xsettings.py"), "144"],
                                    env=d.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        said = desktop.LineReader(manager.stdout)
        said.wait_line("^ready$")
        app = self.probe_ready(d)
        window = d.main_window()
        layout = lambda: app.js("""
            const code = document.querySelector('.code'), qr = document.querySelector('.qr');
            const line = parseFloat(getComputedStyle(code).lineHeight);
            return [innerWidth, document.documentElement.scrollWidth,
                    Math.round(code.getBoundingClientRect().height / line),
                    qr ? qr.getBoundingClientRect().top < innerHeight : null]""")
        wait_for(lambda: d.geometry(window)[0] == 630, timeout=5,
                 what="the window 150 %% wide at start (is %r)" % (d.geometry(window),))
        self.assertEqual(app.js("return getComputedStyle(document.body).fontSize"), "14px")
        for dpi, width in [(144, 630), (96, 420), (192, 840), (120, 525)]:
            start = said.count()
            manager.stdin.write(b"%d\n" % dpi)
            manager.stdin.flush()
            said.wait_line("^published", start)
            wait_for(lambda: d.geometry(window)[0] == width and layout()[0] == 420, timeout=5,
                     what="the window %d px wide at %d dpi, its page 420 (are %r, %r)"
                     % (width, dpi, d.geometry(window), layout()))
            page, content, code_lines, qr_in_view = layout()
            self.assertLessEqual(content, page, "nothing wider than the page at %d dpi" % dpi)
            self.assertEqual(code_lines, 1, "the code on one line at %d dpi" % dpi)
            self.assertIn(qr_in_view, (True, None), "the QR code in view at %d dpi" % dpi)
        # The keyboard's zoom shortcuts still change nothing.
        d.xdotool("key", "--window", str(window), "ctrl+plus")
        time.sleep(0.3)
        self.assertEqual(layout()[0], 420)

    # -- the page and its security ------------------------------------------------------
    def test_page_served_with_policy(self):
        d = self.desktop()
        app = self.probe_ready(d)
        self.assertEqual(app.js("return location.href"), "kelvora://app/index.html")
        self.assertEqual(app.js("return location.origin"), "kelvora://app")
        answers = app.js("""
            const out = {};
            for (const path of ['/index.html', '/assets/app.js', '/assets/style.css',
                                '/assets/sora-latin-700-normal.woff2',
                                '/assets/manrope-latin-500-normal.woff', '/missing.js',
                                '/assets/../index.html.bak']) {
              const r = await fetch(path);
              out[path] = [r.status, r.headers.get('content-type'),
                           r.headers.get('content-security-policy'), (await r.arrayBuffer()).byteLength];
            }
            return out;""")
        dist = os.path.join(KELVORA_BINARY, "page-dist")
        expected_types = {
            "/index.html": "text/html; charset=utf-8",
            "/assets/app.js": "text/javascript; charset=utf-8",
            "/assets/style.css": "text/css; charset=utf-8",
            "/assets/sora-latin-700-normal.woff2": "font/woff2",
            "/assets/manrope-latin-500-normal.woff": "font/woff",
        }
        for path, content_type in expected_types.items():
            status, got_type, policy, size = answers[path]
            self.assertEqual((status, got_type, policy), (200, content_type, CSP), path)
            self.assertEqual(size, os.path.getsize(dist + path), path)
        for path in ("/missing.js", "/assets/../index.html.bak"):
            self.assertEqual(answers[path][0], 404, path)
            self.assertEqual(answers[path][2], CSP, path)
        # The policy is enforced: a loopback port outside connect-src is never reached.
        server = LoopbackServer()
        self.addCleanup(server.close)
        outcome = app.js("try { await fetch('http://127.0.0.1:%d/x'); return 'fetched'; }"
                         " catch (e) { return 'blocked'; }" % server.port)
        self.assertEqual(outcome, "blocked")
        self.assertEqual(app.js("try { eval('1'); return 'eval ran'; } catch (e) { return 'blocked'; }"),
                         "blocked")
        self.assertEqual(server.hits, [])
        # No site data on disk: the web context is ephemeral.
        app.js("localStorage.setItem('k', 'v'); return true")
        for folder in ("data", "cache"):
            root = os.path.join(d.home, folder)
            stored = [os.path.join(p, f) for p, _, fs in os.walk(root) for f in fs
                      if "mesa_shader_cache" not in p]
            self.assertEqual(stored, [], folder)

    def test_bridge_commands(self):
        d = self.desktop()
        app = self.probe_ready(d)
        # The page's own world has no handler: only the relay can post.
        self.assertEqual(app.js("return typeof (window.webkit && window.webkit.messageHandlers &&"
                                " window.webkit.messageHandlers.kelvora)"), "undefined")
        # The drawing page's two commands are answered.
        for name, args in [("page_ready", {}), ("page_action", {"action": "new-code"})]:
            self.assertEqual(app.call_host(name, args), {"id": 7, "ok": True, "value": None}, name)

    def test_native_commands_refused_to_page(self):
        d = self.desktop()
        app = self.probe_ready(d)
        # Every other command is the native side's own: the page gets the
        # refusal of an unknown name and nothing runs.
        for name, args in [("start_tracking", {}), ("stop_tracking", {}), ("drain_samples", {}),
                           ("device_info", {}), ("dev_log", {"message": "x"}), ("enable", {}),
                           ("disable", {}), ("is_enabled", {}), ("app_name", {}),
                           ("app_version", {}), ("app_identifier", {})]:
            self.assertEqual(app.call_host(name, args),
                             {"id": 7, "ok": False, "error": "unknown command: " + name}, name)
        self.assertFalse(os.path.exists(os.path.join(d.home, "config", "autostart")))
        # The native side still calls them: the engine thread has read the
        # device information and drawn the pairing screen.
        self.assertEqual(app.js("return document.querySelector('h1').textContent"),
                         "Link this computer")
        self.assertTrue(app.alive())

    def test_zoom_shortcuts_inert(self):
        d = self.desktop()
        app = self.probe_ready(d)
        window = d.main_window()
        d.xdotool("mousemove", "--window", str(window), "200", "300")
        for key in ("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+minus", "ctrl+0"):
            d.xdotool("key", "--window", str(window), key)
        d.xdotool("keydown", "ctrl")
        d.xdotool("click", "--repeat", "5", "4")  # wheel up
        d.xdotool("keyup", "ctrl")
        app.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
               " return true")
        self.assertEqual(app.js("return [innerWidth, devicePixelRatio]"), [420, 1])

    def test_bridge_refusals(self):
        d = self.desktop()
        app = self.probe_ready(d)
        cases = [
            # (detail, expected error fragment)
            ({"id": 1, "name": "close_window", "args": {}}, "unknown command: close_window"),
            ({"id": 1, "name": "window_destroy", "args": {}}, "unknown command"),
            ({"id": 1, "name": "page_action", "args": {}}, "invalid arguments for page_action"),
            ({"id": 1, "name": "page_action", "args": {"action": 5}},
             "invalid arguments for page_action"),
            ({"id": 1, "name": "page_action", "args": {"action": None}}, "invalid arguments"),
            ({"id": 1, "name": "page_ready", "args": []}, "must be a JSON object"),
            ({"id": 1, "name": "page_ready", "args": "x"}, "must be a JSON object"),
            ({"id": 1, "name": "page_ready", "args": None}, "must be a JSON object"),
            ({"id": 1, "name": 42, "args": {}}, "invalid arguments"),
            ({"id": 1, "args": {}}, "invalid arguments"),
            ({"id": 1, "name": "page_action", "args": {"action": "y" * (2 << 20)}}, "too large"),
            ({"id": 1, "name": "x" * 5000, "args": {}}, "unknown command"),
        ]
        for detail, fragment in cases:
            reply = app.call_host(None, raw_detail=json.dumps(detail))
            self.assertEqual(reply["ok"], False, detail.get("name"))
            self.assertIn(fragment, reply["error"])
            self.assertLess(len(reply["error"]), 300)
        # An unknown command changes nothing; the bridge still answers.
        self.assertEqual(app.call_host("page_ready")["ok"], True)
        self.assertTrue(app.alive())

    def test_foreign_loads_refused(self):
        d = self.desktop()
        app = self.probe_ready(d)
        server = LoopbackServer()
        self.addCleanup(server.close)
        foreign = "http://127.0.0.1:%d/page" % server.port
        # A frame from another origin, a data: frame and a srcdoc frame never load.
        start = app.out.count()
        app.js("""
            for (const src of ['%s', 'data:text/html,<p>x</p>']) {
              const f = document.createElement('iframe'); f.src = src; document.body.appendChild(f);
            }
            const s = document.createElement('iframe'); s.srcdoc = '<p>x</p>';
            document.body.appendChild(s);
            await new Promise((r) => setTimeout(r, 1000));
            return true;""" % foreign)
        # Navigating the top frame away and opening windows are refused.
        app.js("window.open('%s'); window.open('kelvora://app/index.html'); return true" % foreign)
        app.js("location.href = '%s'; return true" % foreign)
        time.sleep(1.0)
        self.assertEqual(app.js("return location.href"), "kelvora://app/index.html")
        app.js("location.href = 'about:blank'; return true")
        time.sleep(0.5)
        self.assertEqual(app.js("return location.origin"), "kelvora://app")
        self.assertEqual(server.hits, [])
        self.assertEqual(len(d.visible_windows()), 1)
        refused = [line for line in app.out.lines[start:] if line.startswith("event refused")]
        self.assertTrue(any(foreign in line for line in refused), refused)
        self.assertTrue(any("about:blank" in line for line in refused), refused)
        # The page still reaches the host afterwards.
        self.assertEqual(app.call_host("page_ready")["ok"], True)

    def window_started(self, app, start=0):
        """The pid of the window process kelvora-probe says it started."""
        _, m = app.out.wait_line(r"^event window-started (\d+)$", start)
        return int(m.group(1))

    def test_window_process_ends_when_hidden(self):
        d = self.desktop()
        app = self.probe_ready(d)
        item = d.tray_item()
        window = d.main_window()
        shown_by = self.window_started(app)
        web = wait_for(lambda: web_processes(shown_by), what="web processes")
        self.assertEqual(web_processes(app.pid), [])  # the core holds no web engine
        start = app.out.count()
        d.xdotool("windowunmap", str(window))  # not a close: the window stays
        time.sleep(0.3)
        d.xdotool("windowmap", str(window))
        self.assertEqual([l for l in app.out.lines[start:] if "released" in l or "ended" in l], [])
        # The window manager's close: sent by hand without one.
        d.close_window(window)
        app.out.wait_line("^event view-released$", start)
        app.out.wait_line("^event window-ended %d$" % shown_by, start)
        wait_for(lambda: not any(os.path.exists("/proc/%d" % pid) for pid in [shown_by] + web),
                 what="the window process and its web processes ended", timeout=20)
        self.assertEqual(d.visible_windows(), [])
        self.assertTrue(app.alive())
        self.assertEqual(app.js_outcome("return 1"), ("error", "no-view"))
        start = app.out.count()
        d.click_tray(item, "Open Kelvora")
        self.assertNotEqual(self.window_started(app, start), shown_by)
        app.out.wait_line("^event view-created$", start)
        app.out.wait_line("^event drawn$", start)
        self.assertEqual(app.js("return location.href"), "kelvora://app/index.html")

    def test_killed_window_process_starts_again(self):
        d = self.desktop()
        app = self.probe_ready(d)
        item = d.tray_item()
        d.main_window()
        pid = self.window_started(app)
        for signal_number, again in [(signal.SIGKILL, lambda: d.click_tray(item, "Open Kelvora")),
                                     (signal.SIGABRT, lambda: d.run_to_end([]))]:
            with self.subTest(signal=signal_number):
                start = app.out.count()
                os.kill(pid, signal_number)
                app.out.wait_line("^event window-ended %d$" % pid, start)
                wait_for(lambda: not d.visible_windows(), what="the window gone with its process")
                self.assertTrue(app.alive())
                self.assertEqual(app.js_outcome("return 1"), ("error", "no-view"))
                # The next showing (tray, or a second start) makes a new one.
                again()
                killed, pid = pid, self.window_started(app, start)
                self.assertNotEqual(pid, killed)
                app.out.wait_line("^event drawn$", start)
                d.main_window()
                self.assertEqual(app.js("return document.querySelector('h1').textContent"),
                                 "Link this computer")

    def test_core_never_waits_for_a_stopped_window_process(self):
        # A window process that takes nothing (stopped) holds up neither the
        # tray, nor a second start, nor the drawings, which wait as the latest one.
        d = self.desktop()
        app = self.probe_ready(d)
        item = d.tray_item()
        d.main_window()
        pid = self.window_started(app)
        os.kill(pid, signal.SIGSTOP)
        try:
            deadline = time.monotonic() + 3.0  # past a few ticks' drawings
            while time.monotonic() < deadline:
                self.assertEqual([p.get("label") for _, p in d.tray_menu(item)],
                                 ["Open Kelvora", "Quit"])
                d.click_tray(item, "Open Kelvora")
                time.sleep(0.2)
            self.assertEqual(d.run_to_end([], timeout=10).returncode, 0)
            self.assertTrue(app.alive())
        finally:
            os.kill(pid, signal.SIGCONT)
        start = app.out.count()
        app.out.wait_line("^event drawn$", start)
        self.assertEqual(app.js("return document.querySelector('h1').textContent"),
                         "Link this computer")
        self.assertEqual(self.window_started(app), pid)  # the same process goes on

    def test_core_memory_back_after_close(self):
        # The core's own memory after the window was shown and closed is what
        # it was before the first showing: the window's cost leaves with its process.
        d = self.desktop()
        app = d.start(["--hidden"], probe=True)
        item = d.tray_item()
        time.sleep(2.0)  # past start-up: the first pairing code and drawing
        before = anonymous_kib(app.pid)
        for _ in range(2):
            start = app.out.count()
            d.click_tray(item, "Open Kelvora")
            pid = self.window_started(app, start)
            app.out.wait_line("^event drawn$", start)
            d.close_window(d.main_window())
            app.out.wait_line("^event window-ended %d$" % pid, start)
        wait_for(lambda: anonymous_kib(app.pid) <= before + CORE_MEMORY_MARGIN_KIB, timeout=10,
                 what="the core's anonymous memory back near %d KiB (is %d KiB)" % (
                     before, anonymous_kib(app.pid)))

    def test_screenshots(self):
        global LINKED_SCREEN_TREE
        LINKED_SCREEN_TREE = linked_screen_tree()
        # Dark and light appearance follow the system theme; the window is
        # dark from its first frame either way.
        for name, theme, page_background in [("dark", "Adwaita:dark", "0b0a10"),
                                             ("light", "Adwaita", "f3f2f7")]:
            d = Desktop(extra_env={"GTK_THEME": theme})
            try:
                app = d.start(probe=True)
                app.out.wait_line("^event drawn$")
                window = d.main_window()
                # A real screen, as the screen builders make it.
                app.js("window.kelvoraDraw(%s); return true" % LINKED_SCREEN_TREE)
                app.js("await document.fonts.ready;"
                       " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                       " return true")
                time.sleep(0.5)
                shot = d.screenshot("shell-%s.png" % name, window)
                self.assertEqual(d.pixel(shot, 5, 320), page_background, name)
                scheme = app.js("return matchMedia('(prefers-color-scheme: dark)').matches")
                self.assertEqual(scheme, name == "dark")
            finally:
                d.close()


# The window's opening height where the screen has room (1024 px high).
OPENING_HEIGHT = 850
KELVORA_SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
KELVORA_BINARY = None
KELVORA_DEV = None
LINKED_SCREEN_TREE = None

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--dev", required=True)
    options, rest = parser.parse_known_args()
    KELVORA, PROBE, OUT, KELVORA_DEV = options.kelvora, options.probe, options.out, options.dev
    # kelvora lives in <build>/src/shell/.
    KELVORA_BINARY = os.path.abspath(os.path.join(os.path.dirname(KELVORA), "..", ".."))
    isolate()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

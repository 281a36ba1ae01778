"""Real browsers on a private desktop (tests/support/desktop.py), with the
accessibility switch on and pages served under real-looking names.

  - openbox as the window manager, so the browser's frame becomes ACTIVE;
  - the session bus's accessibility switch (org.a11y.Status.IsEnabled) on
    before any browser starts (the Chromium family reads it only then);
  - site_server.py on 127.0.0.1:80 and :443 of the run's own network
    namespace, and a private /etc/hosts (bound over the real one in the
    run's own mount namespace) that sends the test's names there;
  - Firefox ESR and Chromium with fresh profiles, in English or German.

BrowserDesktop is that on Xvfb; SwayBrowserDesktop is the same for Firefox
on headless sway (Wayland), run as the unprivileged test user (Firefox
refuses to run as root in another user's session), with a virtual keyboard
held on the seat (without one no frame is ACTIVE). Both give a test the
same means: start a browser, press keys and type into the front window,
run a program of the session, know when a page was served.

Needs the private namespaces of desktop.isolate(); without them the suites
skip, saying so.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import GLib

import desktop
import wayland_desktop
from desktop import PYTHON, LineReader, Processes, isolate, wait_for  # noqa: F401

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_NAMES = ("www.youtube.com", "docs.google.com", "github.com", "www.example.org")

FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.aboutwelcome.enabled": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "startup.homepage_welcome_url": "",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.policy.firstRunURL": "",
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "browser.sessionstore.resume_from_crash": False,
    "browser.tabs.warnOnClose": False,
    "app.update.enabled": False,
    # The test's names are served over plain HTTP: no HSTS preload list,
    # no upgrade to HTTPS first.
    "network.stricttransportsecurity.preloadlist": False,
    "dom.security.https_first": False,
    "dom.security.https_only_mode": False,
    "browser.fixup.fallback-to-https": False,
    "network.dns.disableIPv6": True,
    "network.trr.mode": 5,  # names from /etc/hosts, never DNS over HTTPS
    "network.proxy.type": 0,
    # The run's network namespace has only loopback: not "offline" for that.
    "network.manage-offline-status": False,
    "network.offline-mirrors-connectivity": False,
}

LANGUAGES = {"en": "en_US.UTF-8", "de": "de_DE.UTF-8"}


def can_run(desktop_class):
    """None when the browsers of `desktop_class` can run here, else why not."""
    if not desktop._in_private_namespaces():
        return "no private network and mount namespaces for a private /etc/hosts"
    for program in desktop_class.REQUIRES:
        if not shutil.which(program):
            return program + " is not installed"
    return None


def js_pref(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    return '"%s"' % value


class Browser:
    """One running browser; `kind` is "firefox" or "chromium". Keys go to
    the front window through its desktop."""

    def __init__(self, desk, kind, proc, log=None):
        self.desktop, self.kind, self.proc, self.log = desk, kind, proc, log

    def window(self, timeout=60):
        """Waits until the browser's window is on show; if it does not come,
        says whether the browser still runs and how its log ends."""
        try:
            return self.desktop.browser_window(self.kind, timeout)
        except AssertionError as error:
            ended = self.proc.poll()
            state = "still running" if ended is None else "ended with %s" % ended
            tail = ""
            if self.log and os.path.exists(self.log):
                with open(self.log, "rb") as log:
                    tail = log.read()[-3000:].decode(errors="replace")
            raise AssertionError("%s (%s %s; its log ends:\n%s)" % (error, self.kind, state, tail))

    def key(self, *keys):
        """Each of `keys` (xdotool's names: "ctrl+l", "Return") pressed."""
        self.desktop.key(*keys)

    def type_text(self, text):
        self.desktop.type_text(text)

    def focus_address_field(self):
        self.key("ctrl+l")

    def navigate(self, address):
        self.focus_address_field()
        if self.kind == "epiphany":
            self.key("ctrl+a")  # GNOME Web 48 puts the cursor at the start, selecting nothing
        self.type_text(address)
        self.key("Return")

    def new_tab(self):
        """A new tab in front; its address field takes keys once the tab is
        there, which takes a moment."""
        self.key("ctrl+t")
        time.sleep(1.0)

    def next_tab(self):
        """The next tab in front; a moment later the browser gives the focus
        back to that tab's page (which would take it from a field)."""
        self.key("ctrl+Tab")
        time.sleep(1.0)


class Site:
    """The test's names served from this run's network namespace: a private
    /etc/hosts bound over the real one, and site_server.py on 127.0.0.1."""

    def __init__(self, processes, folder):
        hosts = os.path.join(folder, "hosts")
        with open(hosts, "w") as out:
            out.write("127.0.0.1 localhost\n::1 localhost\n")
            for name in SITE_NAMES:
                out.write("127.0.0.1 %s\n" % name)
        os.chmod(hosts, 0o644)
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        self.hosts_mounted = True
        # Name lookups with AI_ADDRCONFIG (Firefox's) find nothing while the
        # only IPv4 address is 127.0.0.1: a second one on loopback.
        if "10.213.0.1/" not in subprocess.run(["ip", "addr", "show", "dev", "lo"],
                                               capture_output=True, text=True).stdout:
            subprocess.run(["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"], check=True,
                           capture_output=True)
        proc = processes.spawn([PYTHON, os.path.join(HERE, "site_server.py"), folder],
                               stdout=subprocess.PIPE)
        self.served = LineReader(proc.stdout)
        self.served.wait_line("^ready$", timeout=30)

    def wait_served(self, host_and_path, start, timeout=30):
        """The wall time (epoch ms) at which the site served `host_and_path`,
        looking at what it served from line `start` on."""
        _, m = self.served.wait_line(r"^served %s (\d+)$" % re.escape(host_and_path), start,
                                     timeout)
        return int(m.group(1))

    def close(self):
        if self.hosts_mounted:
            subprocess.run(["umount", "/etc/hosts"], check=False)  # for the run's next desktop
            self.hosts_mounted = False


def write_firefox_profile(profile, language):
    """A fresh profile folder with the test's preferences; the arguments
    that start Firefox ESR on it."""
    os.makedirs(profile)
    prefs = dict(FIREFOX_PREFS)
    if language != "en":
        prefs["intl.locale.requested"] = language
    with open(os.path.join(profile, "user.js"), "w") as out:
        for name, value in prefs.items():
            out.write('user_pref("%s", %s);\n' % (name, js_pref(value)))
    return ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile]


class BrowserSite:
    """What both browser desktops share: the site and when it served a page."""

    def wait_served(self, host_and_path, start, timeout=30):
        return self.site.wait_served(host_and_path, start, timeout)

    @property
    def served(self):
        return self.site.served

    def start_browser(self, kind, urls):
        return self.start_firefox(urls) if kind == "firefox" else self.start_chromium(urls)

    def _start_logged(self, kind, spawn):
        """A Browser of `kind` from `spawn(log)`, its standard error in the
        desktop folder's <kind>.log."""
        path = os.path.join(self.folder, kind + ".log")
        with open(path, "wb") as log:
            return Browser(self, kind, spawn(log), path)

    def open_page(self, browser, host_and_path):
        """Opens the test site's `host_and_path` in the front tab through the
        address field; the wall time (epoch ms) the site served it. Typed
        once more when the first keys went elsewhere (under load a browser
        may hand the focus back to the page after they were sent)."""
        for timeout in (10, 30):
            start = self.served.count()
            browser.navigate(site_url(browser.kind, host_and_path))
            try:
                return self.wait_served(host_and_path, start, timeout)
            except AssertionError:
                if timeout == 30:
                    raise
                browser.key("Escape", "Escape")


class BrowserDesktop(BrowserSite, desktop.Desktop):
    """A private desktop with openbox, the accessibility switch on and the
    test site under its names."""

    REQUIRES = ("firefox-esr", "chromium", "openbox")
    xdg_folders = {"XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache"}

    def __init__(self, out, language="en", processes=None, folder=None, watcher=False,
                 accessibility=True):
        """A desktop of its own, or one below `folder` whose processes belong
        to `processes` (an end-to-end scenario's)."""
        self.owns_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="kelvora-browser-")
        self.processes = processes or Processes()
        self.language = language
        try:
            super().__init__(self.processes, self.folder, out, watcher=watcher)
            # The browsers load the accessibility bridge only without this.
            self.env.pop("NO_AT_BRIDGE", None)
            self.env.update(LANG=LANGUAGES[language], LANGUAGE=language,
                            LC_ALL=LANGUAGES[language])
            # Services the bus starts (the accessibility bus among them) see
            # this desktop, not the test runner's home: the accessibility
            # bus's socket goes below XDG_RUNTIME_DIR.
            self.dbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "UpdateActivationEnvironment",
                           GLib.Variant("(a{ss})", ({k: v for k, v in self.env.items()
                                                     if k != "DBUS_SESSION_BUS_ADDRESS"},)))
            self.processes.spawn(["openbox", "--sm-disable"], env=self.env)
            wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                     what="openbox")
            self.set_accessibility(accessibility)
            self.site = Site(self.processes, self.folder)
        except BaseException:
            self.close()
            raise

    # -- browsers ---------------------------------------------------------------
    def start_firefox(self, urls):
        argv = write_firefox_profile(os.path.join(self.folder, "firefox-profile"), self.language)
        return self._start_program("firefox", argv + list(urls))

    def start_chromium(self, urls):
        profile = os.path.join(self.folder, "chromium-profile")
        argv = ["chromium", "--user-data-dir=" + profile, "--no-first-run",
                "--no-default-browser-check", "--password-store=basic", "--test-type",
                "--ignore-certificate-errors", "--disable-features=HttpsUpgrades",
                "--lang=" + self.language]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")  # the sandbox refuses to run as root
        return self._start_program("chromium", argv + list(urls))

    def start_epiphany(self, urls):
        """GNOME Web on a profile folder of its own (an instance of its own)."""
        profile = os.path.join(self.folder, "epiphany-profile")
        os.makedirs(profile, exist_ok=True)
        argv = ["epiphany-browser", "--profile=" + profile]
        return self._start_program("epiphany", argv + list(urls))

    def _start_program(self, kind, argv):
        return self._start_logged(
            kind, lambda log: self.processes.spawn(argv, env=self.env, stderr=log))

    def spawn_program(self, argv, **kwargs):
        """A program of the session (the sampler, the reader)."""
        return self.processes.spawn(argv, env=self.env, **kwargs)

    # -- the front window ----------------------------------------------------------
    def browser_window(self, kind, timeout):
        """The browser's top-level window (the first visible one)."""
        cls = kind if kind in ("firefox", "epiphany") else "chromium"
        return wait_for(lambda: (self.xdotool("search", "--onlyvisible", "--class", cls)
                                 .split() or [None])[-1], timeout, step=0.2,
                        what=kind + " window")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def front_pid(self):
        out = self.xdotool("getactivewindow", "getwindowpid").strip()
        return int(out) if out.isdigit() else None

    def close(self):
        if getattr(self, "site", None):
            self.site.close()
        if self.owns_folder:
            self.processes.stop_all()
            shutil.rmtree(self.folder, ignore_errors=True)


# xdotool's modifier names -> wtype's
WTYPE_MODIFIERS = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}


def wtype_arguments(combination):
    """wtype's arguments for one xdotool key combination ("ctrl+Tab")."""
    *modifiers, key = combination.split("+")
    names = [WTYPE_MODIFIERS[m] for m in modifiers]
    return ([a for m in names for a in ("-M", m)] + ["-k", key] +
            [a for m in reversed(names) for a in ("-m", m)])


class SwayBrowserDesktop(BrowserSite):
    """Headless sway as the test user, its session bus with the
    accessibility switch on, the site, and Firefox ESR on Wayland."""

    REQUIRES = ("firefox-esr", "sway", "wtype")
    APP_IDS = {"firefox": "firefox-esr"}

    def __init__(self, out, language="en"):
        self.out, self.language = out, language
        self.folder = tempfile.mkdtemp(prefix="kelvora-sway-browser-")
        self.processes = Processes()
        self.site = None
        try:
            self.sway = wayland_desktop.Sway(self.processes, self.folder)
            self.sway.env.pop("NO_AT_BRIDGE", None)  # the browsers load the bridge only without it
            self.sway.env.update(LANG=LANGUAGES[language], LANGUAGE=language,
                                 LC_ALL=LANGUAGES[language])
            self.set_accessibility(True)
            # Without a keyboard on the seat no window is ACTIVE for the
            # accessibility bus: a virtual one, held for the whole run.
            self.sway.spawn(["wtype", "-s", "900000", "-k", "Shift_L"])
            self.site = Site(self.processes, self.folder)
        except BaseException:
            self.close()
            raise

    @property
    def env(self):
        return self.sway.env

    def set_accessibility(self, on):
        self.sway.bus_send("--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                           "string:IsEnabled", "variant:boolean:" + ("true" if on else "false"))

    def start_firefox(self, urls):
        profile = os.path.join(self.sway.home, "firefox-profile")
        argv = write_firefox_profile(profile, self.language)
        for path in (profile, os.path.join(profile, "user.js")):
            self.sway.user.own(path)
        return self._start_logged("firefox", lambda log: self.sway.spawn(
            argv + list(urls), {"MOZ_ENABLE_WAYLAND": "1"}, stderr=log))

    def start_chromium(self, urls):
        raise unittest.SkipTest("only Firefox is run on sway")

    def spawn_program(self, argv, **kwargs):
        """A program of the session, copied where the test user may run it."""
        program = self.sway.copy_program(argv[0])
        return self.sway.spawn([program] + list(argv[1:]), **kwargs)

    def browser_window(self, kind, timeout):
        app_id = self.APP_IDS[kind]
        return wait_for(lambda: self.sway.focused_app_id() == app_id, timeout, step=0.2,
                        what=app_id + " in front")

    # Every wtype run is a new virtual keyboard whose keymap the browser
    # takes a moment to load: keys sent at once are lost ("ht" of "http").
    KEYMAP_PAUSE = ["-s", "300"]

    def key(self, *keys):
        self.sway.run(["wtype"] + self.KEYMAP_PAUSE +
                      [a for combination in keys for a in wtype_arguments(combination)])

    def type_text(self, text):
        self.sway.run(["wtype"] + self.KEYMAP_PAUSE + ["-d", "20", text])

    def front_pid(self):
        return None  # the foreign-toplevel list has no process ids

    def screenshot(self, name):
        """A PNG of the output, where grim is installed."""
        if not shutil.which("grim"):
            return
        shot = os.path.join(self.sway.runtime, "shot.png")
        if self.sway.run(["grim", shot], check=False).returncode != 0:
            return None
        os.makedirs(self.out, exist_ok=True)
        shutil.copy(shot, os.path.join(self.out, name))
        return os.path.join(self.out, name)

    def close(self):
        if self.site:
            self.site.close()
        self.processes.stop_all()
        shutil.rmtree(self.folder, ignore_errors=True)


def site_url(kind, host_and_path):
    """The address a test opens: Chromium knows several of these names as
    HTTPS-only (HSTS preload), so it gets them over HTTPS with the run's own
    certificate accepted; Firefox, whose preload list is off, over HTTP."""
    return ("https://" if kind == "chromium" else "http://") + host_and_path


# -- suites --------------------------------------------------------------------

LANGUAGE_NAMES = {"en": "english", "de": "german"}
OUT = None  # where screenshots go: the suite's --out


def for_each_browser_and_language(cls):
    """Adds test_<browser>_<language> to `cls` for each browser and UI
    language on Xvfb, and test_firefox_sway for Firefox on sway, each
    running cls.walk_through(desktop, kind) on a new desktop of its own."""
    def case(desktop_class, kind, code):
        def run(self):
            problem = can_run(desktop_class)
            if problem:
                self.skipTest(problem)
            desk = desktop_class(OUT, code)
            self.addCleanup(desk.close)
            self.walk_through(desk, kind)
        return run
    for kind in ("firefox", "chromium"):
        for code, language in LANGUAGE_NAMES.items():
            setattr(cls, "test_%s_%s" % (kind, language), case(BrowserDesktop, kind, code))
    cls.test_firefox_sway = case(SwayBrowserDesktop, "firefox", "en")
    return cls


def main(args, programs):
    """Entry of a browser suite: `programs` are the option names of the
    programs it runs (their absolute paths land in `args`), then --out."""
    parser = argparse.ArgumentParser()
    for name in programs + ["out"]:
        parser.add_argument("--" + name, required=True)
    options, rest = parser.parse_known_args()
    for name in programs + ["out"]:
        setattr(args, name, os.path.abspath(getattr(options, name)))
    global OUT
    OUT = args.out
    isolate()
    desktop.run_suite([sys.argv[0]] + rest)

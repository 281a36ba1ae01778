"""Real browsers on a private desktop (tests/support/desktop.py), with the
accessibility switch on and pages served under real-looking names.

  - openbox as the window manager, so the browser's frame becomes ACTIVE;
  - the session bus's accessibility switch (org.a11y.Status.IsEnabled) on
    before any browser starts (the Chromium family reads it only then);
  - site_server.py on 127.0.0.1:80 and :443 of the run's own network
    namespace, and a private /etc/hosts (bound over the real one in the
    run's own mount namespace) that sends the test's names there;
  - Firefox ESR and Chromium with fresh profiles, in English or German.

Needs the private namespaces of desktop.isolate(); without them the suites
skip, saying so.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

from gi.repository import GLib

import desktop
from desktop import PYTHON, LineReader, Processes, wait_for  # noqa: F401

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


def can_run():
    """None when browsers can run here, else why not."""
    if not desktop._in_private_namespaces():
        return "no private network and mount namespaces for a private /etc/hosts"
    for program in ("firefox-esr", "chromium", "openbox"):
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
    """One running browser; `kind` is "firefox" or "chromium"."""

    def __init__(self, desk, kind, proc):
        self.desktop, self.kind, self.proc = desk, kind, proc

    def window(self, timeout=30):
        """The browser's top-level window (the first visible one)."""
        cls = "firefox" if self.kind == "firefox" else "chromium"
        return wait_for(lambda: (self.desktop.xdotool("search", "--onlyvisible", "--class", cls)
                                 .split() or [None])[-1], timeout, step=0.2,
                        what=self.kind + " window")

    def key(self, *keys):
        self.desktop.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.desktop.xdotool("type", "--delay", "20", text)

    def focus_address_field(self):
        self.key("ctrl+l")

    def navigate(self, address):
        self.focus_address_field()
        self.type_text(address)
        self.key("Return")

    def leave_address_field(self):
        """Gives the focus back to the page (Escape twice undoes the edit)."""
        self.key("Escape", "Escape")
        self.key("F6") if self.kind == "firefox" else self.key("F6", "F6")

    def new_tab(self):
        """A new tab in front; its address field takes keys once the tab is
        there, which takes a moment."""
        self.key("ctrl+t")
        time.sleep(1.0)

    def next_tab(self):
        self.key("ctrl+Tab")


class BrowserDesktop(desktop.Desktop):
    """A private desktop with openbox, the accessibility switch on and the
    test site under its names."""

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
            self._serve_site()
        except BaseException:
            self.close()
            raise

    def accessibility(self):
        return self.dbus_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                              "Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled")),
                              "(v)")[0]

    # -- the accessibility switch ------------------------------------------------
    def set_accessibility(self, on):
        self.dbus_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                       GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                              GLib.Variant("b", on))))

    # -- the site ---------------------------------------------------------------
    def _serve_site(self):
        hosts = os.path.join(self.folder, "hosts")
        with open(hosts, "w") as out:
            out.write("127.0.0.1 localhost\n::1 localhost\n")
            for name in SITE_NAMES:
                out.write("127.0.0.1 %s\n" % name)
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        # Name lookups with AI_ADDRCONFIG (Firefox's) find nothing while the
        # only IPv4 address is 127.0.0.1: a second one on loopback.
        subprocess.run(["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"], check=True,
                       capture_output=True)
        proc = self.processes.spawn([PYTHON, os.path.join(HERE, "site_server.py"), self.folder],
                                    stdout=subprocess.PIPE)
        self.served = LineReader(proc.stdout)
        self.served.wait_line("^ready$", timeout=30)

    def wait_served(self, host_and_path, start, timeout=30):
        """The wall time (epoch ms) at which the site served `host_and_path`,
        looking at what it served from line `start` on."""
        _, m = self.served.wait_line(r"^served %s (\d+)$" % re.escape(host_and_path), start,
                                     timeout)
        return int(m.group(1))

    # -- browsers ---------------------------------------------------------------
    def start_firefox(self, urls):
        profile = os.path.join(self.folder, "firefox-profile")
        os.makedirs(profile)
        prefs = dict(FIREFOX_PREFS)
        if self.language != "en":
            prefs["intl.locale.requested"] = self.language
        with open(os.path.join(profile, "user.js"), "w") as out:
            for name, value in prefs.items():
                out.write('user_pref("%s", %s);\n' % (name, js_pref(value)))
        return Browser(self, "firefox", self._spawn_logged(
            ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile] + list(urls),
            "firefox.log"))

    def start_chromium(self, urls):
        profile = os.path.join(self.folder, "chromium-profile")
        argv = ["chromium", "--user-data-dir=" + profile, "--no-first-run",
                "--no-default-browser-check", "--password-store=basic", "--test-type",
                "--ignore-certificate-errors", "--disable-features=HttpsUpgrades",
                "--lang=" + self.language]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")  # the sandbox refuses to run as root
        return Browser(self, "chromium", self._spawn_logged(argv + list(urls), "chromium.log"))

    def _spawn_logged(self, argv, log_name):
        with open(os.path.join(self.folder, log_name), "wb") as log:
            return self.processes.spawn(argv, env=self.env, stderr=log)

    def start_browser(self, kind, urls):
        return self.start_firefox(urls) if kind == "firefox" else self.start_chromium(urls)

    def front_pid(self):
        out = self.xdotool("getactivewindow", "getwindowpid").strip()
        return int(out) if out.isdigit() else None

    def close(self):
        if self.owns_folder:
            self.processes.stop_all()
            shutil.rmtree(self.folder, ignore_errors=True)


def site_url(kind, host_and_path):
    """The address a test opens: Chromium knows several of these names as
    HTTPS-only (HSTS preload), so it gets them over HTTPS with the run's own
    certificate accepted; Firefox, whose preload list is off, over HTTP."""
    return ("https://" if kind == "chromium" else "http://") + host_and_path

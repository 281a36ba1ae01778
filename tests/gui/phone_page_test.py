#!/usr/bin/python3
"""The local backend's phone simulator (/phone) in the real WebKitGTK view,
against the real backend: it asks for nothing that fails while no session
runs, keeps the session on show with its timeline across a reload, and
draws the states in the desktop window's colours.

Run: phone_page_test.py --build BUILD-DIR [unittest names]
"""
import json
import os
import re
import shutil
import sys
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop  # noqa: E402
from desktop import BACKEND_PORT, Processes, wait_for  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BACKEND = "http://127.0.0.1:%d" % BACKEND_PORT
KEY = "sb_publishable_kelvoraLocalDevelopmentKey_0001"
EMAIL = "demo@kelvora.local"  # the page's own default
BUILD = None


def backend(method, path, body=None, headers=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(BACKEND + path, data=data, method=method,
                                     headers=dict({"Content-Type": "application/json"},
                                                  **(headers or {})))
    with urllib.request.urlopen(request, timeout=5) as answer:
        text = answer.read().decode()
    return json.loads(text) if text else None


def link_a_computer(email):
    def pair(body):
        return backend("POST", "/functions/v1/pair_device", body,
                       {"apikey": KEY, "Authorization": "Bearer " + KEY})
    code = pair({"action": "start", "platform": "linux", "name": "box"})
    backend("POST", "/dev/v1/approve", {"code": code["code"], "email": email, "username": "demo"})
    pair({"action": "poll", "code": code["code"], "secret": code["secret"]})


def light_state_colours():
    """The desktop window's light colours of the states, from its style sheet."""
    with open(os.path.join(SOURCE, "page", "assets", "style.src.css")) as f:
        light = f.read().split("prefers-color-scheme: light", 1)[1].split("}", 1)[0]
    value = dict(re.findall(r"--([a-z-]+):\s*(#[0-9a-fA-F]+);", light))
    return {"work": value["focus"], "distract": value["distract"], "neutral": value["primary"],
            "unknown": value["grey"], "idle": value["grey"]}


class PhoneView:
    """One WebKitGTK view in a window on the test's display; it notes the
    status of every fetch the page makes (the browser's console would show
    the failed ones)."""

    RECORDER = """
      window.answered = [];
      const fetched = window.fetch;
      window.fetch = async (...args) => {
        const answer = await fetched(...args);
        window.answered.push([String(args[0]), answer.status]);
        return answer;
      };"""

    def __init__(self):
        import gi
        gi.require_version("Gtk", "3.0")
        gi.require_version("WebKit2", "4.1")
        from gi.repository import GLib, Gtk, WebKit2
        self.GLib = GLib
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript.new(
            self.RECORDER, WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView(web_context=WebKit2.WebContext.new_ephemeral(),
                                    user_content_manager=manager)
        self.window = Gtk.Window()
        self.window.set_default_size(800, 1000)
        self.window.add(self.view)
        self.window.show_all()
        self.loop = GLib.MainLoop()

    def pause(self, seconds):
        self.GLib.timeout_add(int(seconds * 1000), lambda: self.loop.quit() or False)
        self.loop.run()

    def load(self, url):
        self.view.load_uri(url)
        wait_for(lambda: self.pump() or not self.view.is_loading(), 20, what="the page loaded")

    def reload(self):
        self.view.reload()
        self.pause(0.2)
        wait_for(lambda: self.pump() or not self.view.is_loading(), 20, what="the page reloaded")

    def pump(self):
        self.pause(0.05)

    def js(self, expression):
        """The value of a JavaScript expression, through JSON."""
        result = {}

        def finished(view, outcome):
            result["value"] = view.evaluate_javascript_finish(outcome).to_string()
            self.loop.quit()
        self.view.evaluate_javascript("JSON.stringify(%s)" % expression, -1, None, None, None,
                                      finished)
        self.GLib.timeout_add(10000, lambda: self.loop.quit() or False)
        self.loop.run()
        if "value" not in result:
            raise AssertionError("the page did not answer " + expression)
        return json.loads(result["value"])

    def answered(self):
        """[path, status] of each fetch since the page was loaded."""
        return self.js("window.answered")

    def failed(self):
        return [a for a in self.answered() if a[1] >= 400]

    def text_of(self, element_id):
        return self.js("document.getElementById(%s).textContent" % json.dumps(element_id))

    def wait_text(self, element_id, pattern, timeout=15):
        last = {}

        def shows():
            self.pump()
            last["text"] = self.text_of(element_id)
            return re.search(pattern, last["text"])
        try:
            wait_for(shows, timeout, step=0.25, what="%s matching %r" % (element_id, pattern))
        except AssertionError as e:
            raise AssertionError("%s; it reads %r" % (e, last.get("text")))


class PhonePage(unittest.TestCase):
    # One display for all tests (GTK keeps to the display it opened first);
    # a fresh backend with an empty database and a fresh view for each.
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kelvora-phone-")
        cls.processes = Processes()
        d = desktop.Desktop(cls.processes, cls.folder, os.path.join(cls.folder, "shots"),
                            watcher=False)
        os.environ.update(DISPLAY=d.display, DBUS_SESSION_BUS_ADDRESS=d.bus, HOME=d.home,
                          XDG_RUNTIME_DIR=d.runtime, NO_AT_BRIDGE="1")

    @classmethod
    def tearDownClass(cls):
        cls.processes.stop_all()
        shutil.rmtree(cls.folder, True)

    def setUp(self):
        db = tempfile.mkdtemp(dir=self.folder)
        server = self.processes.spawn([
            os.path.join(BUILD, "tools", "devbackend", "kelvora-devbackend"),
            "--port", str(BACKEND_PORT), "--db", os.path.join(db, "db.sqlite")])
        self.addCleanup(self.processes.stop, server)
        wait_for(lambda: self.answers(), 20, what="the backend")
        self.phone = PhoneView()
        self.addCleanup(self.phone.window.destroy)

    @staticmethod
    def answers():
        try:
            backend("GET", "/dev/v1/health")
            return True
        except OSError:
            return False

    def test_idle_page_asks_for_nothing_that_fails(self):
        self.phone.load(BACKEND + "/phone")
        self.phone.pause(5)  # two rounds of its refresh
        self.assertEqual(self.phone.failed(), [])
        self.assertGreater(len(self.phone.answered()), 6)
        self.assertEqual(self.phone.text_of("segments-note"), "Start a session to see its timeline.")

    def test_an_ended_session_and_its_timeline_stay_on_show_across_a_reload(self):
        link_a_computer(EMAIL)
        self.phone.load(BACKEND + "/phone")
        session = backend("POST", "/dev/v1/sessions", {"email": EMAIL, "profile": "code",
                                                       "minutes": 10})
        self.phone.wait_text("session-label", r"^Running: code")
        backend("POST", "/dev/v1/sessions/%s/end" % session["id"])
        self.phone.wait_text("session-label", r"^Ended: code")
        self.phone.reload()
        self.phone.wait_text("session-label", r"^Ended: code")
        self.phone.wait_text("segments-note", r"^Nothing received yet\.$")
        self.assertEqual(self.phone.failed(), [])

    def test_states_in_the_desktop_windows_colours(self):
        self.phone.load(BACKEND + "/phone")
        style = "getComputedStyle(document.documentElement).getPropertyValue('--%s').trim()"
        for state, colour in light_state_colours().items():
            with self.subTest(state):
                self.assertEqual(self.phone.js(style % state).lower(), colour.lower())


if __name__ == "__main__":
    desktop.main_with_build(globals())

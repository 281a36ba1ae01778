#!/usr/bin/python3
"""The built page in the real WebKitGTK web view.

Serves page-dist under the kelvora scheme with the page's content security
policy, loads index.html, draws the trees of the native screen builders
(through kelvora-dev screen) and a hostile one through window.kelvoraDraw and
checks the document, the drawn DOM, the QR canvas, fonts, colours in both
appearances, layout, the user actions and screenshots.

Run:  page_view_test.py --dist <page-dist> --out <dir for screenshots> --screen-tool <kelvora-dev>
It starts its own Xvfb and session bus (in namespaces of its own, see
tests/support/desktop.py), then runs the checks inside them.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from desktop import Processes, isolate, start_bus, start_xvfb  # noqa: E402

FIXTURES = os.path.join(HERE, "fixtures")

CSP = ("default-src 'self'; connect-src 'self'; img-src 'self' data:; "
       "style-src 'self' 'unsafe-inline'; font-src 'self' data:")
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
}
WINDOW_SIZE = (420, 640)
QR_SIZE = 148
QR_CONTENT = "kelvora://settings/computer?code=ABCD2345"

# Palette, dark and light, as the style sheet must compute it.
PALETTE = {
    "dark": {
        "background": "#0b0a10", "surface": "#15141c", "raised": "#1e1c27", "border": "#2a2734",
        "text": "#e7e5ee", "text-secondary": "#8f8b9d", "primary": "#9c8ce0", "primary-tint": "#9c8ce024",
        "secondary": "#86b4d4", "focus": "#86c9a0", "focus-tint": "#86c9a021", "distract": "#d88c8c",
        "distract-tint": "#d88c8c21", "grey": "#4a4658",
    },
    "light": {
        "background": "#f3f2f7", "surface": "#ffffff", "raised": "#eceaf2", "border": "#e1dee9",
        "text": "#1c1b24", "text-secondary": "#646075", "primary": "#5b4ab0", "primary-tint": "#5b4ab017",
        "secondary": "#2d6688", "focus": "#2d7550", "focus-tint": "#2d755017", "distract": "#a54545",
        "distract-tint": "#a5454517", "grey": "#bdb8cb",
    },
}

# (selector in the drawn linked screen, computed property, palette colour or fixed colour)
COLOUR_RULES = [
    ("body", "background-color", "background"),
    ("body", "color", "text"),
    (".card", "background-color", "surface"),
    (".card", "border-top-color", "border"),
    (".muted", "color", "text-secondary"),
    (".chip.work", "background-color", "focus-tint"),
    (".chip.work", "color", "focus"),
    (".bar", "background-color", "raised"),
    (".bar span.work", "background-color", "focus"),
    (".bar span.neutral", "background-color", "primary"),
    (".bar span.unknown", "background-color", "grey"),
    (".bar span.distract", "background-color", "distract"),
    (".error", "color", "distract"),
    ("button:not(.link)", "color", "text"),
    ("button:not(.link)", "border-top-color", "border"),
    (".icon", "color", "text-secondary"),
    (".brand .you", "fill", "primary"),
    (".brand .rival", "fill", "secondary"),
    (".brand .arc", "stroke", "primary"),
    ("input[type=checkbox]", "accent-color", "primary"),
]


def parse_colour(text):
    """'#rrggbb[aa]' or 'rgb()/rgba()' -> (r, g, b, alpha 0..1)."""
    text = text.strip()
    if text.startswith("#"):
        digits = text[1:]
        alpha = int(digits[6:8], 16) / 255 if len(digits) == 8 else 1.0
        return (int(digits[0:2], 16), int(digits[2:4], 16), int(digits[4:6], 16), alpha)
    match = re.fullmatch(r"rgba?\(([^)]*)\)", text)
    if not match:
        raise ValueError(f"not a colour: {text!r}")
    parts = [p.strip() for p in match.group(1).replace("/", ",").split(",")]
    alpha = float(parts[3]) if len(parts) > 3 else 1.0
    return (int(float(parts[0])), int(float(parts[1])), int(float(parts[2])), alpha)


def expected_qr_pixels(rows):
    """The module under each pixel, one string a pixel row, '#' dark."""
    n = len(rows)
    return ["".join(rows[y * n // QR_SIZE][x * n // QR_SIZE] for x in range(QR_SIZE)) for y in range(QR_SIZE)]


def flatten_tree(tree):
    """The elements of a view tree in document order as [tag, [[name, value], ...]],
    and its text, as the page should draw them. A canvas with a module grid
    gains its drawing size."""
    elements, texts = [], []

    def visit(node):
        if isinstance(node, str):
            texts.append(node)
            return
        attrs = [[name, value] for name, value in node["attrs"].items()]
        if node["tag"] == "canvas" and "qr" in node:
            attrs = [a for a in attrs if a[0] not in ("width", "height")] + [["width", "148"], ["height", "148"]]
        elements.append([node["tag"], attrs])
        for child in node["children"]:
            visit(child)

    for node in tree:
        visit(node)
    return elements, "".join(texts)


# The screens the checks draw, as the native screen builders make them from
# these inputs (through kelvora-dev screen). Only the hostile tree, which no
# builder makes, is kept by hand in fixtures/.
SCREEN_INPUTS = {
    "pairing": {
        "screen": "pairing", "pairing": {"code": "ABCD2345", "secret": "s", "expiresAt": 1000000},
        "error": "Could not get a code.", "now": 455000},
    "pairing without code": {"screen": "pairing", "pairing": None, "error": None, "now": 0},
    "pairing asking for a code": {"screen": "pairing", "pairing": None, "error": None, "now": 0,
                                  "requesting": True},
    "pairing after a failed try": {
        "screen": "pairing", "pairing": None, "now": 1800000003000, "failedAt": 1800000003000,
        "error": "Could not get a code. Check the connection and try again."},
    # Totals that split the bar into round shares.
    "linked": {
        "screen": "linked", "account": "@sam", "platform": "macos", "error": "Could not reach the server.",
        "autostart": True,
        "session": {"leftSec": 1450, "now": {"appName": "Code", "domain": "github.com", "state": "work"},
                    "totals": {"work": 720, "neutral": 360, "distract": 144, "unknown": 216, "idle": 0}}},
    "linked in a session on macos": {
        "screen": "linked", "account": "@sam", "platform": "macos", "error": "Offline", "autostart": True,
        "session": {"leftSec": 1450.5, "now": {"appName": "Code", "domain": "github.com", "state": "work"},
                    "totals": {"work": 720, "neutral": 300, "distract": 120, "unknown": 200, "idle": 40}}},
    "linked with hostile names": {
        "screen": "linked", "account": "@sam", "platform": "linux", "error": None, "autostart": True,
        "session": {"leftSec": 600, "now": {"appName": "Term\u202e[31m.ereh \x1b" + "W" * 3000,
                                            "domain": "x\u2067" + "y" * 3000, "state": "work"},
                    "totals": {"work": 10.530266755553463, "neutral": 0, "distract": 0, "unknown": 0,
                               "idle": 0}}},
    # The tallest screens drawn on Linux: in a session, with the browsers
    # card in both states of the accessibility switch.
    "linked in a session on linux, accessibility off": {
        "screen": "linked", "account": "@sam", "platform": "linux", "error": None, "autostart": True,
        "accessibility": False,
        "session": {"leftSec": 1450.5, "now": {"appName": "Code", "domain": "github.com", "state": "work"},
                    "totals": {"work": 720, "neutral": 300, "distract": 120, "unknown": 200, "idle": 40}}},
    "linked in a session on linux, accessibility on": {
        "screen": "linked", "account": "@sam", "platform": "linux", "error": None, "autostart": True,
        "accessibility": True,
        "session": {"leftSec": 1450.5, "now": {"appName": "Code", "domain": "github.com", "state": "work"},
                    "totals": {"work": 720, "neutral": 300, "distract": 120, "unknown": 200, "idle": 40}}},
    "linked waiting": {
        "screen": "linked", "account": "sam@example.com", "platform": "macos", "error": None, "autostart": True,
        "session": None},
    # GNOME before the login that loads the extension: no sample comes.
    "linked in a session on GNOME before the next login": {
        "screen": "linked", "account": "@sam", "platform": "linux", "error": None, "autostart": True,
        "accessibility": True,
        "trackingNotice": "To record the app in front, log out and in once: GNOME loads Kelvora's "
                          "extension at login.",
        "session": {"leftSec": 1450.5, "now": None,
                    "totals": {"work": 0, "neutral": 0, "distract": 0, "unknown": 0, "idle": 0}}},
    # Sway opens no login items: the checked card says what to add.
    "linked waiting on sway": {
        "screen": "linked", "account": "@sam", "platform": "linux", "error": None, "autostart": True,
        "accessibility": True, "session": None,
        "autostartHint": "Sway does not open login items: to open Kelvora at login, add "
                         "\"exec /usr/bin/kelvora --hidden\" to your Sway config."},
    "linked waiting on linux, login item unknown": {
        "screen": "linked", "account": "your account", "platform": "linux", "error": None, "autostart": None,
        "session": None},
}
SCREEN_TOOL = None
_built = {}


def screen(name, **changes):
    """A fresh copy of the tree the builders make for SCREEN_INPUTS[name],
    with `changes` made to its input first."""
    screen_input = dict(SCREEN_INPUTS[name], **changes)
    key = json.dumps(screen_input, sort_keys=True)
    if key not in _built:
        answer = subprocess.run([SCREEN_TOOL, "screen"], input=key, capture_output=True, text=True, check=True)
        _built[key] = answer.stdout
    return json.loads(_built[key])


def every_screen():
    return {name: screen(name) for name in SCREEN_INPUTS}


def hostile_tree():
    with open(os.path.join(FIXTURES, "hostile.json"), encoding="utf-8") as f:
        return json.load(f)


def elements(tree):
    """The elements of a view tree, in document order."""
    for node in tree:
        if isinstance(node, dict):
            yield node
            yield from elements(node["children"])


def text_of(node):
    return node if isinstance(node, str) else "".join(text_of(child) for child in node["children"])


def find(tree, tag, text=None):
    """The first element of `tree` with that tag (and that whole text, when given)."""
    for node in elements(tree):
        if node["tag"] == tag and (text is None or text_of(node) == text):
            return node
    raise AssertionError(f"no {tag} element {text or ''} in the tree")


# ---------------------------------------------------------------- outer run

def run_outer(args):
    """Start a private Xvfb and session bus and run the checks inside them."""
    missing = [tool for tool in ("Xvfb", "dbus-daemon") if not shutil.which(tool)]
    if missing:
        print("not installed: %s (scripts/setup --test installs them)" % ", ".join(missing), file=sys.stderr)
        return 1
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="kelvora-page-test-", ignore_cleanup_errors=True) as home:
        try:
            try:
                display = start_xvfb(processes, home, "1024x768x24")
                bus = start_bus(processes)
            except AssertionError as e:
                print(e, file=sys.stderr)
                return 1
            env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus, HOME=home,
                       NO_AT_BRIDGE="1", XDG_CACHE_HOME=os.path.join(home, "cache"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), GTK_THEME="Adwaita",
                       MESA_SHADER_CACHE_DISABLE="true")
            command = ["/usr/bin/python3", os.path.abspath(__file__), "--inner",
                       "--dist", args.dist, "--out", args.out, "--screen-tool", args.screen_tool]
            command += [f"-k{pattern}" for pattern in args.k or []]
            return processes.spawn(command, env=env, stdout=None, stderr=None).wait()
        finally:
            processes.stop_all()


# ---------------------------------------------------------------- inner run

def run_inner(args):
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    gi.require_version("Soup", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gio, GLib, Gtk, Soup, WebKit2

    class PageHarness:
        """One window with the page loaded; evaluates JS and takes snapshots."""

        RECORDER = r"""
        (() => {
          const record = { calls: [], errors: [], violations: [] };
          window.__kelvoraTest = record;
          // Stands in for the shell's relay: records every call and answers
          // it, with some junk replies the page has to shrug off.
          document.addEventListener("kelvora-call", (event) => {
            const call = JSON.parse(event.detail);
            record.calls.push(call);
            if (call.name === "page_ready") {
              // The Latin faces loaded by then (fonts.check() alone says yes
              // while the style sheet and its faces are not known yet).
              record.facesAtReady = [...document.fonts]
                .filter((f) => f.status === "loaded" && f.unicodeRange.startsWith("U+0-ff"))
                .map((f) => f.family.replace(/"/g, "") + " " + f.weight).sort();
            }
            const reply = (detail) => document.dispatchEvent(new CustomEvent("kelvora-reply", { detail }));
            setTimeout(() => {
              if (call.name === "page_action") {
                reply(JSON.stringify({ id: call.id, ok: false, error: "refused by the test relay" }));
              } else {
                reply(JSON.stringify({ id: call.id, ok: true, value: null }));
              }
              reply(JSON.stringify({ id: call.id, ok: true, value: "again" }));
              reply(JSON.stringify({ id: 987654, ok: true, value: null }));
              reply("not json");
              reply(JSON.stringify(null));
              document.dispatchEvent(new CustomEvent("kelvora-reply", { detail: { id: call.id } }));
            }, 0);
          });
          window.addEventListener("error", (event) => record.errors.push(String(event.message)));
          window.addEventListener("unhandledrejection", (event) => record.errors.push("rejection: " + event.reason));
          document.addEventListener("securitypolicyviolation",
            (event) => record.violations.push(event.violatedDirective + " " + event.blockedURI));
        })();
        """

        def __init__(self, dist):
            self.dist = os.path.realpath(dist)
            self.requests = []
            self.settings = Gtk.Settings.get_default()
            self.settings.set_property("gtk-application-prefer-dark-theme", True)
            self.context = WebKit2.WebContext.new_ephemeral()
            self.context.register_uri_scheme("kelvora", self._serve)
            manager = WebKit2.UserContentManager()
            manager.add_script(WebKit2.UserScript.new(
                self.RECORDER, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                WebKit2.UserScriptInjectionTime.START, None, None))
            self.view = WebKit2.WebView(web_context=self.context, user_content_manager=manager)
            self.window = Gtk.Window()
            self.window.set_default_size(*WINDOW_SIZE)
            self.window.add(self.view)
            self.window.show_all()
            self.loop = GLib.MainLoop()

        def _serve(self, request):
            path = request.get_path()
            self.requests.append(path)
            file = os.path.realpath(os.path.join(self.dist, path.lstrip("/")))
            if not file.startswith(self.dist + os.sep) or not os.path.isfile(file):
                request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "not found", Gio.IOErrorEnum.NOT_FOUND))
                return
            with open(file, "rb") as f:
                data = f.read()
            stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
            response = WebKit2.URISchemeResponse.new(stream, len(data))
            response.set_content_type(CONTENT_TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
            headers = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
            headers.append("Content-Security-Policy", CSP)
            response.set_http_headers(headers)
            request.finish_with_response(response)

        def _wait(self, start, timeout_ms=20000):
            """Runs the loop until start(done) calls done(value)."""
            result = {}

            def done(value=None):
                result["value"] = value
                self.loop.quit()

            def give_up():
                result.setdefault("timeout", True)
                self.loop.quit()
                return False

            timer = GLib.timeout_add(timeout_ms, give_up)
            start(done)
            if "value" not in result:
                self.loop.run()
            if "timeout" not in result:
                GLib.source_remove(timer)
            if "value" not in result:
                raise TimeoutError("the web view did not answer in time")
            return result["value"]

        def load(self):
            def start(done):
                def changed(view, event):
                    if event == WebKit2.LoadEvent.FINISHED:
                        view.disconnect(handler)
                        done()
                handler = self.view.connect("load-changed", changed)
                self.view.load_uri("kelvora://app/index.html")
            self._wait(start)
            # Without a window manager nobody gives the window the keyboard
            # focus; take it, so that focus styles apply.
            self.window.get_window().focus(Gdk.CURRENT_TIME)
            self.view.grab_focus()
            for _ in range(100):
                if self.js("return JSON.stringify(document.hasFocus());"):
                    return
                self.pause(20)
            raise AssertionError("the page did not get the keyboard focus")

        def js(self, body, **arguments):
            """Runs an async function body with the given arguments (as JSON) and
            returns its result, which the body hands back as JSON.stringify text."""
            def start(done):
                def finished(view, result):
                    try:
                        value = view.call_async_javascript_function_finish(result)
                        done(("ok", value.to_string() if not value.is_undefined() else None))
                    except GLib.Error as error:
                        done(("error", error.message))
                packed = GLib.Variant("a{sv}", {name: GLib.Variant("s", json.dumps(value))
                                                for name, value in arguments.items()})
                prelude = "".join(f"{name} = JSON.parse({name});\n" for name in arguments)
                self.view.call_async_javascript_function(prelude + body, -1, packed, None, None, None, finished)
            status, text = self._wait(start)
            if status == "error":
                raise AssertionError("script failed: " + text)
            return None if text is None else json.loads(text)

        def draw(self, tree):
            self.js("window.kelvoraDraw(tree); return 'null';", tree=tree)

        def set_dark(self, dark):
            self.settings.set_property("gtk-application-prefer-dark-theme", dark)
            want = "true" if dark else "false"
            for _ in range(100):
                if self.js("return JSON.stringify(String(matchMedia('(prefers-color-scheme: dark)').matches));") == want:
                    return
                self.pause(50)
            raise AssertionError("the web view did not follow the appearance")

        def pause(self, ms):
            self._wait(lambda done: GLib.timeout_add(ms, lambda: done() or False))

        def snapshot_png(self, path):
            def start(done):
                def finished(view, result):
                    done(view.get_snapshot_finish(result))
                self.view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, finished)
            surface = self._wait(start)
            surface.write_to_png(path)
            return surface

    global SCREEN_TOOL
    SCREEN_TOOL = args.screen_tool
    harness = PageHarness(args.dist)
    harness.load()
    out_dir = args.out
    os.makedirs(out_dir, exist_ok=True)

    class PageTestCase(unittest.TestCase):
        page = harness

        def setUp(self):
            self.page.set_dark(True)

        def tearDown(self):
            record = self.page.js("return JSON.stringify(window.__kelvoraTest);")
            self.assertEqual(record["errors"], [], "the page raised errors")
            self.assertEqual(record["violations"], [], "the policy blocked something")
            self.assertNotIn("__pwned", self.page.js("return JSON.stringify(Object.keys(window));"))

        def query(self, script, **arguments):
            return self.page.js(script, **arguments)

    class DocumentTest(PageTestCase):
        def test_document_shell_before_any_drawing(self):
            # Runs on the freshly loaded page: nothing has been drawn yet.
            doc = self.query("""
              const app = document.getElementById("app");
              return JSON.stringify({
                lang: document.documentElement.lang,
                charset: document.characterSet,
                viewport: document.querySelector('meta[name=viewport]').content,
                title: document.title,
                main: app.tagName, live: app.getAttribute("aria-live"),
                mainIsBodyChild: app.parentElement === document.body,
                bodyElements: document.body.children.length,
                scripts: [...document.scripts].map((s) => s.getAttribute("src")),
                sheets: [...document.styleSheets].map((s) => s.href),
                inlineStyles: document.querySelectorAll("style").length,
                draw: typeof window.kelvoraDraw,
              });""")
            self.assertEqual(doc["lang"], "en")
            self.assertEqual(doc["charset"], "UTF-8")
            self.assertEqual(doc["viewport"], "width=device-width, initial-scale=1.0")
            self.assertEqual(doc["title"], "Kelvora")
            self.assertEqual((doc["main"], doc["live"], doc["mainIsBodyChild"], doc["bodyElements"]),
                             ("MAIN", "polite", True, 1))
            self.assertEqual(doc["scripts"], ["/assets/app.js"])
            self.assertEqual(doc["sheets"], ["kelvora://app/assets/style.css"])
            self.assertEqual(doc["inlineStyles"], 0)
            self.assertEqual(doc["draw"], "function")

        def test_page_ready_sent_once_at_load(self):
            calls = self.query("return JSON.stringify(window.__kelvoraTest.calls);")
            ready = [c for c in calls if c["name"] == "page_ready"]
            self.assertEqual(len(ready), 1)
            self.assertEqual(ready[0]["args"], {})
            self.assertIsInstance(ready[0]["id"], int)
            # The first drawing comes in the page's own Latin faces, never
            # in a fallback font first.
            faces = self.query("return JSON.stringify(window.__kelvoraTest.facesAtReady);")
            self.assertEqual(faces, ["Manrope 500", "Manrope 700", "Sora 700"])

    class DrawTest(PageTestCase):
        def test_drawn_dom_matches_tree(self):
            # Every element, attribute (in order) and text of the tree arrives,
            # and nothing else: the renderer drops nothing the screens use.
            for name, tree in every_screen().items():
                with self.subTest(tree=name):
                    self.page.draw(tree)
                    drawn = self.query("""
                      const app = document.getElementById("app");
                      return JSON.stringify({
                        elements: [...app.querySelectorAll("*")].map((e) =>
                          [e.localName, [...e.attributes].map((a) => [a.name, a.value])]),
                        text: app.textContent,
                        topLevel: app.childNodes.length,
                      });""")
                    elements, text = flatten_tree(tree)
                    self.assertEqual(drawn["elements"], elements)
                    self.assertEqual(drawn["text"], text)
                    self.assertEqual(drawn["topLevel"], len(tree))

        def test_svg_shapes_in_svg_namespace_with_case_kept(self):
            self.page.draw(screen("linked"))
            shapes = self.query("""
              return JSON.stringify([...document.querySelectorAll("#app svg, #app svg *")].map((e) => ({
                tag: e.localName, ns: e.namespaceURI,
                viewBox: e.getAttribute("viewBox"), painted: e instanceof SVGGraphicsElement,
              })));""")
            tags = {s["tag"] for s in shapes}
            self.assertEqual(tags, {"svg", "circle", "path", "rect"})
            for shape in shapes:
                self.assertEqual(shape["ns"], "http://www.w3.org/2000/svg", shape)
                self.assertTrue(shape["painted"], shape)
            self.assertIn("0 0 100 100", [s["viewBox"] for s in shapes if s["tag"] == "svg"])
            html = self.query("""return JSON.stringify([...document.querySelectorAll("#app div, #app button")]
                                   .every((e) => e.namespaceURI === "http://www.w3.org/1999/xhtml"));""")
            self.assertTrue(html)

        def test_linked_tree_texts_and_checkbox_state(self):
            self.page.draw(screen("linked"))
            drawn = self.query("""
              const app = document.getElementById("app");
              const box = app.querySelector("#autostart");
              return JSON.stringify({
                children: [...app.children].map((e) => e.tagName.toLowerCase() + "." + e.className),
                chip: app.querySelector(".chip").className + "=" + app.querySelector(".chip").textContent,
                big: app.querySelector(".big").textContent,
                bar: [...app.querySelectorAll(".bar span")].map((s) => s.className + " " + s.style.width),
                barLabel: app.querySelector(".bar").getAttribute("aria-label"),
                checked: box.checked, boxType: box.type, labelFor: box.parentElement.htmlFor,
                privacy: [...app.querySelectorAll(".card")]
                  .find((card) => card.querySelector("strong").textContent === "What Kelvora sees here")
                  .querySelector("p").textContent,
              });""")
            self.assertEqual(drawn["children"], [
                "div.row", "section.card", "section.card", "section.card", "p.error small", "span.spacer",
                "section.card", "button."])
            self.assertEqual(drawn["chip"], "chip work=Working")
            self.assertEqual(drawn["big"], "24:10 left")
            self.assertEqual(drawn["bar"], ["work 50%", "neutral 25%", "unknown 15%", "distract 10%"])
            self.assertTrue(drawn["barLabel"].startswith("This computer: "))
            self.assertEqual((drawn["checked"], drawn["boxType"], drawn["labelFor"]), (True, "checkbox", "autostart"))
            self.assertIn('Kelvora gets only "working", "distracted" or "idle".', drawn["privacy"])

        def test_unchecked_checkbox_and_empty_tree(self):
            self.page.draw(screen("linked waiting", autostart=False))
            self.assertFalse(self.query("return JSON.stringify(document.getElementById('autostart').checked);"))
            self.page.draw([])
            self.assertEqual(self.query("return JSON.stringify(document.getElementById('app').childNodes.length);"), 0)

        def mutations_while(self, script, **arguments):
            """The DOM changes inside #app while `script` runs: {kind: count}."""
            return self.query("""
              const records = [];
              const observer = new MutationObserver((found) => records.push(...found));
              observer.observe(document.getElementById("app"),
                               { subtree: true, childList: true, attributes: true, characterData: true });
              """ + script + """
              records.push(...observer.takeRecords());
              observer.disconnect();
              const count = {};
              for (const r of records) count[r.type] = (count[r.type] || 0) + 1;
              return JSON.stringify(count);""", **arguments)

        def test_a_tree_that_did_not_change_changes_nothing(self):
            tree = screen("pairing")
            self.page.draw(tree)
            self.query("window.__before = [...document.querySelectorAll('#app *')]; return 'null';")
            self.assertEqual(self.mutations_while("window.kelvoraDraw(tree); window.kelvoraDraw(tree);",
                                                  tree=tree), {})
            same = self.query("""return JSON.stringify(window.__before.every((e, i) =>
                                   e === document.querySelectorAll('#app *')[i]));""")
            self.assertTrue(same)

        def test_a_changed_text_is_changed_in_place_and_focus_stays(self):
            self.page.draw(screen("pairing"))
            self.query("document.querySelector('button.link').focus(); return 'null';")
            tree = screen("pairing", now=1000000 - 41000)
            self.assertEqual(self.mutations_while("window.kelvoraDraw(tree);", tree=tree),
                             {"characterData": 1})
            focus = self.query("""return JSON.stringify([document.activeElement.textContent,
                                   document.querySelector('.row span').textContent]);""")
            self.assertEqual(focus, ["New code", "Code expires in 0:41"])

        def test_the_checkbox_keeps_focus_and_shows_the_trees_state(self):
            tree = screen("linked")
            self.page.draw(tree)
            # The user clicks it; until the host has read the state back, the
            # next drawing still says checked, and the box shows that.
            after = self.query("""
              const box = document.getElementById("autostart");
              box.focus(); box.click();
              const clicked = box.checked;
              window.kelvoraDraw(tree);
              return JSON.stringify([clicked, box.checked, document.activeElement === box,
                                     box === document.getElementById("autostart")]);""", tree=tree)
            self.assertEqual(after, [False, True, True, True])
            self.page.draw(screen("linked", autostart=False))
            self.assertFalse(self.query("return JSON.stringify(document.getElementById('autostart').checked);"))

        def test_another_screen_starts_at_the_top(self):
            linked = screen("linked in a session on macos")
            self.page.draw(linked)
            scrolled = self.query("""window.scrollTo(0, 45); await new Promise(requestAnimationFrame);
                                     return JSON.stringify(scrollY);""")
            self.assertEqual(scrolled, 45, "the linked screen must be taller than the window")
            self.page.draw(linked)  # the same screen again keeps its place
            self.assertEqual(self.query("return JSON.stringify(scrollY);"), 45)
            self.page.draw(screen("pairing"))
            self.assertEqual(self.query("return JSON.stringify(scrollY);"), 0)

    class HostileInputTest(PageTestCase):
        def test_hostile_tree_is_defused(self):
            self.page.draw(hostile_tree())
            drawn = self.query("""
              const app = document.getElementById("app");
              const all = [...app.querySelectorAll("*")];
              return JSON.stringify({
                tags: all.map((e) => e.localName),
                attributes: all.flatMap((e) => [...e.attributes].map((a) => a.name + "=" + a.value)),
                plainText: app.querySelector("#plain").textContent,
                span: [...app.children].find((e) => e.localName === "span").outerHTML,
                canvases: [...app.querySelectorAll("canvas")].map((c) => c.id + " " + c.width + "x" + c.height),
                blank: [...app.querySelectorAll("canvas")].every((c) =>
                  c.getContext("2d").getImageData(0, 0, c.width, c.height).data.every((v) => v === 0)),
              });""")
            self.assertEqual(drawn["tags"], ["div", "strong", "div", "svg", "path", "span", "canvas", "canvas", "button"])
            for attribute in drawn["attributes"]:
                self.assertFalse(attribute.lower().startswith("on"), attribute)
                value = re.sub(r"[\x00-\x20\x7f]", "", attribute.split("=", 1)[1]).lower()
                self.assertFalse(value.startswith("javascript:"), attribute)
            self.assertIn("data-ok=kept", drawn["attributes"])
            self.assertIn("data-safe=https://example.invalid/javascript:", drawn["attributes"])
            self.assertIn("d=M0 0h1", drawn["attributes"])
            self.assertFalse([a for a in drawn["attributes"] if a.startswith(("title=", "data-null", "data-list"))])
            self.assertEqual(drawn["plainText"], "safe textkept child")
            self.assertEqual(drawn["span"], "<span></span>")
            self.assertEqual(drawn["canvases"], ["not-a-grid 148x148", "ragged-grid 148x148"])
            self.assertTrue(drawn["blank"])

        def test_draw_never_throws(self):
            outcome = self.query("""
              const results = [];
              let deep = "bottom";
              for (let i = 0; i < 20000; i++) deep = { tag: "div", attrs: {}, children: [deep] };
              const inputs = [null, undefined, 5, "not json", "[\\"text\\"]", {}, { tag: "div" }, [deep],
                              [{ tag: "div", attrs: { "1nvalid": "x", "a b": "y" } }],
                              [{ tag: "input", attrs: { checked: "", type: "checkbox" }, get children() { throw new Error("trap"); } }]];
              for (const input of inputs) {
                try { window.kelvoraDraw(input); results.push("ok"); } catch (e) { results.push("threw " + e); }
              }
              return JSON.stringify({ results, depth: document.querySelectorAll("#app div").length });""")
            self.assertEqual(outcome["results"], ["ok"] * 10)
            self.assertLessEqual(outcome["depth"], 100)
            self.page.draw(screen("pairing"))
            self.assertEqual(self.query("return JSON.stringify(document.querySelector('.code').textContent);"), "ABCD-2345")

    class QrCanvasTest(PageTestCase):
        def test_canvas_pixels_follow_the_module_grid(self):
            tree = screen("pairing")
            self.page.draw(tree)
            grid = find(tree, tag="canvas")["qr"]
            canvas = self.query("""
              const canvas = document.querySelector(".qr canvas");
              const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
              const rows = [];
              for (let y = 0; y < canvas.height; y++) {
                let row = "";
                for (let x = 0; x < canvas.width; x++) {
                  const i = (y * canvas.width + x) * 4;
                  const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
                  row += a !== 255 ? "a" : r === 0 && g === 0 && b === 0 ? "#" : r === 255 && g === 255 && b === 255 ? "." : "?";
                }
                rows.push(row);
              }
              const box = canvas.getBoundingClientRect();
              return JSON.stringify({ width: canvas.width, height: canvas.height, rows,
                                      shown: [box.width, box.height], label: canvas.getAttribute("aria-label") });""")
            self.assertEqual((canvas["width"], canvas["height"]), (QR_SIZE, QR_SIZE))
            self.assertEqual(canvas["shown"], [QR_SIZE, QR_SIZE])
            self.assertEqual(canvas["label"], "QR code that opens Kelvora on your phone")
            self.assertEqual(len(grid), 29)  # 148 / 29 is not whole: modules are 5 or 6 px wide
            expected = expected_qr_pixels(grid)
            for y, (got, want) in enumerate(zip(canvas["rows"], expected)):
                self.assertEqual(got, want, f"pixel row {y}")

    class FontTest(PageTestCase):
        def test_faces_load_by_unicode_range_woff2_first(self):
            tree = screen("pairing")
            tree.append({"tag": "p", "attrs": {"id": "cyr-ext"}, "children": ["\u0460\ua640"]})
            self.page.draw(tree)
            fonts = self.query("""
              await document.fonts.ready;
              await document.fonts.load("500 14px Manrope", "\\u0460");
              const faces = [...document.fonts].filter((f) => f.status === "loaded")
                .map((f) => f.family.replace(/"/g, "") + " " + f.weight + " " + f.unicodeRange.split(",")[0].trim().toUpperCase());
              return JSON.stringify({
                faces, display: [...document.fonts].map((f) => f.display + " " + f.style),
                count: document.fonts.size,
                manrope: document.fonts.check("500 14px Manrope", "Kelvora"),
                manropeBold: document.fonts.check("700 14px Manrope", "Kelvora"),
                sora: document.fonts.check("700 14px Sora", "Kelvora"),
              });""")
            self.assertEqual(fonts["count"], 14)  # Manrope 2 weights x 6 subsets, Sora 2 subsets
            self.assertTrue(fonts["manrope"] and fonts["manropeBold"] and fonts["sora"], fonts)
            self.assertEqual(set(fonts["display"]), {"swap normal"})
            self.assertIn("Manrope 500 U+0-FF", fonts["faces"])
            self.assertIn("Manrope 700 U+0-FF", fonts["faces"])
            self.assertIn("Sora 700 U+0-FF", fonts["faces"])
            self.assertIn("Manrope 500 U+460-52F", fonts["faces"])
            # Every font request since the page loaded; no test draws Greek or Cyrillic text.
            fetched = sorted(p for p in self.page.requests if p.startswith("/assets/") and "-normal." in p)
            self.assertIn("/assets/manrope-latin-500-normal.woff2", fetched)
            self.assertIn("/assets/sora-latin-700-normal.woff2", fetched)
            self.assertFalse([p for p in fetched if p.endswith(".woff")], "WOFF fetched although WOFF2 is first")
            self.assertFalse([p for p in fetched if "greek" in p or "cyrillic" in p], "unused subsets fetched")

        def test_families_and_fallbacks(self):
            self.page.draw(screen("linked"))
            families = self.query("""
              const family = (selector) => getComputedStyle(document.querySelector(selector)).fontFamily;
              return JSON.stringify({ body: family("body"), brand: family(".brand"), big: family(".big"),
                                      button: family("button"), chip: family(".chip"),
                                      chipWeight: getComputedStyle(document.querySelector(".chip")).fontWeight,
                                      titleWeight: getComputedStyle(document.querySelector(".card strong")).fontWeight });""")
            self.assertRegex(families["body"], r"^\"?Manrope\"?, system-ui, .*sans-serif$")
            self.assertRegex(families["brand"], r"^\"?Sora\"?, sans-serif$")
            self.assertRegex(families["big"], r"^\"?Sora\"?, sans-serif$")
            self.assertRegex(families["button"], r"^\"?Manrope\"?, sans-serif$")
            self.assertTrue(families["chip"].startswith(("Manrope", '"Manrope"')))
            self.assertEqual((families["chipWeight"], families["titleWeight"]), ("700", "700"))

    class AppearanceTest(PageTestCase):
        def computed_colours(self):
            return self.query("""
              return JSON.stringify(rules.map(([selector, property]) => {
                const element = document.querySelector(selector);
                return element === null ? null : getComputedStyle(element).getPropertyValue(property);
              }));""", rules=[[s, p] for s, p, _ in COLOUR_RULES])

        def check_palette(self, appearance):
            palette = PALETTE[appearance]
            self.page.draw(screen("linked"))
            for (selector, prop, name), got in zip(COLOUR_RULES, self.computed_colours()):
                with self.subTest(appearance=appearance, selector=selector, property=prop):
                    self.assertIsNotNone(got, "selector matched nothing")
                    want = parse_colour(palette[name])
                    have = parse_colour(got)
                    self.assertEqual(have[:3], want[:3])
                    self.assertAlmostEqual(have[3], want[3], delta=0.01)
            focus = self.query("""
              const outline = (selector) => {
                const element = document.querySelector(selector);
                element.focus();
                const style = getComputedStyle(element);
                return [style.outlineStyle, style.outlineWidth, style.outlineOffset, style.outlineColor];
              };
              return JSON.stringify([outline("#app > button"), outline("#autostart")]);""")
            for style, width, offset, colour in focus:
                self.assertEqual((style, width, offset), ("solid", "2px", "2px"))
                self.assertEqual(parse_colour(colour)[:3], parse_colour(palette["primary"])[:3])
            self.page.draw(screen("pairing"))
            qr = self.query("""return JSON.stringify([getComputedStyle(document.querySelector('.qr')).backgroundColor,
                                                       getComputedStyle(document.documentElement).colorScheme]);""")
            self.assertEqual(parse_colour(qr[0]), (255, 255, 255, 1.0))
            self.assertEqual(qr[1], appearance)

        def test_dark_palette(self):
            self.check_palette("dark")

        def test_light_palette(self):
            self.page.set_dark(False)
            self.check_palette("light")

    class LayoutTest(PageTestCase):
        def boxes(self, selectors):
            return self.query("""
              return JSON.stringify(Object.fromEntries(selectors.map((s) => {
                const r = document.querySelector(s).getBoundingClientRect();
                return [s, { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height }];
              })));""", selectors=selectors)

        def test_spacer_pushes_autostart_and_unlink_to_the_bottom(self):
            self.resized(420, 850)  # the opening height on a 900 px high screen
            self.page.draw(screen("linked waiting"))
            box = self.boxes(["#app", "#app > section.card", "#app > button", ".icon", "label.row"])
            height = self.query("return JSON.stringify(window.innerHeight);")
            self.assertEqual(box["#app"]["height"], height)
            self.assertAlmostEqual(box["#app > button"]["bottom"], height - 20, delta=0.5)
            self.assertEqual(box["#app > button"]["width"], box["#app > section.card"]["width"])
            self.assertEqual(box["#app > section.card"]["left"], 20)
            self.assertEqual((box[".icon"]["width"], box[".icon"]["height"]), (18, 18))

        def test_qr_centred_chip_beside_the_time_code_selectable(self):
            self.page.draw(screen("pairing"))
            box = self.boxes([".qr", "#app > section.card"])
            card, qr = box["#app > section.card"], box[".qr"]
            self.assertEqual(qr["width"], QR_SIZE + 16)
            self.assertAlmostEqual(qr["left"] - card["left"], card["right"] - qr["right"], delta=0.5)
            selection = self.query("""
              const style = (s) => getComputedStyle(document.querySelector(s)).webkitUserSelect;
              return JSON.stringify([style(".code"), style("h1"), style("button"), style("body")]);""")
            self.assertEqual(selection[0], "text")
            self.assertEqual(set(selection[1:]), {"none"})
            self.page.draw(screen("linked"))
            box = self.boxes([".chip", ".big", ".row:has(> .chip)", "#app > section.card"])
            chip, row = box[".chip"], box[".row:has(> .chip)"]
            self.assertAlmostEqual(chip["left"], box[".big"]["right"] + 10, delta=0.5)  # the row's gap
            self.assertAlmostEqual(chip["top"] + chip["height"] / 2, row["top"] + row["height"] / 2, delta=0.5)
            self.assertLess(chip["width"], box["#app > section.card"]["width"] / 2)

        def resized(self, width, height):
            """Sets the window's size; restores the usual one when the test ends."""
            self.page.window.resize(width, height)
            self.addCleanup(self.page.window.resize, *WINDOW_SIZE)
            for _ in range(100):
                self.page.pause(20)
                if self.query("return JSON.stringify([innerWidth, innerHeight]);") == [width, height]:
                    return
            raise AssertionError("the window did not take the size %dx%d" % (width, height))

        def test_content_taller_than_the_window_shows_a_scroll_bar_and_one_gap(self):
            self.resized(380, 560)
            self.page.draw(screen("linked"))
            layout = self.query("""
              const app = document.getElementById("app");
              const spacer = app.querySelector(":scope > .spacer");
              const box = (e) => e.getBoundingClientRect();
              return JSON.stringify({
                overflow: document.documentElement.scrollHeight - innerHeight,
                bar: innerWidth - document.documentElement.clientWidth,
                gap: box(spacer.nextElementSibling).top - box(spacer.previousElementSibling).bottom });""")
            self.assertGreater(layout["overflow"], 0, "the screen must not fit at the minimum size")
            self.assertGreaterEqual(layout["bar"], 8, "no scroll bar takes room")
            self.assertAlmostEqual(layout["gap"], 12, delta=0.5)

        def test_linux_linked_screens_fit_the_opening_height(self):
            self.resized(420, 850)  # the opening height on a 900 px high screen
            for state in ("off", "on"):
                with self.subTest(accessibility=state):
                    self.page.draw(screen("linked in a session on linux, accessibility " + state))
                    fit = self.query("""
                      const controls = [...document.querySelectorAll("#app button, #app input")];
                      return JSON.stringify({
                        overflow: document.documentElement.scrollHeight - innerHeight,
                        below: controls.filter((e) => e.getBoundingClientRect().bottom > innerHeight)
                                       .map((e) => e.textContent || e.id) });""")
                    self.assertLessEqual(fit["overflow"], 0, fit)
                    self.assertEqual(fit["below"], [], fit)

        def test_what_the_desktop_holds_up_is_said_where_it_matters(self):
            self.resized(420, 850)
            for name, chip, line in [
                    ("linked in a session on GNOME before the next login", "Not recording yet",
                     "log out and in once"),
                    ("linked waiting on sway", None, "exec /usr/bin/kelvora --hidden")]:
                with self.subTest(name):
                    self.page.draw(screen(name))
                    drawn = self.query("""
                      const chip = document.querySelector(".chip");
                      return JSON.stringify({
                        chip: chip && chip.textContent,
                        texts: [...document.querySelectorAll("#app p")].map((p) => p.textContent),
                        overflow: document.documentElement.scrollHeight - innerHeight,
                        wide: document.documentElement.scrollWidth - innerWidth });""")
                    self.assertEqual(drawn["chip"], chip, drawn)
                    self.assertTrue([t for t in drawn["texts"] if line in t], drawn)
                    self.assertLessEqual(drawn["overflow"], 0, drawn)
                    self.assertLessEqual(drawn["wide"], 0, drawn)

        def test_hostile_names_stay_in_their_place(self):
            self.page.draw(screen("linked with hostile names"))
            drawn = self.query("""
              const line = [...document.querySelectorAll("p")].find((p) => p.textContent.startsWith("Now: "));
              const card = line.closest(".card").getBoundingClientRect();
              const last = document.createRange();
              last.selectNodeContents(line.lastChild);
              return JSON.stringify({
                names: [...line.querySelectorAll("bdi")].map((b) => b.textContent),
                text: line.textContent,
                cardRight: card.right, width: innerWidth,
                scrollWidth: document.documentElement.scrollWidth,
                endsLine: last.getBoundingClientRect().bottom >= line.getBoundingClientRect().bottom - 1,
                bar: [...document.querySelectorAll(".bar span")].map((e) => e.getAttribute("style")),
              });""")
            self.assertEqual(drawn["names"], [("Term[31m.ereh " + "W" * 80)[:80] + "\u2026",
                                              ("x" + "y" * 80)[:80] + "\u2026"])
            self.assertNotRegex(drawn["text"], "[\x00-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")
            self.assertTrue(drawn["text"].endswith(". Seen only here."))
            self.assertTrue(drawn["endsLine"], "the program's own words come last")
            self.assertLessEqual(drawn["cardRight"], drawn["width"])
            self.assertLessEqual(drawn["scrollWidth"], drawn["width"])
            # A single state fills the bar exactly, as drawn (the style
            # object would round 99.99999999999999% to 100%).
            self.assertEqual(drawn["bar"], ["width:100%"])

        def test_long_title_keeps_icon_size(self):
            tree = screen("linked waiting")
            find(tree, tag="strong", text="Waiting for a session")["children"] = ["Waiting for a session " * 12]
            self.page.draw(tree)
            box = self.boxes([".icon"])
            self.assertEqual((box[".icon"]["width"], box[".icon"]["height"]), (18, 18))

    class ActionTest(PageTestCase):
        def actions_after(self, script):
            return self.query("""
              const before = window.__kelvoraTest.calls.length;
              """ + script + """
              await new Promise((resolve) => setTimeout(resolve, 20));
              return JSON.stringify(window.__kelvoraTest.calls.slice(before));""")

        def test_clicks_and_change_send_page_actions(self):
            cases = [
                ("pairing", "document.querySelector('button.link').click();", ["new-code"]),
                ("linked", "document.querySelector('#app > button').click();", ["unlink"]),
                ("linked", "document.getElementById('autostart').click();", ["toggle-autostart"]),
                ("linked", "document.querySelector('label.row strong').click();", ["toggle-autostart"]),
                ("linked", "document.querySelector('.card').click(); document.querySelector('h1, .big').click();", []),
                ("linked", "const box = document.getElementById('autostart'); box.checked = !box.checked;", []),
            ]
            last_id = 0
            for name, script, actions in cases:
                with self.subTest(screen=name, script=script):
                    self.page.draw(screen(name))
                    calls = self.actions_after(script)
                    self.assertEqual([c["args"] for c in calls], [{"action": a} for a in actions])
                    self.assertTrue(all(c["name"] == "page_action" for c in calls))
                    for call in calls:
                        self.assertGreater(call["id"], last_id)
                        last_id = call["id"]

    class ScreenshotTest(PageTestCase):
        def pixel(self, surface, x, y):
            data = surface.get_data()
            offset = y * surface.get_stride() + x * 4
            b, g, r = data[offset], data[offset + 1], data[offset + 2]  # ARGB32, little-endian
            return "#%02x%02x%02x" % (r, g, b)

        def test_screenshots_and_qr_decodes(self):
            zbar = shutil.which("zbarimg")
            screens = every_screen()
            for appearance in ("dark", "light"):
                self.page.set_dark(appearance == "dark")
                for name, tree in screens.items():
                    self.page.draw(tree)
                    self.query("await document.fonts.ready; await new Promise(requestAnimationFrame); return 'null';")
                    self.page.pause(100)
                    png = os.path.join(out_dir, f"{name.replace(' ', '-')}-{appearance}.png")
                    surface = self.page.snapshot_png(png)
                    with self.subTest(screen=name, appearance=appearance):
                        self.assertEqual(self.pixel(surface, 2, 2), PALETTE[appearance]["background"])
                        if '"qr"' in json.dumps(tree):
                            self.assertIsNotNone(zbar, "zbarimg is needed (scripts/setup --test installs zbar-tools)")
                            decoded = subprocess.run([zbar, "--quiet", "--raw", png], capture_output=True, text=True)
                            self.assertEqual(decoded.stdout.strip(), QR_CONTENT)

    loader = unittest.TestLoader()
    if args.k:
        loader.testNamePatterns = [f"*{pattern}*" for pattern in args.k]
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in (
        DocumentTest, DrawTest, HostileInputTest, QrCanvasTest, FontTest, AppearanceTest, LayoutTest,
        ActionTest, ScreenshotTest))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dist", required=True, help="the built page-dist folder")
    parser.add_argument("--out", required=True, help="where the screenshots go")
    parser.add_argument("--screen-tool", required=True, help="kelvora-dev, whose screen command builds the trees")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("-k", action="append", help="run only tests whose name holds this text")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dist, "index.html")):
        print(f"no built page in {args.dist}; build the kelvora_page_assets target", file=sys.stderr)
        return 1
    if args.inner:
        return run_inner(args)
    isolate()
    return run_outer(args)


if __name__ == "__main__":
    sys.exit(main())

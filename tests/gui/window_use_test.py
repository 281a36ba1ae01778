#!/usr/bin/python3
"""The window as people use it, with real screens: kelvora-probe linked to
kelvora-devbackend on a private 1280 x 900 desktop (the end-to-end harness,
tests/e2e/harness.py), driven with real keys and clicks and read as a
screen reader reads it (AT-SPI).

Run: window_use_test.py --kelvora PATH --probe PATH --devbackend PATH --out DIR [names]
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402
from harness import PYTHON, wait_for  # noqa: E402

# The screen the README's screenshots are taken on.
harness.Desktop.screen = "1280x900x24"

# Every control of a screen, in reading order, as the page draws it (the
# pairing code is named by its text, which changes).
PAIRING_CONTROLS = ["div:code", "button:New code"]
# On Linux with the desktop's accessibility switch off (as on the test
# desktop), the browsers card offers its button.
LINKED_CONTROLS = ["button:Turn on accessibility", "input:autostart",
                   "button:Unlink this computer"]

FOCUSED = """
  const e = document.activeElement;
  if (!e || e === document.body) return null;
  const style = getComputedStyle(e);
  return [e.localName + ":" + (e.id || e.textContent.trim()), e.matches(":focus-visible"),
          style.outlineStyle, style.outlineWidth];"""


class WindowUse(harness.Scenario):
    def start_window(self, theme=None, screen_reader=False):
        if theme:
            self.desktop.env["GTK_THEME"] = theme
        if screen_reader:
            self.desktop.env.pop("NO_AT_BRIDGE", None)
        app = self.start(probe=True)
        return app, self.desktop.main_window()

    def recording(self, app):
        """Links the computer and starts a session with an editor in front."""
        self.link()
        self.desktop.front_app("code", "Code")
        self.backend.start_session(self.email, "code", minutes=25)
        app.wait_element_text(".chip", "Working")

    def controls_fit(self, app):
        """Whether the page fits its window with every control inside it."""
        return app.js("""
          const controls = [...document.querySelectorAll("button, input")];
          return document.documentElement.scrollHeight <= innerHeight
                 && controls.every((e) => e.getBoundingClientRect().bottom <= innerHeight);""")

    def settle(self, app):
        app.js("await document.fonts.ready;"
               " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
               " return true")

    def tab_order(self, app, window, count):
        """The focused control after each of `count` presses of Tab."""
        seen = []
        for _ in range(count):
            self.desktop.xdotool("key", "--window", str(window), "Tab")
            time.sleep(0.15)
            seen.append(app.js(FOCUSED))
        return seen

    def screen_reader_view(self, showing):
        """The accessible objects once one named `showing()` is among them."""
        last = {}

        def look():
            wanted = showing()
            found = subprocess.run([PYTHON, os.path.join(HERE, "atspi_tree.py"), "kelvora"],
                                   env=self.desktop.env, capture_output=True, text=True,
                                   timeout=30)
            last["seen"] = (found.returncode, found.stderr[-1000:])
            if found.returncode != 0:
                return None  # the accessibility bus or the page is not up yet
            tree = json.loads(found.stdout)
            last["seen"] = [(n["role"], n["name"]) for n in tree if n["name"]]
            return tree if any(wanted in n["name"] for n in tree) else None
        try:
            return wait_for(look, timeout=45, step=0.5, what="%r over AT-SPI" % showing())
        except AssertionError as e:
            raise AssertionError("%s; last seen: %r" % (e, last.get("seen")))

    # AT-SPI 2.46 (Debian 12) names a button's role "push button", 2.56 (Debian 13) "button".
    ROLE_NAMES = {"push button": ("push button", "button")}

    def find(self, tree, role, words):
        roles = self.ROLE_NAMES.get(role, (role,))
        return [n for n in tree if n["role"] in roles and words in (n["name"] + " " + n["text"])]

    # -- the screens in both appearances ---------------------------------------------
    def test_screens_fit_in_both_appearances(self):
        # With the accessibility switch off, as a new desktop has it: the
        # browsers card is then at its tallest, with its button (the page
        # suite draws the screen with the switch on at this height too).
        shots = []
        for theme, appearance in [("Adwaita", "light"), ("Adwaita:dark", "dark")]:
            app, window = self.start_window(theme)
            self.assertEqual(self.desktop.geometry(window), (420, 850))
            if appearance == "light":
                code = self.code_on_screen()
                self.settle(app)
                self.assertTrue(self.controls_fit(app), "pairing screen, " + appearance)
                shots.append(self.desktop.screenshot("pairing-%s.png" % appearance, window))
                self.approve_and_wait_linked(code)
                self.desktop.front_app("code", "Code")
                self.backend.start_session(self.email, "code", minutes=25)
            app.wait_element_text(".chip", "Working")
            time.sleep(3)  # a few seconds of totals in the bar
            self.settle(app)
            self.assertTrue(self.controls_fit(app), "linked screen, " + appearance)
            shots.append(self.desktop.screenshot("linked-%s.png" % appearance, window))
            if appearance == "dark":
                app.click("button", "Unlink this computer")
                self.code_on_screen()
                self.settle(app)
                self.assertTrue(self.controls_fit(app), "pairing screen, " + appearance)
                shots.append(self.desktop.screenshot("pairing-%s.png" % appearance, window))
            self.desktop.stop_and_forget(app)
        self.assertEqual(len(shots), 4)

    # -- keyboard and screen reader ----------------------------------------------------
    def test_keyboard_and_screen_reader(self):
        app, window = self.start_window(screen_reader=True)
        code = self.code_on_screen()
        self.assertRegex(code, "^[A-Z0-9]{8}$")
        # The code the page shows now (a slow backend may have led to a new
        # one), read one character at a time: "NDVB-J58V" is "N D V B, J 5 8 V".
        spoken = lambda: "Pairing code " + ", ".join(  # noqa: E731
            " ".join(part) for part in app.element_text("div.code").split("-"))
        tree = self.screen_reader_view(spoken)
        self.assertTrue(self.find(tree, "static", spoken()), tree)
        self.assertTrue(self.find(tree, "timer", "Code expires in"), tree)
        self.assertTrue(self.find(tree, "heading", "Link this computer"), tree)
        self.assertTrue([n for n in tree if n["name"] == "Kelvora" and n["depth"] > 1
                         and n["role"] != "frame"], "the web view is named: %r" % tree[:6])
        # Tab reaches the code, then the button, then comes round to the code:
        # the focus never leaves the page.
        order = self.tab_order(app, window, len(PAIRING_CONTROLS) + 1)
        names = ["div:code" if f[0].startswith("div:") else f[0] for f in order]
        self.assertEqual(names, PAIRING_CONTROLS + PAIRING_CONTROLS[:1], order)
        for focused in order:
            self.assertEqual(focused[1:], [True, "solid", "2px"], focused)

        self.approve_and_wait_linked(app.element_text("div.code").replace("-", ""))
        self.desktop.front_app("code", "Code")
        self.backend.start_session(self.email, "code", minutes=25)
        app.wait_element_text(".chip", "Working")
        tree = self.screen_reader_view(lambda: "Unlink this computer")
        self.assertTrue(self.find(tree, "status bar", "Working"), tree)  # ARIA status
        headings = [(n["name"] or n["text"], n["level"]) for n in tree if n["role"] == "heading"]
        self.assertIn(("In a session", "2"), headings, tree)
        self.assertIn(("What Kelvora sees here", "2"), headings, tree)
        # The session's start and its state were announced once each; the
        # drawings of every second after that announce nothing.
        announced = app.js("""
          const region = document.querySelector(".announcer");
          const said = [region.textContent];
          const observer = new MutationObserver(() => said.push(region.textContent));
          observer.observe(region, { subtree: true, childList: true, characterData: true });
          await new Promise((r) => setTimeout(r, 3200));
          observer.disconnect();
          return [said, region.getAttribute("role"), region.getAttribute("aria-live")];""")
        self.assertEqual(announced, [["In a session. Working"], "status", "polite"])
        self.assertTrue(self.find(tree, "status bar", "In a session. Working"), tree)
        self.assertTrue(self.find(tree, "timer", " left"), tree)
        self.assertTrue(self.find(tree, "check box", "Open at login"), tree)
        self.assertTrue(self.find(tree, "push button", "Turn on accessibility"), tree)
        self.assertTrue(self.find(tree, "push button", "Unlink this computer"), tree)
        self.desktop.xdotool("mousemove", "--window", str(window), "5", "5", "click", "1")
        order = self.tab_order(app, window, len(LINKED_CONTROLS) + 1)
        self.assertEqual([f[0] for f in order], LINKED_CONTROLS + LINKED_CONTROLS[:1])
        for focused in order:
            self.assertEqual(focused[1:], [True, "solid", "2px"], focused)

    # -- steady drawing ----------------------------------------------------------------
    def test_drawing_keeps_focus_and_presses(self):
        app, window = self.start_window()
        self.code_on_screen()
        self.desktop.xdotool("key", "--window", str(window), "Tab", "Tab")  # the code, then the button
        wait_for(lambda: (app.js(FOCUSED) or [None])[0] == "button:New code", what="focus on New code")
        # Three ticks: the countdown changes, nothing is removed or added,
        # and the focus stays.
        changes = app.js("""
          const records = [];
          const observer = new MutationObserver((found) => records.push(...found));
          observer.observe(document.getElementById("app"),
                           { subtree: true, childList: true, characterData: true });
          await new Promise((r) => setTimeout(r, 3200));
          records.push(...observer.takeRecords());
          observer.disconnect();
          return { childList: records.filter((r) => r.type === "childList").length,
                   text: records.filter((r) => r.type === "characterData").length };""")
        self.assertEqual(changes["childList"], 0, changes)
        self.assertGreaterEqual(changes["text"], 2, changes)
        self.assertEqual(app.js(FOCUSED)[0], "button:New code")
        # A press held across a tick stays on the same, pressed button.
        requests = len(self.backend.requests(harness.PAIR_PATH))
        x, y = app.js("""const r = document.querySelector("button.link").getBoundingClientRect();
                         return [r.left + r.width / 2, r.top + r.height / 2];""")
        left, top = self.desktop.window_origin(window)
        self.desktop.xdotool("mousemove", str(int(left + x)), str(int(top + y)))
        self.desktop.xdotool("mousedown", "1")
        time.sleep(1.3)
        pressed = app.js("return document.querySelector('button.link').matches(':active')")
        self.desktop.xdotool("mouseup", "1")
        self.assertTrue(pressed, "the button was replaced under the pointer")
        wait_for(lambda: len(self.backend.requests(harness.PAIR_PATH)) > requests,
                 what="a new code asked for")

    def test_unlink_from_a_scrolled_screen_starts_at_the_top(self):
        app, window = self.start_window()
        self.recording(app)
        self.desktop.xdotool("windowsize", str(window), "380", "560")
        wait_for(lambda: app.js("return innerHeight") == 560, what="the smallest window")
        scrolled = app.js("window.scrollTo(0, 100000);"
                          " await new Promise((r) => requestAnimationFrame(r)); return scrollY")
        self.assertGreater(scrolled, 0)
        time.sleep(1.5)  # drawings of the same screen keep the place
        self.assertEqual(app.js("return scrollY"), scrolled)
        app.click("button", "Unlink this computer")
        app.wait_text("Link this computer")
        self.assertEqual(app.js("return scrollY"), 0)

    # -- names from other programs -------------------------------------------------------
    def test_hostile_app_name_stays_in_its_place(self):
        app, window = self.start_window()
        self.link()
        name = "Term\u202e[31m.ereh \x1b" + "W" * 3000
        self.desktop.front_app("hostile", name)
        self.backend.start_session(self.email, "code", minutes=25)
        line = wait_for(lambda: app.js("""
            const p = [...document.querySelectorAll("p")].find((e) => e.textContent.startsWith("Now: "));
            if (!p) return null;
            return { text: p.textContent, names: [...p.querySelectorAll("bdi")].map((b) => b.textContent),
                     scrollWidth: document.documentElement.scrollWidth, width: innerWidth,
                     cardRight: p.closest(".card").getBoundingClientRect().right };"""),
            what="the Now: line")
        self.assertEqual(line["names"], [("Term[31m.ereh " + "W" * 80)[:80] + "\u2026"])
        self.assertTrue(line["text"].endswith(". Seen only here."), line["text"][-40:])
        self.assertLessEqual(line["scrollWidth"], line["width"])
        self.assertLessEqual(line["cardRight"], line["width"])


if __name__ == "__main__":
    harness.main()

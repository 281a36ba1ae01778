"""The real sampler (kelvora-dev sample) with a real browser in front: the
samples carry the front tab's domain and section within two ticks of a
page showing, follow a tab switch and a navigation, ignore text typed into
the address field, and do the same in a German UI and, for Firefox, on
headless sway (where the front window comes without a process id)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import browsers  # noqa: E402

ARGS = argparse.Namespace(dev=None, out=None)
APP_IDS = {"firefox": "org.mozilla.firefox", "chromium": "com.google.Chrome"}
SAMPLE_SECONDS = 30
# How long after a page was served (or a tab switch was sent) the browser
# may take to show it: a tick within this may still see the page before.
SHOW_MS = 500


def now_ms():
    return time.time() * 1000


@browsers.for_each_browser_and_language
class SamplerWithBrowser(unittest.TestCase):
    def walk_through(self, desk, kind):
        browser = desk.start_browser(kind, [browsers.site_url(kind, "www.youtube.com/shorts/x")])
        browser.window()
        desk.wait_served("www.youtube.com/shorts/x", 0)
        time.sleep(2)  # the first page is in front before the sampler starts
        sampler = desk.spawn_program([ARGS.dev, "sample", "--seconds", str(SAMPLE_SECONDS)],
                                     stdout=subprocess.PIPE)
        periods = [[now_ms(), None, "www.youtube.com", "shorts"]]  # [since, until, domain, section]
        time.sleep(5)  # the sampler's start, then a few ticks

        def show(domain, section, action):
            """Does `action`, which answers when the page went out (the time
            the site served it) or, for a page already loaded, None; the page
            is in front from at most SHOW_MS after that, or after the
            action's end."""
            periods[-1][1] = now_ms()
            since = action() or now_ms()
            periods.append([since + SHOW_MS, None, domain, section])
            time.sleep(4)

        show("docs.google.com", "document", lambda: (
            browser.new_tab(), desk.open_page(browser, "docs.google.com/document/d/1"))[1])
        show("www.youtube.com", "shorts", browser.next_tab)
        show("github.com", "org", lambda: desk.open_page(browser, "github.com/org/repo"))
        browser.focus_address_field()
        browser.type_text("www.example.org/typed")
        time.sleep(4)
        periods[-1][1] = now_ms()
        desk.screenshot("sampler-%s-%s.png" % (kind, self._testMethodName))
        browser.key("Escape", "Escape")
        out, _ = sampler.communicate(timeout=SAMPLE_SECONDS + 30)
        self.check(json.loads(out), periods, APP_IDS[kind])

    def test_epiphany(self):
        """GNOME Web in front: its own identifier, and the front tab's site."""
        problem = browsers.can_run(browsers.BrowserDesktop)
        if problem or not shutil.which("epiphany-browser"):
            self.skipTest(problem or "epiphany-browser is not installed")
        desk = browsers.BrowserDesktop(ARGS.out)
        self.addCleanup(desk.close)
        epiphany = desk.start_epiphany([browsers.site_url("epiphany", "github.com/org/repo")])
        epiphany.window(60)
        desk.wait_served("github.com/org/repo", 0)
        time.sleep(1)
        seconds = 6
        sampler = desk.spawn_program([ARGS.dev, "sample", "--seconds", str(seconds)],
                                     stdout=subprocess.PIPE)
        out, _ = sampler.communicate(timeout=seconds + 30)
        samples = json.loads(out)
        self.assertGreaterEqual(len(samples), 4, samples)
        for sample in samples[1:]:
            self.assertEqual((sample["appId"], sample["domain"], sample["section"]),
                             ("org.gnome.Epiphany", "github.com", "org"), samples)

    def test_chromium_restarted_once_the_switch_is_on(self):
        """What the browsers card asks: a Chromium started before the switch
        was on serves no tree; restarted, its site is read within seconds
        (the same identifier was left alone for ten minutes before)."""
        problem = browsers.can_run(browsers.BrowserDesktop)
        if problem:
            self.skipTest(problem)
        desk = browsers.BrowserDesktop(ARGS.out, accessibility=False)
        self.addCleanup(desk.close)
        chromium = desk.start_chromium([browsers.site_url("chromium", "www.youtube.com/shorts/x")])
        chromium.window()
        desk.wait_served("www.youtube.com/shorts/x", 0)
        desk.set_accessibility(True)
        seconds = 24
        sampler = desk.spawn_program([ARGS.dev, "sample", "--seconds", str(seconds)],
                                     stdout=subprocess.PIPE)
        time.sleep(6)  # ticks with a Chromium that has no tree
        restarted = now_ms()
        browsers.Processes.stop(chromium.proc)
        start = desk.served.count()
        chromium = desk.start_chromium([browsers.site_url("chromium", "github.com/org/repo")])
        chromium.window()
        served = desk.wait_served("github.com/org/repo", start)
        out, _ = sampler.communicate(timeout=seconds + 30)
        samples = [s for s in json.loads(out) if s["appId"] == APP_IDS["chromium"]]
        before = [s for s in samples if s["ts"] < restarted]
        self.assertTrue(before and all(s["domain"] is None for s in before), samples)
        # Within a few seconds of the page, and from then on, its site.
        after = [s for s in samples if s["ts"] > served + 4000]
        self.assertGreaterEqual(len(after), 3, samples)
        for sample in after:
            self.assertEqual((sample["domain"], sample["section"]), ("github.com", "org"), samples)

    def check(self, samples, periods, app_id):
        """Typing into the field belongs to the last period: it must not
        change what the samples carry."""
        self.assertTrue(samples)
        for sample in samples:
            self.assertEqual(sample["appId"], app_id, sample)
            self.assertIsNone(sample["title"])
        for since, until, domain, section in periods:
            shown = [s for s in samples if since < s["ts"] < until]
            self.assertGreaterEqual(len(shown), 3, (domain, samples))
            # The second tick after the page showed carries it, and every one
            # after that while it stays in front.
            for sample in shown[1:]:
                self.assertEqual((sample["domain"], sample["section"]), (domain, section),
                                 (since, shown))


if __name__ == "__main__":
    browsers.main(ARGS, ["dev"])

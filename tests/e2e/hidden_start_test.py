#!/usr/bin/python3
"""Started at login with --hidden: no window, the tray item is there, the page
links and records in the background; "Open Kelvora" shows the window,
closing it hides it while recording goes on, and "Quit" ends with 0."""
import time

import harness
from harness import wait_for


class HiddenStart(harness.Scenario):
    def test_hidden_start_records_through_window_changes_and_quits(self):
        d = self.desktop
        watcher_start = d.watcher.count()
        app = self.start(["--hidden"])
        item = d.tray_item(watcher_start)
        self.assertEqual(sorted(d.tray_labels(item)), ["Open Kelvora", "Quit"])
        # The page runs without a window: it asks for a code, and the phone
        # approves the one it lists.
        self.link(app_hidden=True)
        self.assertEqual(d.visible_windows(), [])

        d.front_app("code", "Code")
        session = self.backend.start_session(self.email, "code", minutes=5)
        wait_for(lambda: self.pushes(), 15, step=0.5, what="the first push while hidden")
        self.assertEqual(d.visible_windows(), [])

        d.click_tray(item, "Open Kelvora")
        window = d.main_window()
        d.close_window(window)
        wait_for(lambda: not d.visible_windows(), what="the window hidden again")
        self.assertTrue(app.alive())
        # Recording goes on after the close: more pushes arrive and the stored
        # timeline keeps growing.
        closed_at = harness.now_ms()
        wait_for(lambda: len(self.pushes(closed_at)) >= 2, 15, step=0.5,
                 what="pushes after the window was closed")
        stored = self.session_segments(session["id"])
        self.assertGreaterEqual(max(end for _, end, _ in stored), closed_at)
        self.assertEqual({state for _, _, state in stored}, {"work"})

        d.click_tray(item, "Quit")
        self.assertEqual(app.wait_exit(10), 0)
        ended_at = harness.now_ms()
        time.sleep(6)  # longer than the push interval
        self.assertEqual(self.pushes(ended_at), [])

    def test_the_accessibility_switch_is_read_without_starting_its_launcher(self):
        d = self.desktop
        watcher_start = d.watcher.count()
        app = self.start(["--hidden"], probe=True)
        item = d.tray_item(watcher_start)
        self.link(app_hidden=True)
        linked_at = harness.now_ms()
        wait_for(lambda: len([r for r in self.backend.requests(harness.POLL_PATH)
                              if r["at_ms"] >= linked_at]) >= 2, 20, step=0.5,
                 what="two polls after the link")
        self.assertFalse(d.name_owned("org.a11y.Bus"), "asking started the launcher")
        d.click_tray(item, "Open Kelvora")
        d.main_window()
        app.wait_text("Turn on accessibility")
        # Turned on from outside (the desktop's settings): the linked screen
        # follows.
        d.set_accessibility(True)
        app.wait_text("Accessibility is on.", timeout=15)


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The sampler on headless GNOME Shell: turning tracking on installs and
enables our extension, which the shell loads only at the next login (until
then samples name no app and the program says what to do); after a new
login the front window comes from the extension and follows the focus as
the front window closes, and the idle time comes from Mutter's
IdleMonitor, dropping after a key sent through the RemoteDesktop API."""
import os
import shutil
import signal
import subprocess
import time
import unittest

from compositor_case import NOTES, CompositorCase, main, samples_between
from desktop import PYTHON, LineReader, wait_for
from wayland_desktop import GnomeShell, Sampler, now_ms

HERE = os.path.dirname(os.path.abspath(__file__))
UUID = "kelvora-front-window@kelvora.app"

OTHER = "org.example.Other"  # no desktop file: named by its application id
THIRD = "org.example.Third"


@unittest.skipUnless(shutil.which("gnome-shell"), "gnome-shell is not installed")
@unittest.skipUnless(os.geteuid() == 0, "a private /run/systemd and system bus need root")
class GnomeSampler(CompositorCase):
    def test_extension_loads_at_the_next_login_then_front_window_and_idle_follow(self):
        gnome = self.start_session(GnomeShell)
        gnome.key(GnomeShell.ESCAPE)  # out of the overview
        gnome.gtk_window(NOTES)
        first = Sampler(gnome, self.program, 1.5)
        self.assertEqual(first.samples(), [])
        self.assertIn("log out and in once", first.stderr)
        # The linked screen's line, from the sampler's notice.
        self.assertIn("kelvora-dev sample: To record the app in front, log out and in once",
                      first.stderr)
        extension = os.path.join(gnome.env["XDG_DATA_HOME"], "gnome-shell", "extensions",
                                 "kelvora-front-window@kelvora.app")
        self.assertTrue(os.path.exists(os.path.join(extension, "extension.js")))
        self.assertIn("kelvora-front-window@kelvora.app",
                      gnome.run(["gsettings", "get", "org.gnome.shell",
                                 "enabled-extensions"]).stdout)

        gnome.stop()
        gnome.start()
        gnome.key(GnomeShell.ESCAPE)
        windows = {NOTES: gnome.gtk_window(NOTES), OTHER: gnome.gtk_window(OTHER)}
        front = self.front_app(gnome)
        self.assertIn(front, windows)
        rest = OTHER if front == NOTES else NOTES
        names = {NOTES: (NOTES, "Notes"), OTHER: (OTHER, OTHER)}

        def close_front(_):
            return self.close_window(gnome, windows, front)
        sampler, samples, (before, after), _ = self.sample_through_switches(
            gnome, close_front, [rest], settle=3, margin_ms=300)
        self.assertNotIn("log out", sampler.stderr)  # neither said nor on the screen
        self.assertGreaterEqual(len(before), 2, samples)
        self.assert_names(before, names[front])
        self.assert_names(after, names[rest])
        # Idle grows while nothing happens and drops after the key.
        idle_before = [s["idleSec"] for s in before]
        self.assertEqual(idle_before, sorted(idle_before), samples)
        self.assertGreater(idle_before[-1], 1.5, samples)
        self.assertLess(after[0]["idleSec"], 1.2, samples)

    def test_extensions_turned_off_by_the_user_are_said_and_left_off(self):
        gnome = self.start_session(GnomeShell)
        gnome.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "true"])
        sampler = Sampler(gnome, self.program, 1.2)
        self.assertEqual(sampler.samples(), [])
        self.assertIn("extensions are turned off", sampler.stderr)
        self.assertIn("kelvora-dev sample: To record the app in front, turn GNOME Shell "
                      "extensions on, then log out and in once.", sampler.stderr)

        def setting(key):
            return gnome.run(["gsettings", "get", "org.gnome.shell", key]).stdout
        self.assertIn("true", setting("disable-user-extensions"))
        # Ours is on the list, so it loads once the user turns extensions on.
        self.assertIn("kelvora-front-window@kelvora.app", setting("enabled-extensions"))

    def test_a_settings_service_that_does_not_answer_holds_up_no_start(self):
        # dconf's writer answers late on a loaded machine; here it does not
        # answer at all until it is let go.
        gnome = self.start_session(GnomeShell)
        gnome.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "false"])
        writer = int(gnome.bus_send(
            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.GetConnectionUnixProcessID",
            "string:ca.desrt.dconf").stdout.split()[-1])
        os.kill(writer, signal.SIGSTOP)
        try:
            sampler = Sampler(gnome, self.program, 1.2)
            self.assertEqual(sampler.samples(), [])
            # The program's own wait of 2 s ended, not D-Bus's 25 s.
            self.assertIn("has not confirmed the extension on the list of enabled extensions "
                          "within 2000 ms", sampler.stderr)
            self.assertIn("log out and in once", sampler.stderr)
        finally:
            os.kill(writer, signal.SIGCONT)
        # The write was on its way: it lands once the writer answers.
        wait_for(lambda: UUID in gnome.run(["gsettings", "get", "org.gnome.shell",
                                            "enabled-extensions"]).stdout, 20,
                 what="the extension on the list once the writer answers")

    def front_app(self, gnome):
        """The application in front now, as the program names it (None for
        none)."""
        samples = Sampler(gnome, self.program, 1.2).samples()
        return samples[-1]["appId"] if samples else None

    def close_window(self, gnome, windows, app_id):
        """Closes `app_id`'s window (ends its program) and sends a Shift key;
        the time of the key. This is how the tests move the focus: GNOME 43
        puts a new window in front once mapped, GNOME 46 and later keep the
        focus where it was for a window started without an activation token,
        and Alt+Tab sent through RemoteDesktop does not move it headless;
        closing the front window brings the one below to the front on each."""
        windows.pop(app_id).kill()
        return gnome.key(GnomeShell.SHIFT)

    def wait_for_one_in_front(self, gnome, windows):
        """Waits until the window of one of `windows` is in front; its
        application id."""
        def front():
            app_id = self.front_app(gnome)
            return app_id if app_id in windows else None
        return wait_for(front, 30, step=0, what="one of %s in front" % sorted(windows))

    def switch_front(self, gnome, windows):
        """Closes the window in front and waits until one of the others is in
        front; that one's application id and the time of the switch."""
        switched = self.close_window(gnome, windows, self.wait_for_one_in_front(gnome, windows))
        return self.wait_for_one_in_front(gnome, windows), switched

    def logged_in_again_with_the_extension(self, *app_ids):
        """A session whose second login has loaded our extension, with a
        window of each of `app_ids` opened in turn; the windows' programs by
        application id."""
        gnome = self.start_session(GnomeShell)
        Sampler(gnome, self.program, 1.5).samples()  # installs and enables it
        gnome.stop()
        gnome.start()
        gnome.key(GnomeShell.ESCAPE)
        return gnome, {app_id: gnome.gtk_window(app_id) for app_id in app_ids}

    def extension_published(self, gnome):
        """Whether the shell has our extension's front window object on the bus."""
        return "app.kelvora.FrontWindow" in gnome.bus_send(
            "--dest=org.gnome.Shell", "/app/kelvora/FrontWindow",
            "org.freedesktop.DBus.Introspectable.Introspect", check=False).stdout

    def test_the_extension_answers_and_signals_only_the_program(self):
        gnome, windows = self.logged_in_again_with_the_extension(NOTES, OTHER, THIRD)
        first = self.wait_for_one_in_front(gnome, windows)
        sampler = Sampler(gnome, self.program, 30)
        # The stranger asks, then counts the Changed signals until its input ends.
        stranger = gnome.spawn([PYTHON, gnome.copy_program(os.path.join(HERE, "bus_stranger.py")),
                                "60"], stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        lines = LineReader(stranger.stdout)
        lines.wait_line("^org.freedesktop.DBus.Error.AccessDenied$", timeout=20)
        second, _ = self.switch_front(gnome, windows)
        third, _ = self.switch_front(gnome, windows)
        stranger.stdin.close()
        lines.wait_line("^changed ", timeout=20)
        stranger.wait(timeout=10)
        self.assertEqual(lines.lines[:2],
                         ["org.freedesktop.DBus.Error.AccessDenied", "changed 0"])
        samples = sampler.samples()
        # The program itself was answered, and followed both switches.
        names = [s["appId"] for s in samples]
        followed = [name for i, name in enumerate(names) if i == 0 or names[i - 1] != name]
        self.assertEqual(followed, [first, second, third], samples)
        script = os.path.join(gnome.env["XDG_DATA_HOME"], "gnome-shell", "extensions", UUID,
                              "extension.js")
        with open(script) as f:
            self.assertNotIn("get_title", f.read())

    def test_after_the_extension_was_off_and_on_again_the_program_follows_again(self):
        # GNOME turns user extensions off on the lock screen and on again after.
        gnome, windows = self.logged_in_again_with_the_extension(NOTES, OTHER)
        self.wait_for_one_in_front(gnome, windows)
        sampler = Sampler(gnome, self.program, 30)

        def set_enabled(value, published):
            gnome.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", value])
            wait_for(lambda: self.extension_published(gnome) == published, 20,
                     what="the extension %s" % ("on" if published else "off"))
        time.sleep(2)  # the sampler reads the extension before it goes off
        set_enabled("[]", False)
        off = now_ms()
        time.sleep(3)  # a stretch while it is off
        on = now_ms()
        set_enabled("['%s']" % UUID, True)
        rest, switched = self.switch_front(gnome, windows)
        samples = sampler.samples()
        # Nothing in front while nothing is published (as before the login).
        self.assertEqual(samples_between(samples, off + 1000, on), [], samples)
        after = [s["appId"] for s in samples if s["ts"] >= switched + 1200]
        self.assertGreaterEqual(len(after), 2, samples)
        self.assertEqual(set(after), {rest}, samples)

    def test_the_extension_takes_itself_off_once_the_program_is_removed(self):
        gnome, _ = self.logged_in_again_with_the_extension()
        os.unlink(self.program)
        gnome.stop()
        gnome.start()

        def enabled():
            return gnome.run(["gsettings", "get", "org.gnome.shell",
                              "enabled-extensions"]).stdout
        deadline = time.monotonic() + 10
        while UUID in enabled() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertNotIn(UUID, enabled())
        self.assertNotIn("answered", gnome.run(
            [PYTHON, gnome.copy_program(os.path.join(HERE, "bus_stranger.py")), "0"]).stdout)


if __name__ == "__main__":
    main()

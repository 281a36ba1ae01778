#!/usr/bin/python3
"""The tray in Plasma's own system tray: plasmashell on headless KWin, with
kded's StatusNotifierWatcher and the activity manager that a Plasma login
starts. The tray alone (kelvora-tray-alone) registers before the shell; the
shell's system tray then becomes a host, reads the item and its menu, and
does so again after the shell restarts. What the shell asks is watched from
outside on the session bus (dbus-monitor): KWin's virtual output draws with
QPainter, where KWin offers no screenshot."""
import configparser
import os
import re
import shutil
import subprocess
import unittest

from tray_host_test import OPTIONS, TrayHostCase, main
from desktop import LineReader, wait_for
from wayland_desktop import KWin
PLASMA_ENV = {"QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "KDE",
              "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "6",
              "XDG_SESSION_TYPE": "wayland"}
ACTIVITY_MANAGER_SERVICE = "/usr/share/dbus-1/services/org.kde.ActivityManager.service"


def activity_manager():
    """The activity manager's program, as its D-Bus service file names it
    (plasmashell refuses to load without it running); None without one."""
    service = configparser.ConfigParser(interpolation=None)
    if not service.read(ACTIVITY_MANAGER_SERVICE):
        return None
    program = service.get("D-BUS Service", "Exec", fallback="").split(" ")[0]
    return program if os.access(program, os.X_OK) else None


@unittest.skipUnless(shutil.which("kwin_wayland") and shutil.which("plasmashell")
                     and shutil.which("kded6") and shutil.which("dbus-monitor")
                     and activity_manager(),
                     "KWin, plasmashell, kded6 or the activity manager (Plasma 6) is not installed")
class TrayInPlasma(TrayHostCase):
    def setUp(self):
        super().setUp()
        self.kwin = KWin(self.processes, self.folder)
        self.start_logged("kded6", ["kded6"])
        wait_for(lambda: self.kwin.bus_has("org.kde.StatusNotifierWatcher"), 30,
                 what="kded's StatusNotifierWatcher")
        self.start_logged("activities", [activity_manager()])
        wait_for(lambda: self.kwin.bus_has("org.kde.ActivityManager"), 30,
                 what="the activity manager")

    def start_logged(self, name, argv):
        with open(os.path.join(self.folder, name + ".log"), "ab") as log:
            return self.kwin.spawn(argv, PLASMA_ENV, stdout=log, stderr=log)

    def bus_owner(self, name):
        done = self.kwin.bus_send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.GetNameOwner", "string:" + name,
                                  check=False)
        found = re.search(r'string "(:[0-9.]+)"', done.stdout)
        return found.group(1) if found else None

    def start_shell(self):
        """plasmashell, once its system tray is a host on the watcher; the
        process and its bus name."""
        shell = self.start_logged("plasmashell", ["plasmashell", "--no-respawn"])
        host = "org.kde.StatusNotifierHost-%d" % shell.pid
        wait_for(lambda: self.kwin.bus_has(host), 60, what="plasmashell's system tray as a host")
        return shell, self.bus_owner(host)

    def wait_for_reads(self, calls, start, shell_name):
        """Waits until `shell_name` has read the item's properties and its
        menu, as seen in `calls` from line `start` on."""
        for path, member in (("/StatusNotifierItem", "GetAll"),
                             ("/StatusNotifierItem/Menu", "GetLayout")):
            calls.wait_line(r"sender=%s -> .* path=%s; .*member=%s$"
                            % (re.escape(shell_name), re.escape(path), member), start,
                            timeout=60)

    def test_the_shells_system_tray_reads_the_item_and_again_after_a_restart(self):
        tray = self.kwin.spawn([self.kwin.copy_program(OPTIONS.tray)], stdout=subprocess.PIPE)
        self.assertEqual(tray.stdout.readline(), b"ready\n")
        wait_for(lambda: "/StatusNotifierItem" in self.kwin.registered_tray_items(), 30,
                 what="the item registered with kded's watcher")
        item = re.search(r'string "(:[0-9.]+)/StatusNotifierItem"',
                         self.kwin.registered_tray_items()).group(1)
        # The calls the item gets, and any error it answers.
        monitor = self.kwin.spawn(["dbus-monitor", "--session",
                                   "type='method_call',destination='%s'" % item,
                                   "type='error',sender='%s'" % item],
                                  stdout=subprocess.PIPE)
        calls = LineReader(monitor.stdout)
        calls.wait_line("member=NameAcquired")  # the monitor is on the bus

        shell, shell_name = self.start_shell()
        self.wait_for_reads(calls, 0, shell_name)

        # The shell goes and a new one comes: its tray finds the item again.
        self.processes.stop(shell)
        wait_for(lambda: not self.kwin.bus_has("org.kde.plasmashell"), 15,
                 what="plasmashell gone")
        start = calls.count()
        shell, shell_name = self.start_shell()
        self.wait_for_reads(calls, start, shell_name)
        self.assertIsNone(tray.poll(), "the tray lives on through the shell's restart")
        self.assertEqual([line for line in calls.lines if line.startswith("error ")], [],
                         "the item answered every call of both shells")


if __name__ == "__main__":
    main()

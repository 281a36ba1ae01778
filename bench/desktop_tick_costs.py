#!/usr/bin/python3
"""CPU per sampler tick of each desktop's sources, against the real thing:
a private Xvfb (X11), headless sway, KWin and GNOME Shell, each started the
way the compositor tests start them (tests/support/wayland_desktop.py), with
a GTK window in front; desktop_sources_bench runs inside each as the
session's user and reports CPU and wall time per tick (the sampler's own
thread; the compositor's side is not counted).

Usage: desktop_tick_costs.py [--build DIR] [--desktops x11,sway,kwin,gnome]
"""
import argparse
import json
import os
import shutil
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from desktop import Processes, isolate, start_xvfb  # noqa: E402
from wayland_desktop import GnomeShell, KWin, Session, Sway  # noqa: E402


def start(kind, processes, folder):
    if kind == "x11":
        session = Session(processes, folder)
        session.env["DISPLAY"] = start_xvfb(processes, folder)
        session.gtk_window("org.example.Notes", {"GDK_BACKEND": "x11"})
        return session
    session = {"sway": Sway, "kwin": KWin, "gnome": GnomeShell}[kind](processes, folder)
    if kind == "gnome":
        session.key(GnomeShell.ESCAPE)
    session.gtk_window("org.example.Notes")
    return session


def measure(kind, build, folder):
    processes = Processes()
    try:
        session = start(kind, processes, folder)
        program = session.copy_program(os.path.join(build, "bench", "desktop_sources_bench"))
        done = session.run([program, "--benchmark_format=json"], timeout=120)
        run = json.loads(done.stdout)["benchmarks"][0]
        return run.get("label", ""), run["cpu_time"], run["real_time"], run.get("error_message")
    finally:
        processes.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--desktops", default="x11,sway,kwin,gnome")
    options = parser.parse_args()
    isolate()
    print("%-6s %-34s %12s %12s" % ("desktop", "sources (front + idle)", "cpu us/tick",
                                    "wall us/tick"))
    for kind in options.desktops.split(","):
        folder = tempfile.mkdtemp(prefix="kelvora-tick-")
        try:
            label, cpu, wall, error = measure(kind, options.build, folder)
            print("%-6s %-34s %12.1f %12.1f %s" % (kind, label, cpu, wall, error or ""))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""CPU per sampler tick of each desktop's sources, against the real thing:
a private Xvfb with openbox (X11), headless sway, labwc, KWin and GNOME Shell
(its extension installed and loaded at a second login), each started the
way the compositor tests start them (tests/support/wayland_desktop.py), with
a GTK window in front; desktop_sources_bench runs inside each as the
session's user, `--runs` times, and the medians of its CPU and wall time
per tick are printed: the whole tick, the front window alone, the idle
source alone (the sampler's own thread; the compositor's side is not
counted), with the app each found in front.

Usage: desktop_tick_costs.py [--build DIR] [--desktops x11,sway,labwc,kwin,gnome]
                             [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from desktop import Processes, isolate, start_xvfb, wait_for  # noqa: E402
from wayland_desktop import GnomeShell, KWin, Labwc, Session, Sway  # noqa: E402


def start(kind, processes, folder):
    if kind == "x11":
        session = Session(processes, folder)
        session.env["DISPLAY"] = start_xvfb(processes, folder)
        # A window manager sets _NET_ACTIVE_WINDOW; without one X11 has no
        # front window to read.
        session.spawn(["openbox", "--sm-disable"])
        wait_for(lambda: "window id" in session.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout, 15,
            what="openbox")
    else:
        session = {"sway": Sway, "labwc": Labwc, "kwin": KWin, "gnome": GnomeShell}[kind](processes, folder)
    return session


def show_window(kind, session):
    if kind == "gnome":
        session.key(GnomeShell.ESCAPE)  # out of the overview
    session.gtk_window(WINDOW, {"GDK_BACKEND": "x11"} if kind == "x11" else None)


def next_gnome_login(session, program):
    """The first run installs and enables the extension; the shell loads it
    at the next login."""
    session.run([program, "--benchmark_filter=bm_idle", "--benchmark_min_time=0.01"])
    session.stop()
    session.start()


WINDOW = "org.example.Notes"
PARTS = (("bm_desktop_tick", "tick"), ("bm_front_window", "front"), ("bm_idle", "idle"))


def measure(kind, build, folder, runs):
    """{part: (cpu us, wall us) medians}, the label, the first error."""
    processes = Processes()
    try:
        session = start(kind, processes, folder)
        program = session.copy_program(os.path.join(build, "bench", "desktop_sources_bench"))
        if kind == "gnome":
            next_gnome_login(session, program)
        show_window(kind, session)
        times, label, error = {}, "", None
        for _ in range(runs):
            done = session.run([program, "--benchmark_format=json"], timeout=180)
            for run in json.loads(done.stdout)["benchmarks"]:
                label = run.get("label", label)
                error = error or run.get("error_message")
                name = run["name"].split("/")[0]  # without "/min_time:..."
                times.setdefault(name, []).append((run["cpu_time"], run["real_time"]))
        medians = {name: (statistics.median(c for c, _ in values),
                          statistics.median(w for _, w in values))
                   for name, values in times.items()}
        return medians, label, error
    finally:
        processes.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--desktops", default="x11,sway,kwin,gnome")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    isolate()
    print("%-6s %-44s" % ("", "") + "".join("%18s" % (part + " cpu/wall us")
                                            for _, part in PARTS))
    for kind in options.desktops.split(","):
        folder = tempfile.mkdtemp(prefix="kelvora-tick-")
        try:
            medians, label, error = measure(kind, options.build, folder, options.runs)
            print("%-6s %-44s" % (kind, label) + "".join(
                "%18s" % ("%.1f / %.1f" % medians[name] if name in medians else "-")
                for name, _ in PARTS) + ("  " + error if error else ""))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

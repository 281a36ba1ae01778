#!/usr/bin/python3
"""Process figures of the running kelvora program over a recorded session.

For each desktop (x11: the editor window on the private Xvfb; sway: the
editor window, a foot terminal, on headless sway, which the sampler then
asks instead) and each mode (window hidden, window shown) one run starts a
private Xvfb, session bus and home, kelvora-devbackend and the real kelvora
program, links it, starts a session with an editor window in front and then
watches the program for the given duration:
  - CPU seconds of kelvora and of its web processes (WebKitWebProcess,
    WebKitNetworkProcess: its descendants);
  - peak (VmHWM) and steady (median VmRSS of the second half) resident memory
    of each process;
  - wake-ups per second of each thread of kelvora (voluntary and involuntary
    context switches from /proc/<pid>/task/<tid>/status), by thread name;
  - time from the program's start to its first code request (the page thread
    running) and, with the window shown, to the first drawn pairing screen
    (polled screenshots until the QR symbol decodes).

Usage: process_figures.py [--build DIR] [--minutes M] [--modes hidden,shown]
                          [--desktops x11,sway]
       (defaults: build/test, 10 minutes, both modes, x11 only)
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import harness  # noqa: E402  (the e2e scenarios' harness)
from wayland_desktop import Sway  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
WEB_PROCESSES = ("WebKitWebProces", "WebKitNetworkPr")  # comm is cut at 15 characters


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def status_fields(text):
    fields = {}
    for line in (text or "").splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return fields


def kb(value):
    return int(value.split()[0]) if value else 0


def cpu_seconds(pid):
    stat = read("/proc/%d/stat" % pid)
    if not stat:
        return None
    after_name = stat.rsplit(")", 1)[1].split()
    return (int(after_name[11]) + int(after_name[12])) / TICKS  # utime + stime


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read("/proc/%s/stat" % entry)
            if stat and int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def descendants(pid):
    out, todo = [], [pid]
    while todo:
        for child in children(todo.pop()):
            out.append(child)
            todo.append(child)
    return out


class Watch:
    """Per-second samples of one program and its web processes."""

    def __init__(self, pid):
        self.pid = pid
        self.procs = {}    # pid -> {"name", "cpu0", "cpu", "rss": [], "hwm"}
        self.threads = {}  # tid -> {"name", "switches0", "switches"}

    def sample(self):
        for pid in [self.pid] + descendants(self.pid):
            status = status_fields(read("/proc/%d/status" % pid))
            cpu = cpu_seconds(pid)
            if not status or cpu is None:
                continue
            name = status.get("Name", "?")
            if pid != self.pid and not name.startswith(WEB_PROCESSES):
                continue
            entry = self.procs.setdefault(pid, {"name": name, "cpu0": cpu, "rss": [], "hwm": 0})
            entry["cpu"] = cpu
            entry["rss"].append(kb(status.get("VmRSS")))
            entry["hwm"] = max(entry["hwm"], kb(status.get("VmHWM")))
        for tid in os.listdir("/proc/%d/task" % self.pid) if os.path.isdir(
                "/proc/%d/task" % self.pid) else []:
            status = status_fields(read("/proc/%d/task/%s/status" % (self.pid, tid)))
            if not status:
                continue
            switches = (int(status.get("voluntary_ctxt_switches", 0))
                        + int(status.get("nonvoluntary_ctxt_switches", 0)))
            entry = self.threads.setdefault(tid, {"name": status.get("Name", "?"),
                                                  "switches0": switches})
            entry["switches"] = switches


def run_mode(mode, minutes, folder, desktop_kind="x11"):
    os.makedirs(folder)
    processes = harness.Processes()
    try:
        backend = harness.DevBackend(processes, folder)
        desktop = harness.Desktop(processes, folder, folder)
        sway = None
        if desktop_kind == "sway":
            sway = Sway(processes, tempfile.mkdtemp(prefix="kelvora-bench-sway-"))
            desktop.env["WAYLAND_DISPLAY"] = os.path.join(sway.runtime,
                                                          sway.env["WAYLAND_DISPLAY"])
            desktop.env["GDK_BACKEND"] = "x11"  # the program's own window stays on Xvfb
        started = harness.now_ms()
        app = harness.Kelvora(desktop, ["--hidden"] if mode == "hidden" else [])
        first_code = harness.wait_for(
            lambda: backend.requests(harness.PAIR_PATH), 30, step=0.02,
            what="the first code request")[0]["at_ms"] - started
        first_screen = None
        if mode == "shown":
            window = desktop.main_window()
            harness.wait_for(lambda: desktop.pairing_code_on_screen(window, "bench.png"), 30,
                             step=0.05, what="the pairing screen")
            first_screen = harness.now_ms() - started
            code = desktop.pairing_code_on_screen(window, "bench.png")
        else:
            code = backend.pending_codes()[-1]["code"]
        email = "bench@kelvora.test"
        device = backend.approve(code, email, "bench")["device_id"]
        harness.wait_for(lambda: (backend.device(device) or {}).get("last_poll_at"), 20,
                         what="the link")
        if sway:
            sway.foot("code")
        else:
            desktop.front_app("code", "Code")
        session = backend.start_session(email, "code", minutes=minutes + 5)
        harness.wait_for(lambda: backend.requests(harness.PUSH_PATH), 20, step=0.2,
                         what="the first push")

        watch = Watch(app.pid)
        begin = time.monotonic()
        while time.monotonic() - begin < minutes * 60:
            watch.sample()
            time.sleep(1.0)
        watch.sample()
        elapsed = time.monotonic() - begin
        pushes = len(backend.requests(harness.PUSH_PATH))
        stored = len(backend.segments(session["id"]))
        alive = app.alive()
    finally:
        processes.stop_all()
    return {"mode": mode, "desktop": desktop_kind, "elapsed": elapsed, "first_code_ms": first_code,
            "first_screen_ms": first_screen, "watch": watch, "pushes": pushes,
            "segments": stored, "alive": alive}


def report(result):
    w = result["watch"]
    print("== %s, window %s, %.0f s of a recorded session (program alive at the end: %s)"
          % (result["desktop"], result["mode"], result["elapsed"], result["alive"]))
    print("start to first code request: %d ms" % result["first_code_ms"])
    if result["first_screen_ms"] is not None:
        print("start to first drawn pairing screen (QR readable): %d ms" % result["first_screen_ms"])
    print("pushes so far: %d, stored segments: %d" % (result["pushes"], result["segments"]))
    print("%-8s %-18s %10s %10s %10s %10s" % ("pid", "process", "cpu s", "cpu %", "peak MB",
                                            "steady MB"))
    total_cpu = 0.0
    for pid, p in sorted(w.procs.items()):
        cpu = p["cpu"] - p["cpu0"]
        total_cpu += cpu
        half = p["rss"][len(p["rss"]) // 2:] or [0]
        print("%-8d %-18s %10.2f %10.2f %10.1f %10.1f" % (
            pid, p["name"], cpu, 100 * cpu / result["elapsed"], p["hwm"] / 1024,
            statistics.median(half) / 1024))
    print("%-27s %10.2f %10.2f" % ("all processes", total_cpu, 100 * total_cpu / result["elapsed"]))
    print("CPU per hour of tracking: %.1f s" % (total_cpu * 3600 / result["elapsed"]))
    print("wake-ups per second by thread of kelvora (context switches):")
    by_name = {}
    for t in w.threads.values():
        rate = (t["switches"] - t["switches0"]) / result["elapsed"]
        by_name.setdefault(t["name"], []).append(rate)
    quiet = [name for name, rates in by_name.items() if sum(rates) < 0.05]
    for name, rates in sorted(by_name.items(), key=lambda kv: -sum(kv[1])):
        if name in quiet:
            continue
        print("  %-18s threads %2d  %8.2f /s  (each: %s)" % (
            name, len(rates), sum(rates), ", ".join("%.2f" % r for r in sorted(rates, reverse=True)[:6])))
    if quiet:
        print("  below 0.05 /s: %s" % ", ".join(sorted(quiet)))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--modes", default="hidden,shown")
    parser.add_argument("--desktops", default="x11")
    options = parser.parse_args()
    harness.isolate()
    harness.PATHS.kelvora = os.path.join(options.build, "src", "shell", "kelvora")
    harness.PATHS.devbackend = os.path.join(options.build, "tools", "devbackend",
                                            "kelvora-devbackend")
    folder = tempfile.mkdtemp(prefix="kelvora-bench-")
    for binary in (harness.PATHS.kelvora, harness.PATHS.devbackend):
        if not os.access(binary, os.X_OK):
            sys.exit("not built: " + binary)
    try:
        for desktop_kind in options.desktops.split(","):
            for mode in options.modes.split(","):
                report(run_mode(mode, options.minutes,
                                os.path.join(folder, desktop_kind + "-" + mode), desktop_kind))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

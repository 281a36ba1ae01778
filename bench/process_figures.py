#!/usr/bin/python3
"""What the running kelvora program costs, state by state, for its whole
process tree (the program and every process below it, whatever they are).

Needs root: /proc/PID/pagemap shows physical page numbers only to root
(CAP_SYS_ADMIN), and the "alone" figure is made of them.

States (each a fresh private Xvfb, session bus and home, kelvora-devbackend
as backend and phone, the program linked and recording a session with an
editor window in front):
  hidden         started with --hidden, never shown;
  after-shown    started shown, linked through the QR on screen, then the
                 window closed (hidden again), measured once the process
                 tree has settled;
  shown          started shown and left shown.
For each state, over the measured window:
  - alone: distinct physical pages of every mapped page of every process of
    the tree, each page counted once (what the tree costs when nothing else
    shares its libraries), in MB; the median of three looks in the second
    half of the window; and where it goes, by mapping (library file,
    [heap], [anon], ...), each page in the first mapping seen to hold it;
  - anon: RssAnon of the processes summed, in MB (same looks);
  - CPU as % of one core, per process and for the tree (the nanoseconds on a
    CPU of each thread, from /proc/PID/task/TID/schedstat);
  - wake-ups per second (voluntary and involuntary context switches) and CPU
    per thread, by process and thread name.
Then start to a readable QR (beside it, the page floor's start to its page
loaded, once): --starts cold starts (fresh display, home and
program, not linked), each timed from the program's start to the first
screenshot whose QR symbol decodes (screenshots taken back to back; the
time is taken when a screenshot is complete); each and the median.
The floor: `kelvora-dev sample` (the sampler alone) on the first state's
display during its measured window, with the same figures, and the ratio
of the program's CPU to it.
The page floor: a minimal WebKitGTK window (bench/minimal_page.cpp: one
static page, acceleration off as in the program's window, the window's
size) on a fresh display, with the same figures, and the shown state's
ratio to it; with --lean-floor its web engine runs as the window's does
since it turns off the JIT and the DMA-BUF renderer, so that the floor has
the measured build's settings; with --ticking-floor its one text changes
once a second, as the linked screen's timer does (each change keeps
WebKit's display link running for some 30 frames: about 28 wake-ups a
second of the VBlankMonitor thread and of the web process).
With --desktops gnome: headless GNOME Shell with our extension loaded (a
second login) and a GTK window in front, measured first without the
program and then with `kelvora-dev sample` (the sampler: the only part of
the program that talks to the shell) running: gnome-shell's CPU, the
session bus daemon's and the sampler's, and what the sampler adds.

Usage: process_figures.py [--build DIR] [--states hidden,after-shown,shown]
                          [--minutes M] [--repeats R] [--starts N] [--no-floor]
                          [--desktops gnome] [--lean-floor]
  (defaults: build/test, all three states, 2 minutes each, 1 repeat, 5 starts)
"""
import argparse
import array
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import harness  # noqa: E402  (the e2e scenarios' harness)
import wayland_desktop  # noqa: E402  (the compositor suites' sessions)


TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
MB = 1024 * 1024
STATES = ("hidden", "after-shown", "shown")
STATE_TITLES = {"hidden": "hidden + recording",
                "after-shown": "hidden again after the window was shown once",
                "shown": "shown + recording"}
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1


# -- /proc ---------------------------------------------------------------------

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def stat_fields(pid, task=None):
    """The fields of /proc/PID/stat after the name, or None when gone."""
    text = read("/proc/%d/task/%d/stat" % (pid, task) if task else "/proc/%d/stat" % pid)
    return text.rsplit(")", 1)[1].split() if text else None


def status_fields(path):
    fields = {}
    for line in (read(path) or "").splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return fields


def kb(value):
    return int(value.split()[0]) if value else 0


def process_tree(root):
    """`root` and every living process below it."""
    parent_of = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(int(entry))
            if fields:
                parent_of[int(entry)] = int(fields[1])
    tree, todo = [], [root] if root in parent_of else []
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(child for child, parent in parent_of.items() if parent == pid)
    return tree


def mapping_label(head):
    """What a mapping of /proc/PID/smaps holds: its file's name, or the
    kernel's name ([heap], [stack]), or [anon]."""
    fields = head.split(None, 5)
    path = fields[5].strip() if len(fields) > 5 else ""
    if not path:
        return "[anon]"
    return os.path.basename(path) if path.startswith("/") else path


def physical_pages(pid, into):
    """Adds every resident page of `pid` to `into` (physical page number ->
    the label of the first mapping seen to hold it)."""
    smaps = read("/proc/%d/smaps" % pid)
    if not smaps:
        return
    ranges, current = [], None
    for line in smaps.splitlines():
        head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) ", line)
        if head:
            current = (int(head.group(1), 16), int(head.group(2), 16), mapping_label(line))
        elif line.startswith("Rss:") and current and kb(line.split(":", 1)[1]) > 0:
            ranges.append(current)
    try:
        with open("/proc/%d/pagemap" % pid, "rb") as pagemap:
            for start, end, label in ranges:
                entries = array.array("Q")
                entries.frombytes(os.pread(pagemap.fileno(), (end - start) // PAGE * 8,
                                           start // PAGE * 8))
                for e in entries:
                    if e & PRESENT:
                        into.setdefault(e & PFN_MASK, label)
    except OSError:
        pass  # the process ended meanwhile


def memory_look(root):
    """(alone MB, anon MB, {pid: (name, rss MB, anon MB)}, {mapping label: alone MB})
    of the tree now."""
    pages, per_process, anon = {}, {}, 0
    for pid in process_tree(root):
        status = status_fields("/proc/%d/status" % pid)
        if not status:
            continue
        physical_pages(pid, pages)
        anon += kb(status.get("RssAnon"))
        per_process[pid] = (status.get("Name", "?"), kb(status.get("VmRSS")) / 1024,
                            kb(status.get("RssAnon")) / 1024)
    by_label = {}
    for label in pages.values():
        by_label[label] = by_label.get(label, 0) + PAGE / MB
    return len(pages) * PAGE / MB, anon / 1024, per_process, by_label


def require_root():
    if os.geteuid() != 0:
        sys.exit("process_figures.py needs root: /proc/PID/pagemap gives physical page numbers "
                 "(the \"alone\" figure) only to root")
    own = {}
    physical_pages(os.getpid(), own)
    if not own or set(own) == {0}:
        sys.exit("/proc/self/pagemap shows no physical page numbers (no CAP_SYS_ADMIN?)")


# -- one measured window ---------------------------------------------------------

class Watch:
    """CPU time and context switches of every thread of a process tree,
    looked at once a second; processes and threads that appear later count
    from zero, and one that ends keeps what it had at the last look."""

    def __init__(self, root):
        self.root = root
        self.names = {}    # pid -> process name
        self.threads = {}  # (pid, tid) -> {"name", "cpu0", "cpu", "switches0", "switches"}
        self.looks = 0
        self.memory = []   # memory_look() results

    def look(self):
        for pid in process_tree(self.root):
            name = status_fields("/proc/%d/status" % pid).get("Name")
            try:
                tids = os.listdir("/proc/%d/task" % pid)
            except OSError:
                continue
            if name is None:
                continue
            self.names.setdefault(pid, name)
            for tid in tids:
                self.look_at_thread(pid, tid, name)
        self.looks += 1

    def look_at_thread(self, pid, tid, process_name):
        status = status_fields("/proc/%d/task/%s/status" % (pid, tid))
        schedstat = (read("/proc/%d/task/%s/schedstat" % (pid, tid)) or "").split()
        if not status or not schedstat:
            return  # ended meanwhile
        cpu = int(schedstat[0]) / 1e9  # nanoseconds on a CPU, finer than the ticks of stat
        switches = (int(status.get("voluntary_ctxt_switches", 0))
                    + int(status.get("nonvoluntary_ctxt_switches", 0)))
        first = not self.looks
        # Numbered pools (llvmpipe-0, llvmpipe-1, ...) under one name.
        thread_name = re.sub(r"-\d+$", "-N", status.get("Name", "?"))
        thread = self.threads.setdefault((pid, tid), {
            "name": "%s/%s" % (process_name, thread_name),
            "cpu0": cpu if first else 0.0, "switches0": switches if first else 0})
        thread["cpu"], thread["switches"] = cpu, switches

    def cpu_percent(self, elapsed):
        """{pid: % of one core}."""
        percent = dict.fromkeys(self.names, 0.0)
        for (pid, _), t in self.threads.items():
            percent[pid] += 100 * (t["cpu"] - t["cpu0"]) / elapsed
        return percent

    def by_thread_name(self, elapsed):
        """{process/thread name: (threads, wake-ups per second, % of one core)}."""
        by_name = {}
        for t in self.threads.values():
            count, rate, cpu = by_name.get(t["name"], (0, 0.0, 0.0))
            by_name[t["name"]] = (count + 1, rate + (t["switches"] - t["switches0"]) / elapsed,
                                  cpu + 100 * (t["cpu"] - t["cpu0"]) / elapsed)
        return by_name


def measure(watches, seconds):
    """Looks at every watch once a second for `seconds`; memory three times
    in the second half. Returns the seconds between the first and the last
    look at the CPU times."""
    memory_at = [seconds * f for f in (0.5, 0.75, 1.0)]
    begin = time.monotonic()
    for w in watches:
        w.look()
    while True:
        now = time.monotonic() - begin
        for w in watches:
            w.look()
        while memory_at and now >= memory_at[0] - 0.5:
            memory_at.pop(0)
            for w in watches:
                w.memory.append(memory_look(w.root))
        if now >= seconds:
            return now
        time.sleep(min(1.0, max(0.05, seconds - now)))


def figures(watch, elapsed):
    cpu = watch.cpu_percent(elapsed)
    threads = watch.by_thread_name(elapsed)
    return {
        "alone": statistics.median(m[0] for m in watch.memory),
        "anon": statistics.median(m[1] for m in watch.memory),
        "cpu": sum(cpu.values()),
        "wakeups": sum(rate for _, rate, _ in threads.values()),
        "processes": [(pid, watch.names[pid], cpu[pid],
                       watch.memory[-1][2].get(pid, ("", 0, 0))[1:]) for pid in sorted(cpu)],
        "threads": threads,
        "mappings": watch.memory[-1][3],
    }


# -- the program on a desktop ----------------------------------------------------------

class Run:
    """A fresh desktop with the program started on it."""

    def __init__(self, processes, folder, backend, shown):
        os.makedirs(folder)
        self.backend = backend
        self.processes = processes
        self.desktop = harness.Desktop(self.processes, folder, folder)
        self.started_ms = harness.now_ms()
        self.codes_before = {c["code"] for c in backend.pending_codes()}
        self.app = harness.Kelvora(self.desktop, [] if shown else ["--hidden"])
        self.window = self.desktop.main_window(30) if shown else None

    def link(self, email):
        if self.window:
            code = harness.wait_for(
                lambda: self.desktop.pairing_code_on_screen(self.window, "figures.png"), 30,
                step=0.1, what="the QR on screen")
        else:
            code = harness.wait_for(
                lambda: [c["code"] for c in self.backend.pending_codes()
                         if c["code"] not in self.codes_before], 30, step=0.05,
                what="a pairing code")[-1]
        device = self.backend.approve(code, email, "figures")["device_id"]
        harness.wait_for(lambda: (self.backend.device(device) or {}).get("last_poll_at"), 30,
                         what="the link")

    def record(self, email, minutes):
        self.front = self.desktop.front_app("code", "Code")
        self.session = self.backend.start_session(email, "code", minutes=minutes)
        harness.wait_for(lambda: [r for r in self.backend.requests(harness.PUSH_PATH)
                                  if r["at_ms"] >= self.started_ms], 30, step=0.2,
                         what="the first push")

    def close_window(self):
        self.desktop.close_window(self.window)
        harness.wait_for(lambda: not self.desktop.visible_windows(), 20, what="the window closed")
        # Settled: the same processes for five seconds (a window process ends, web
        # processes go), at most 60 s.
        seen, since, deadline = None, time.monotonic(), time.monotonic() + 60
        while time.monotonic() < deadline and time.monotonic() - since < 5:
            tree = sorted(process_tree(self.app.pid))
            if tree != seen:
                seen, since = tree, time.monotonic()
            time.sleep(0.5)

    def start_floor(self, program, seconds):
        """`kelvora-dev sample` on this display, once its sampler runs."""
        floor = self.processes.spawn([program, "sample", "--seconds", str(int(seconds))],
                                     env=self.desktop.env)
        harness.wait_for(lambda: any(
            (read("/proc/%d/task/%s/comm" % (floor.pid, tid)) or "").strip() == "kelvora-sampler"
            for tid in os.listdir("/proc/%d/task" % floor.pid)), 20, what="the floor's sampler")
        time.sleep(2)  # past its first tick, which reads the desktop files
        return floor


def run_state(state, minutes, folder, backend, options, with_floor):
    email = "figures-%s-%d@kelvora.test" % (state, time.monotonic_ns())
    processes = harness.Processes()
    try:
        run = Run(processes, folder, backend, shown=state != "hidden")
        run.link(email)
        run.record(email, minutes + 10)
        floor = run.start_floor(options.kelvora_dev, minutes * 60 + 120) if with_floor else None
        if state == "after-shown":
            run.close_window()
        watches = [Watch(run.app.pid)] + ([Watch(floor.pid)] if floor else [])
        alive = run.app.alive()
        elapsed = measure(watches, minutes * 60)
        alive = alive and run.app.alive()
        stored = len(backend.segments(run.session["id"]))
    finally:
        processes.stop_all()
    results = [figures(w, elapsed) for w in watches]
    return {"state": state, "elapsed": elapsed, "alive": alive, "segments": stored,
            "tree": results[0], "floor": results[1] if with_floor else None}


# -- start to a readable QR ----------------------------------------------------------

CAPTURE = r"""
import sys, time
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
Gdk.init([])
root = Gdk.get_default_root_window()
width, height = root.get_width(), root.get_height()
print("ready", flush=True)
n = 0
while True:
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
    taken = time.monotonic()
    path = "%s/%05d.png" % (sys.argv[1], n)
    shot.savev(path, "png", ["compression"], ["1"])
    print(path, taken, flush=True)
    n += 1
"""


def decodes(path):
    found = subprocess.run(["zbarimg", "-q", "--raw", path], capture_output=True, text=True,
                           timeout=30)
    return found.returncode == 0 and harness.QR_PREFIX in found.stdout


def first_readable(frames):
    """The index of the first of `frames` (path, taken) whose QR decodes,
    given that the last one does: once drawn the QR stays (the pairing
    screen holds it)."""
    low, high = 0, len(frames) - 1
    while low < high:
        middle = (low + high) // 2
        if decodes(frames[middle][0]):
            high = middle
        else:
            low = middle + 1
    return low


def cold_start(folder, backend):
    """(ms from start to a readable QR, ms to the screenshot before it that
    was not yet readable, ms to the first code request)."""
    os.makedirs(folder)
    processes = harness.Processes()
    try:
        desktop = harness.Desktop(processes, folder, folder)
        shots = os.path.join(folder, "shots")
        os.makedirs(shots)
        capture = processes.spawn([harness.PYTHON, "-c", CAPTURE, shots], env=desktop.env,
                                  stdout=subprocess.PIPE)
        lines = harness.LineReader(capture.stdout)
        lines.wait_line("^ready$", timeout=20)
        started_ms, started = harness.now_ms(), time.monotonic()
        harness.Kelvora(desktop, [])
        frames, deadline = [], started + 60
        while time.monotonic() < deadline:
            time.sleep(0.3)
            for line in lines.lines[len(frames) + 1:]:
                path, taken = line.split()
                frames.append((path, float(taken)))
            if frames and decodes(frames[-1][0]):
                break
        else:
            raise AssertionError("no readable QR within 60 s")
        first = first_readable(frames)
        before = (frames[first - 1][1] - started) * 1000 if first > 0 else None
        requests = [r["at_ms"] for r in backend.requests(harness.PAIR_PATH)
                    if r["at_ms"] >= started_ms]
        return ((frames[first][1] - started) * 1000, before,
                min(requests) - started_ms if requests else None)
    finally:
        processes.stop_all()


# -- the floors beside the program --------------------------------------------------

LEAN_WEB_ENGINE = {"JSC_useJIT": "0", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}


def run_minimal_page(program, minutes, folder, lean, ticking):
    """The figures of a minimal WebKitGTK window, measured like a state."""
    os.makedirs(folder)
    processes = harness.Processes()
    try:
        desktop = harness.Desktop(processes, folder, folder, watcher=False)
        started = time.monotonic()
        page = processes.spawn([program] + (["--ticking"] if ticking else []),
                               env=dict(desktop.env, **(LEAN_WEB_ENGINE if lean else {})),
                               stdout=subprocess.PIPE)
        harness.LineReader(page.stdout).wait_line("^loaded$", timeout=60)
        loaded_ms = (time.monotonic() - started) * 1000
        time.sleep(5)  # past the first drawing
        watch = Watch(page.pid)
        elapsed = measure([watch], minutes * 60)
    finally:
        processes.stop_all()
    return dict(figures(watch, elapsed), loaded_ms=loaded_ms)


def pid_of(processes, name, user_uid):
    for pid in processes:
        status = status_fields("/proc/%d/status" % pid)
        if status.get("Name") == name and status.get("Uid", "").split()[:1] == [str(user_uid)]:
            return pid
    return None


def run_gnome(minutes, folder, kelvora_dev):
    """gnome-shell's and the session bus's figures without the program, then
    with the sampler; and the sampler's."""
    os.makedirs(folder)
    # The shell runs as an unprivileged user, who must reach the folder.
    os.chmod(os.path.dirname(folder), 0o755)
    processes = harness.Processes()
    try:
        gnome = wayland_desktop.GnomeShell(processes, folder)
        program = gnome.copy_program(kelvora_dev)
        # The first run installs and enables the extension; a second login loads it.
        wayland_desktop.Sampler(gnome, program, 1.5).samples()
        gnome.stop()
        gnome.start()
        gnome.key(wayland_desktop.GnomeShell.ESCAPE)
        gnome.gtk_window("org.example.Notes")
        time.sleep(30)  # the shell settles after a login: else "without" holds its start
        everything = [int(e) for e in os.listdir("/proc") if e.isdigit()]
        shell = gnome.proc.pid
        shell = pid_of(everything, "gnome-shell", gnome.user.uid) or shell
        bus = pid_of(everything, "dbus-daemon", gnome.user.uid)
        without = [Watch(shell), Watch(bus)]
        elapsed = measure(without, minutes * 60)
        before = [figures(w, elapsed) for w in without]
        sampler = gnome.spawn([program, "sample", "--seconds", str(int(minutes * 60 + 60))],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(5)  # past its first tick
        sampler_pid = pid_of(process_tree(sampler.pid), "kelvora-dev", gnome.user.uid)
        with_it = [Watch(shell), Watch(bus), Watch(sampler_pid or sampler.pid)]
        elapsed = measure(with_it, minutes * 60)
        after = [figures(w, elapsed) for w in with_it]
    finally:
        processes.stop_all()
    return {"shell": (before[0], after[0]), "bus": (before[1], after[1]), "sampler": after[2]}


def report_gnome(gnome):
    shell_before, shell_after = gnome["shell"]
    bus_before, bus_after = gnome["bus"]
    sampler = gnome["sampler"]
    added = (shell_after["cpu"] - shell_before["cpu"]) + (bus_after["cpu"] - bus_before["cpu"])
    print("| GNOME: gnome-shell without the program | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
        shell_before["alone"], shell_before["anon"], shell_before["cpu"],
        shell_before["wakeups"]))
    print("| GNOME: gnome-shell with the sampler | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
        shell_after["alone"], shell_after["anon"], shell_after["cpu"], shell_after["wakeups"]))
    print("| GNOME: session bus without / with | | | %.3f %% / %.3f %% | %.1f / %.1f |" % (
        bus_before["cpu"], bus_after["cpu"], bus_before["wakeups"], bus_after["wakeups"]))
    print("| GNOME: the sampler itself | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
        sampler["alone"], sampler["anon"], sampler["cpu"], sampler["wakeups"]))
    print("| GNOME: sampler + what it adds to the shell and the bus | | | %.3f %% | |" % (
        sampler["cpu"] + added))


# -- the report ------------------------------------------------------------------------

def median_of(results, key):
    return statistics.median(r[key] for r in results)


def report(by_state, starts, floors, page, gnome):
    print("| state | alone | anon | CPU (one core) | wake-ups/s |")
    print("|---|---|---|---|---|")
    for state, results in by_state.items():
        trees = [r["tree"] for r in results]
        print("| %s | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
            STATE_TITLES[state], median_of(trees, "alone"), median_of(trees, "anon"),
            median_of(trees, "cpu"), median_of(trees, "wakeups")))
    if floors:
        print("| floor: `kelvora-dev sample` | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
            median_of(floors, "alone"), median_of(floors, "anon"), median_of(floors, "cpu"),
            median_of(floors, "wakeups")))
    if page:
        print("| page floor: a minimal WebKitGTK window%s | %.1f MB | %.1f MB | %.3f %% | %.1f |" % (
            page["settings"], page["alone"], page["anon"], page["cpu"], page["wakeups"]))
    if gnome:
        report_gnome(gnome)
    if starts:
        print("| start to a readable QR | median %.0f ms of %d cold starts | | | |" % (
            statistics.median(s[0] for s in starts), len(starts)))
    if page:
        print("| page floor: start to its page loaded | %.0f ms | | | |" % page["loaded_ms"])
    print()
    if page and "shown" in by_state:
        shown = median_of([r["tree"] for r in by_state["shown"]], "alone")
        print("shown alone %.1f MB = %.3f times the minimal page's %.1f MB" % (
            shown, shown / page["alone"], page["alone"]))
    floor_cpu = median_of(floors, "cpu") if floors else None
    for state, results in by_state.items():
        for r in results:
            tree = r["tree"]
            print("### %s: %.0f s measured, %d segments stored, program alive throughout: %s" % (
                STATE_TITLES[state], r["elapsed"], r["segments"], r["alive"]))
            if floor_cpu:
                print("CPU %.3f %% of a core = %.1f times the floor's %.3f %%" % (
                    tree["cpu"], tree["cpu"] / floor_cpu, floor_cpu))
            print_details(tree)
    if floors:
        print("### the floor: kelvora-dev sample")
        for f in floors:
            print_details(f)
    if page:
        print("### the page floor: a minimal WebKitGTK window")
        print_details(page)
    if gnome:
        print("### GNOME: gnome-shell with the sampler")
        print_details(gnome["shell"][1])
        print("### GNOME: the sampler")
        print_details(gnome["sampler"])
    if starts:
        print("start to a readable QR, each in ms (the screenshot before it, not yet readable, "
              "in brackets): %s; median %.0f ms" % (
                  ", ".join("%.0f (%s)" % (s[0], "-" if s[1] is None else "%.0f" % s[1])
                            for s in starts), statistics.median(s[0] for s in starts)))
        print("start to the first code request, each (ms): %s" % ", ".join(
            "%s" % s[2] for s in starts))


def print_details(figures_of_tree):
    print()
    print("| pid | process | CPU % | RSS MB | anon MB |")
    print("|---|---|---|---|---|")
    for pid, name, cpu, (rss, anon) in figures_of_tree["processes"]:
        print("| %d | %s | %.3f | %.1f | %.1f |" % (pid, name, cpu, rss, anon))
    print()
    mappings = sorted(figures_of_tree["mappings"].items(), key=lambda kv: -kv[1])
    print("alone by mapping (MB, each page counted in the first mapping seen): " + ", ".join(
        "%s %.1f" % (label, mb) for label, mb in mappings[:15]) +
          ", %d others %.1f" % (max(0, len(mappings) - 15), sum(mb for _, mb in mappings[15:])))
    print()
    print("wake-ups per second (and % of a core) by thread: " + ", ".join(
        "%s%s %.2f (%.3f %%)" % (name, " x%d" % count if count > 1 else "", rate, cpu)
        for name, (count, rate, cpu) in sorted(figures_of_tree["threads"].items(),
                                               key=lambda kv: -kv[1][1]) if rate >= 0.05))
    print()


def program_in(build, name, below):
    for folder in below:
        path = os.path.join(build, folder, name)
        if os.access(path, os.X_OK):
            return path
    sys.exit("not built: %s (looked in %s below %s)" % (name, ", ".join(below), build))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--states", default=",".join(STATES))
    parser.add_argument("--minutes", type=float, default=2.0)
    parser.add_argument("--repeats", type=int, default=1)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--no-floor", action="store_true")
    parser.add_argument("--lean-floor", action="store_true",
                        help="the page floor without the JIT and the DMA-BUF renderer")
    parser.add_argument("--ticking-floor", action="store_true",
                        help="the page floor's one text changes once a second, as the "
                        "linked screen's timer does")
    parser.add_argument("--desktops", default="",
                        help="gnome: also gnome-shell's CPU with and without the program")
    options = parser.parse_args()
    states = [s for s in options.states.split(",") if s]
    unknown = [s for s in states if s not in STATES]
    if unknown:
        parser.error("unknown states %s (known: %s)" % (", ".join(unknown), ", ".join(STATES)))
    desktops = [d for d in options.desktops.split(",") if d]
    if any(d != "gnome" for d in desktops):
        parser.error("unknown desktops %s (known: gnome)" % options.desktops)
    require_root()
    harness.isolate()
    harness.PATHS.kelvora = program_in(options.build, "kelvora", ["src/core", "src/shell"])
    harness.PATHS.devbackend = program_in(options.build, "kelvora-devbackend", ["tools/devbackend"])
    options.kelvora_dev = program_in(options.build, "kelvora-dev", ["tools/kelvora-dev"])
    # The floor program is the same for every measured build: this checkout's
    # where the measured build has none.
    floor_builds = [options.build, os.path.join(ROOT, "build", "test")]
    options.minimal_page = next(
        (os.path.join(b, "bench", "minimal_page") for b in floor_builds
         if os.access(os.path.join(b, "bench", "minimal_page"), os.X_OK)),
        None) or program_in(options.build, "minimal_page", ["bench"])
    folder = tempfile.mkdtemp(prefix="kelvora-figures-")
    load_before = os.getloadavg()
    processes = harness.Processes()
    try:
        backend = harness.DevBackend(processes, folder)
        by_state, floors = {}, []
        for repeat in range(options.repeats):
            for i, state in enumerate(states):
                with_floor = not options.no_floor and i == 0
                result = run_state(state, options.minutes,
                                   os.path.join(folder, "%s-%d" % (state, repeat)), backend,
                                   options, with_floor)
                by_state.setdefault(state, []).append(result)
                if result["floor"]:
                    floors.append(result["floor"])
        page = None if options.no_floor else run_minimal_page(
            options.minimal_page, options.minutes, os.path.join(folder, "page"),
            options.lean_floor, options.ticking_floor)
        if page:
            page["settings"] = "".join(
                [" (no JIT, no DMA-BUF renderer)" if options.lean_floor else "",
                 ", one text changing once a second" if options.ticking_floor else ""])
        gnome = run_gnome(options.minutes, os.path.join(folder, "gnome"),
                          options.kelvora_dev) if desktops else None
        starts = [cold_start(os.path.join(folder, "start-%d" % n), backend)
                  for n in range(options.starts)]
        print("process figures of %s, %s minutes a state, %d repeat(s); machine load "
              "(1-minute average) %.1f before, %.1f after, on %d CPUs\n" % (
                  harness.PATHS.kelvora, options.minutes, options.repeats, load_before[0],
                  os.getloadavg()[0], os.cpu_count()))
        report(by_state, starts, floors, page, gnome)
    finally:
        processes.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

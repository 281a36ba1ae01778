#!/usr/bin/python3
"""What reading the front tab's address over the accessibility bus costs,
with real Firefox ESR and Chromium on a private desktop
(tests/support/browsers.py). Run by hand:

  /usr/bin/python3 bench/browser_probe_bench.py \\
      --reader build/test/tests/browser/kelvora-address-reader \\
      --dev build/test/tools/kelvora-dev/kelvora-dev

Per browser it prints: the first lookup (a fresh reader: frame, then the
walk to the document and the field; wall time, median of 5), a cached
re-read (wall time median, and CPU per read of the reader over 300 reads),
the browser's own CPU per read, and the CPU of the whole sampler
(kelvora-dev sample) per hour with that browser in front, next to the
same with no browser in front.

With --baseline OTHER-READER it prints only the first lookups, of both
readers side by side on the same browser (taken in turn, median of 7, with
the objects each looked at): how a change to the walk moves them.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import browsers  # noqa: E402
from desktop import LineReader, isolate  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
CACHED_READS = 300
SAMPLE_SECONDS = 60


def cpu_seconds(pid):
    """User + system CPU of `pid` and its reaped children, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(x) for x in fields[11:15]) / TICK


def group_cpu(pgid):
    total = 0.0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.getpgid(int(name)) == pgid:
                total += cpu_seconds(int(name))
        except (OSError, IndexError):
            pass
    return total


class Reader:
    def __init__(self, desk, path):
        self.proc = subprocess.Popen([path], env=desk.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.lines = LineReader(self.proc.stdout)

    def read(self, pid):
        import json
        start = self.lines.count()
        self.proc.stdin.write(b"pid %d\n" % pid)
        self.proc.stdin.flush()
        _, m = self.lines.wait_line(r"^reading (.*)$", start, timeout=20)
        return json.loads(m.group(1))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def sampler_cpu_per_hour(desk, dev):
    proc = subprocess.Popen([dev, "sample", "--seconds", str(SAMPLE_SECONDS)], env=desk.env,
                            stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    return (usage.ru_utime + usage.ru_stime) * 3600 / SAMPLE_SECONDS


def first_lookup(desk, path, pid):
    """A fresh reader's first reading of `pid`: (ms, objects looked at)."""
    reader = Reader(desk, path)
    reading = reader.read(pid)
    reader.close()
    assert reading["kind"] == "address", reading
    return reading["micros"] / 1000, reading["visited"]


def compare(kind, args, out):
    desk = browsers.BrowserDesktop(out)
    try:
        browser = desk.start_browser(kind, [browsers.site_url(kind, "docs.google.com/document/d/1")])
        browser.window()
        desk.wait_served("docs.google.com/document/d/1", 0)
        time.sleep(3)
        pid = desk.front_pid()
        runs = {"baseline": [], "this": []}
        for _ in range(7):
            runs["baseline"].append(first_lookup(desk, args.baseline, pid))
            runs["this"].append(first_lookup(desk, args.reader, pid))
        print("%s first lookup: baseline %.1f ms (%d objects), this reader %.1f ms (%d objects)"
              % ((kind,) + tuple(v for name in ("baseline", "this") for v in
                                 (statistics.median(r[0] for r in runs[name]),
                                  statistics.median(r[1] for r in runs[name])))), flush=True)
    finally:
        desk.close()


def measure(kind, args, out):
    desk = browsers.BrowserDesktop(out)
    try:
        idle = sampler_cpu_per_hour(desk, args.dev)
        browser = desk.start_browser(kind, [browsers.site_url(kind, "docs.google.com/document/d/1")])
        browser.window()
        desk.wait_served("docs.google.com/document/d/1", 0)
        time.sleep(3)
        pid = desk.front_pid()
        first = []
        for _ in range(5):
            reader = Reader(desk, args.reader)
            reading = reader.read(pid)
            assert reading["kind"] == "address", reading
            first.append(reading["micros"] / 1000)
            reader.close()
        reader = Reader(desk, args.reader)
        reader.read(pid)
        cached, before = [], cpu_seconds(reader.proc.pid)
        browser_before = group_cpu(browser.proc.pid)
        started = time.monotonic()
        for _ in range(CACHED_READS):
            cached.append(reader.read(pid)["micros"] / 1000)
        spent = time.monotonic() - started
        reader_cpu = (cpu_seconds(reader.proc.pid) - before) / CACHED_READS * 1000
        browser_busy = group_cpu(browser.proc.pid) - browser_before
        reader.close()
        time.sleep(0.5)
        browser_idle_start = group_cpu(browser.proc.pid)
        time.sleep(spent)
        browser_idle = group_cpu(browser.proc.pid) - browser_idle_start
        browser_per_read = (browser_busy - browser_idle) / CACHED_READS * 1000
        in_front = sampler_cpu_per_hour(desk, args.dev)
        print("%s: first lookup %.1f ms (median of 5); cached re-read %.2f ms wall, %.2f ms CPU "
              "of the reader; browser %.2f ms CPU per read; sampler %.1f s CPU per hour in front "
              "(%.1f s with no browser)" % (kind, statistics.median(first),
                                             statistics.median(cached), reader_cpu,
                                             browser_per_read, in_front, idle), flush=True)
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reader", required=True)
    parser.add_argument("--dev", required=True)
    parser.add_argument("--out", default="/tmp/kelvora-browser-bench")
    parser.add_argument("--baseline", help="another kelvora-address-reader: first lookups only")
    args = parser.parse_args()
    args.reader, args.dev = os.path.abspath(args.reader), os.path.abspath(args.dev)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    isolate()
    problem = browsers.can_run(browsers.BrowserDesktop)
    if problem:
        sys.exit("cannot run browsers here: " + problem)
    for kind in ("firefox", "chromium"):
        (compare if args.baseline else measure)(kind, args, args.out)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Real Linux programs' Wayland app ids on headless sway, with their real
desktop files installed (tests/support/linux_programs): the sampler names
each window in front, and the classification gives it its state under
every profile. The windows are foot's, each with the program's app id."""
import json
import os
import shutil
import subprocess
import unittest

from compositor_case import OPTIONS, CompositorCase, main
from wayland_desktop import Sway

PROGRAMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                        "linux_programs")
PROFILES = ("general", "code", "design", "study", "writing", "social")
DWELL = 2.2  # seconds in front: two ticks whatever the phase


def read_programs():
    with open(os.path.join(PROGRAMS, "programs.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()
                and not line.startswith("#")]
    keys = ("name", "desktop_file", "wm_instance", "wm_class", "gtk_application_id",
            "wayland_app_id", "kind")
    return [dict(zip(keys, row)) for row in rows]


def expected_state(kind, profile):
    """The state a program of `kind` (programs.tsv) gets under `profile`."""
    fixed = {"neutral": "neutral", "common": "work", "none": "unknown"}
    if kind in fixed:
        return fixed[kind]
    return "work" if profile in ("general", kind) else "unknown"


def classify(app_ids):
    """{(app id, profile): state} from kelvora-dev classify."""
    pairs = [(app_id, profile) for app_id in app_ids for profile in PROFILES]
    lines = "".join(json.dumps({"profile": p, "appId": a, "domain": None, "section": None,
                                "title": None}) + "\n" for a, p in pairs)
    out = subprocess.run([OPTIONS.kelvora_dev, "classify"], input=lines, capture_output=True,
                         text=True, check=True, timeout=30).stdout.split()
    return dict(zip(pairs, out))


@unittest.skipUnless(shutil.which("sway") and shutil.which("foot"), "sway or foot is not installed")
class SwayPrograms(CompositorCase):
    def test_each_program_gets_its_state_under_every_profile(self):
        programs = [p for p in read_programs() if p["wayland_app_id"] != "-"]
        self.assertGreaterEqual(len(programs), 40)
        sway = self.start_session(Sway)
        applications = os.path.join(PROGRAMS, "applications")
        for name in sorted(os.listdir(applications)):
            with open(os.path.join(applications, name), encoding="utf-8") as f:
                sway.write_file(".local/share/applications/" + name, f.read())

        # One window a workspace, each brought to the front in turn.
        app_ids = [p["wayland_app_id"] for p in programs]
        for number, app_id in enumerate(app_ids, 1):
            sway.swaymsg("workspace %d" % number)
            sway.foot(app_id)
        _, _, spans, _ = self.sample_through_switches(sway, sway.focus, app_ids, dwell=DWELL)
        seen = {}
        for program, span in zip(programs, spans[1:]):
            names = {sample["appId"] for sample in span}
            self.assertEqual(len(names), 1, "%s: %r" % (program["name"], span))
            seen[program["name"]] = names.pop()
        states = classify(set(seen.values()))
        for program in programs:
            app_id = seen[program["name"]]
            for profile in PROFILES:
                self.assertEqual(states[(app_id, profile)],
                                 expected_state(program["kind"], profile),
                                 "%s as %s under %s" % (program["name"], app_id, profile))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The program traced in every category (KELVORA_DEBUG=all) through a
pairing, a refresh of its sign-in and a recorded session: every line it
writes has the one prefix, the traces are there, and none carries a token,
the pairing code or the title of the window in front."""
import os
import re
import time

import harness

TITLE = "quarterly-salaries.ods - LibreOffice Calc"
LINE = re.compile(r"^kelvora: [a-z0-9]+: (error|warning|info|debug)(: |$)")
TOKEN = re.compile(r'"(access_token|refresh_token)"\s*:\s*"([^"]+)"')


class Diagnostics(harness.Scenario):
    # A short token lifetime, so that the run refreshes its sign-in.
    token_lifetime = 100

    def stored_tokens(self):
        """The tokens in the files under the program's home."""
        found = set()
        for folder, _, files in os.walk(self.desktop.home):
            for name in files:
                path = os.path.join(folder, name)
                try:
                    if os.path.getsize(path) > 1 << 20:
                        continue
                    with open(path, errors="replace") as f:
                        found.update(m.group(2) for m in TOKEN.finditer(f.read()))
                except OSError:
                    pass
        return found

    def test_every_trace_on_and_no_secret_in_any(self):
        app = self.start(probe=True, env=dict(self.desktop.env, KELVORA_DEBUG="all"))
        code = self.code_on_screen()
        self.approve_and_wait_linked(code)
        tokens = self.stored_tokens()
        self.assertTrue(tokens, "the sign-in session is kept in the state folder's files")
        self.desktop.front_app("code", "Code", TITLE)
        session = self.backend.start_session(self.email, "code", minutes=10)
        self.first_push(session)
        app.wait_element_text(".chip", "Working")
        # The sign-in is refreshed once less than 90 s of its 100 s are left.
        harness.wait_for(lambda: self.stored_tokens() - tokens, 30, step=1,
                         what="a refreshed sign-in session")
        tokens |= self.stored_tokens()
        self.backend.end_session(session["id"])
        self.wait_pushes_stop(quiet_s=6)
        tokens |= self.stored_tokens()

        said = list(app.err.lines)
        text = "\n".join(said)
        for wanted in ["kelvora: sampler: debug: the app in front from x11",
                       "kelvora: link: debug: POST /functions/v1/pair_device ",
                       "kelvora: link: debug: POST /auth/v1/token ",
                       "kelvora: link: debug: POST /rest/v1/rpc/push_desktop_segments 204"]:
            self.assertIn(wanted, text)
        for line in said:
            if line.lower().startswith("kelvora"):
                self.assertRegex(line, LINE)
        secrets = tokens | {code, code[:4] + "-" + code[4:], TITLE, "quarterly-salaries"}
        for secret in secrets:
            self.assertNotIn(secret, text, "a line on stderr carries %r" % secret[:12])


if __name__ == "__main__":
    harness.main()

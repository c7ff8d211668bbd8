# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""docupdate.py: update-docs on a small page in a git checkout of its own,
after each change of a table, and a file written whole or not at all."""
from __future__ import annotations

import contextlib
import errno
import io
import os
import signal
import subprocess
import sys
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docupdate  # noqa: E402
from test_docs import HAVE, MAIN, PAGE, Folder, replaced  # noqa: E402


@unittest.skipUnless(HAVE, "bash, git, grep and sed are needed")
class Updating(Folder):
    def update(self, main_changes, page_changes, blocked=False):
        """main.cpp and the page committed, then changed: update-docs's status,
        what it says and the page it leaves."""
        source = os.path.join(self.dir, "src")
        os.mkdir(source)
        page = replaced(PAGE, *page_changes)
        with open(os.path.join(source, "main.cpp"), "w") as f:
            f.write(MAIN)
        with open(os.path.join(source, "page.md"), "w") as f:
            f.write(page)
        git = ["git", "-C", source, "-c", "user.name=test", "-c", "user.email=test@example.invalid",
               "-c", "commit.gpgsign=false"]
        for command in (["init", "-q"], ["add", "."], ["commit", "-qm", "base"]):
            subprocess.run(git + command, check=True, timeout=60)
        with open(os.path.join(source, "main.cpp"), "w") as f:
            f.write(replaced(MAIN, *main_changes))
        said = io.StringIO()
        # Blocked: the rename that puts a page in place fails, as on a full disk.
        full = OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        with contextlib.redirect_stdout(said), \
                mock.patch("wholefile.os.replace", side_effect=full if blocked else os.replace):
            status = docupdate.update([os.path.join(source, "page.md")],
                                      os.path.join(source, "main.cpp"), self.program,
                                      self.report, os.path.join(self.dir, "work"), 2)
        with open(os.path.join(source, "page.md")) as f:
            return status, said.getvalue(), page, f.read()

    def test_update_docs(self):
        two_lines = ("// One push and one pop.\n", "// One push and one pop.\n//\n//\n")
        line_moved = [("@@ -7,2 +7,3 @@", "@@ -9,2 +9,3 @@"),
                      ("the first on line 9", "the first on line 11"),
                      ("echo line 9", "echo line 11")]
        one_more = ("    return 0;\n}\n", "    return 0;\n}\n// no return here\n")
        emplaced = ('    stack.push_front(std::string("A"));\n',
                    '    stack.push_front(std::string("A"));\n    stack.emplace_front("Z");\n')
        #        name, main.cpp's changes, the page's, status, what it says, the page's changes
        table = [
            ("unchanged", [], [], 0, ["page.md is up to date"], []),
            ("lines added above", [two_lines], [], 0,
             ["the diff on line 11, rebased onto main.cpp, its hunks now:\n    @@ -9,2 +9,3 @@",
              "line 28, now:\n    Here there are 1 lines with return, the first on line 11:",
              "page.md rewritten"], line_moved),
            ("lines added above a break", [two_lines], [("echo line 9", "echo break 9")], 0,
             ["page.md rewritten"],
             [("@@ -7,2 +7,3 @@", "@@ -9,2 +9,3 @@"),
              ("the first on line 9", "the first on line 11"),
              ("echo break 9", "echo break 11")]),
            ("lines added above a wrapped line number", [two_lines],
             [("the first on line 9:", "the first on line\n9:")], 0, ["page.md rewritten"],
             [("@@ -7,2 +7,3 @@", "@@ -9,2 +9,3 @@"), ("on line\n9:", "on line\n11:"),
              ("echo line 9", "echo line 11")]),
            ("a value the output carries", [one_more], [], 0,
             ["the output of $ grep -c return main.cpp\n    @@ -1 +1 @@\n    -1\n    +2"],
             [("there are 1 lines", "there are 2 lines"), ("main.cpp\n1\n", "main.cpp\n2\n")]),
            ("a conflict named, the rest written", [emplaced, one_more], [], 1,
             ["page.md, try:push_another: set aside:", "cannot be moved onto the new main.cpp",
              "1 of the pages' 2 parts were set aside"],
             [("there are 1 lines", "there are 2 lines"), ("main.cpp\n1\n", "main.cpp\n2\n"),
              ("the first on line 9", "the first on line 10"), ("echo line 9", "echo line 10")]),
            ("a failing command set aside",
             [one_more], [("$ grep -c push_front main.cpp", "$ grep -c push_front main.cppp")],
             1, ["page.md, try:push_another: set aside:\n  $ grep -c push_front main.cppp\n"
                 "  fails with status 2"],
             [("there are 1 lines", "there are 2 lines"), ("main.cpp\n1\n", "main.cpp\n2\n")]),
            ("a guard's meaning broken", [("    return 0;\n", "    return 0; // push_front\n")],
             [], 1, ["its output no longer shows the line \"2\", which its prose states (\"One "
                     "push more\", line 8)"],
             [("    return 0;\n```", "    return 0; // push_front\n```")]),
            ("the locales disagree", [], [("$ grep -c push_front main.cpp\n2\n",
                                           "$ echo \"${LANG-none}\"\nnone\n")], 1,
             ["with LANG=C, prints other than with LANG unset"], []),
            ("a line's text held twice", [("// One push and one pop.\n",
                                           "// One push and one pop, and return 0.\n")], [], 1,
             ["2 lines of main.cpp hold \"return 0\" now, and 1 did"], []),
        ]
        for name, main_changes, page_changes, status, says, after in table:
            with self.subTest(name):
                self.setUp()
                got, said, page, left = self.update(main_changes, page_changes)
                self.assertEqual(got, status, said)
                for words in says:
                    self.assertIn(words, said)
                self.assertEqual(left, replaced(page, *after))
                self.assertNotIn("Traceback", said)

    def test_a_program_that_prints_another_report_writes_nothing(self):
        with open(self.report, "w") as f:
            f.write("Stakc\n")
        status, said, page, left = self.update(
            [("// One push and one pop.\n", "// One push and one pop.\n//\n")], [])
        self.assertEqual(status, 1)
        self.assertIn("prints other than %s (status 0), so no page was written" % self.report,
                      said)
        self.assertIn('expected: "Stakc\\n"', said)
        self.assertEqual(left, page)

    def test_a_page_that_cannot_be_written_is_left_as_it_was(self):
        status, said, page, left = self.update(
            [("// One push and one pop.\n", "// One push and one pop.\n//\n")], [], blocked=True)
        self.assertEqual(status, 1)
        self.assertIn("page.md could not be written whole", said)
        self.assertEqual(left, page)


@unittest.skipUnless(HAVE and sys.platform.startswith("linux"), "bash, git and /proc are needed")
class Interrupted(Folder):
    def test_ctrl_c_stops_update_docs_at_once_and_writes_nothing(self):
        # A part whose command sleeps, and one Ctrl-C to update-docs's process group,
        # as a terminal sends it: status 130 within seconds, no process of it left
        # (the workers, their commands), and the page as it was.
        # The sleep's length is this run's own, so that another run of the suite
        # on the machine, sleeping too, is not taken for it.
        self.seconds = "59.%06d" % (os.getpid() % 1000000)
        part = ("## Wait %d\n<!-- guard: output line \"x\", from \"x\" -->\n\n"
                "x\n\n```console\n$ sleep " + self.seconds + "; echo x\nx\n```\n\n")
        page = self.path("page.md", "".join(part % n for n in range(6)))
        process = subprocess.Popen(
            [sys.executable, "-B", os.path.join(os.path.dirname(docupdate.__file__), "docs.py"),
             "update", page, "--main", self.main, "--program", self.program, "--report",
             self.report, "--work", self.path("work"), "--jobs", "2"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        deadline = time.monotonic() + 30
        while not self.sleeping() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(self.sleeping(), "the part's command never started")
        os.killpg(process.pid, signal.SIGINT)
        started = time.monotonic()
        output, _ = process.communicate(timeout=20)
        self.assertEqual(process.returncode, 130, output)
        self.assertLess(time.monotonic() - started, 5)
        self.assertIn(b"stopped (Ctrl-C); no page was written", output)
        time.sleep(0.2)
        self.assertFalse(self.sleeping(), "the part's command outlived update-docs")
        with open(page) as f:
            self.assertIn("$ sleep %s; echo x\nx\n" % self.seconds, f.read())

    def sleeping(self):
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if f.read().split(b"\0")[:2] == [b"sleep", self.seconds.encode()]:
                        return True
            except OSError:
                pass
        return False


class Writing(Folder):
    def test_a_file_written_whole_or_not_at_all(self):
        folder = self.path("folder")
        os.mkdir(folder)
        self.assertIsNotNone(docupdate.write_whole(folder, b"text"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "main.cpp", "report.txt",
                                                        "stack-demo"])
        target = self.path("page.md", "old")
        self.assertIsNone(docupdate.write_whole(target, b"new"))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"new")


if __name__ == "__main__":
    unittest.main()

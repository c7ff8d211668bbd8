# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""doccase.py: a case checked as its test checks it (guards passing and
failing, differences shown, tools missing)."""
from __future__ import annotations

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doccase  # noqa: E402
from test_docs import HAVE, PAGE, Folder, replaced  # noqa: E402


@unittest.skipUnless(HAVE, "bash, git, grep and sed are needed")
class Checking(Folder):
    def check(self, page, case):
        path = self.path("page.md", page)
        return doccase.run_case(path, case, self.main, self.program, self.report,
                                os.path.join(self.dir, "work"))

    def test_guards(self):
        returns = "try:count_the_returns"
        #        name, page changes, case, status, mendable, what it says
        table = [
            ("as shown", [], returns, "ok", False, ""),
            ("a value the prose states otherwise",
             [("there are 1 lines", "there are 2 lines")], returns, "failed", True,
             "its prose says 2 (line 28), and its output 1"),
            ("a value that is the part's meaning",
             [("there are 1 lines", "there are 2 lines"),
              ('output line "{}", from "there are {} lines', 'output line "{=}", from "there '
               'are {=} lines')], returns, "failed", False, "the value is what the part means"),
            ("a value held twice", [('output line "{}", from "there are {} lines',
                                     'output line "1", from "there are 1 lines')],
             returns, "failed", False, "states 1 in its output line and in its phrase"),
            ("a phrase gone", [("Here there are", "Here we have")], returns, "failed", False,
             "its prose does not say \"there are {} lines with return\" (any more)"),
            ("a line number otherwise", [("the first on line 9", "the first on line 8")],
             returns, "failed", True, "line 28 says \"line 8\", and the first line of main.cpp "
             "that holds \"return 0\" is line 9 now"),
            ("a line number wrapped", [("the first on line 9:", "the first on line\n8:")],
             returns, "failed", True, "lines 28 and 29 say \"line 8\", and the first line of "
             "main.cpp that holds \"return 0\" is line 9 now"),
            ("a line number wrapped, as it is", [("the first on line 9:",
                                                  "the first on line\n9:")],
             returns, "ok", False, ""),
            ("a line number without a guard",
             [("<!-- guard: line {} is the first line of main.cpp that holds \"return 0\" -->\n",
               "")], returns, "failed", False, "line 27 names \"line 9\" of main.cpp without a "
             "guard on that line"),
            ("a line guard with its number", [("guard: line {} is", "guard: line 9 is")],
             returns, "failed", False, "holds the line's number itself"),
            ("a line no line holds", [('holds "return 0"', 'holds "return 7"')], returns,
             "failed", False, "main.cpp has no line that holds \"return 7\""),
            ("no guard on the output", [('<!-- guard: output line "$((pushes + 1))", from '
                                         '"One push more" -->\n', "")],
             "try:push_another", "failed", False, "no guard on its output"),
            ("a guard of no known form", [("<!-- guard: output line \"$((pushes + 1))\"",
                                           "<!-- guard: outputs \"$((pushes + 1))\"")],
             "try:push_another", "failed", False, "is no guard that tools/docpages.py describes"),
            ("its output otherwise", [("main.cpp\n2\n", "main.cpp\n2 \n")],
             "try:push_another", "failed", True,
             "  expected 3 bytes, got 2\n  first difference: byte offset 1, line 1, column 2\n"
             "  expected: \"2\u00b7\\n\" <end>\n  actual:   \"2\\n\" <end>\n"),
            ("a failing command", [("$ grep -c push_front main.cpp", "$ grep -c push main.cppp")],
             "try:push_another", "failed", False, "fails with status 2 (LANG unset), where the "
             "page shows no failure"),
            ("a flood of output", [("$ grep -c push_front main.cpp", "$ yes")],
             "try:push_another", "failed", False, "more than 1048576 bytes of output, so it "
             "was stopped"),
            ("a step that speaks", [("```console\n$ grep -c push_front",
                                     "```sh\necho hello\n```\n\n```console\n$ grep -c push_front")],
             "try:push_another", "failed", False,
             "the step on line 20 failed (status 0):\n    echo hello\n    hello\n"),
            ("a diff that does not apply", [("@@ -7,2 +7,3 @@", "@@ -6,2 +6,3 @@")],
             "try:push_another", "failed", True, "the diff on line 11 does not apply exactly"),
            ("the locales disagree", [("$ grep -c push_front main.cpp\n2\n",
                                       "$ echo \"${LANG-none}\"\nnone\n")],
             "try:push_another", "failed", True, "with LANG=C, prints other than page.md shows"),
        ]
        for name, changes, case, status, mendable, said in table:
            with self.subTest(name):
                result = self.check(replaced(PAGE, *changes), case)
                self.assertEqual(result["status"], status, result["why"])
                self.assertIn(said, result["why"])
                if status == "failed":
                    self.assertEqual(result["mendable"], mendable)

    def test_the_report_guard(self):
        page = ("## Run\n<!-- guard: output is the report, from \"the report\" -->\n\nIt prints "
                "the report:\n\n```console\n$ echo %s\n%s\n```\n")
        for word, status in [("Stack", "ok"), ("Queue", "failed")]:
            with self.subTest(word):
                result = self.check(page % (word, word), "section:run")
                self.assertEqual(result["status"], status, result["why"])

    def test_a_missing_tool_skips_the_case(self):
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        for tool in ("bash", "true", "grep"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        #        the command, why it is skipped
        table = [("strace -c true", "strace is not installed"),
                 ("patch -p0 < x.diff", "patch is not installed"),
                 ("valgrind -q true", "valgrind is not installed"),
                 ("clang++-19 -stdlib=libc++ main.cpp", "clang++-19 is not installed")]
        page = ("## Run\n<!-- guard: output line \"x\", from \"x\" -->\n\nx\n\n```console\n"
                "$ %s\nx\n```\n")
        path = os.environ["PATH"]
        os.environ["PATH"] = bin_dir
        try:
            for command, why in table:
                with self.subTest(command):
                    result = self.check(page % command, "section:run")
                    self.assertEqual((result["status"], result["why"]), ("skipped", why))
            # A diff needs no patch.
            result = self.check(PAGE, "try:push_another")
            self.assertEqual(result["status"], "ok", result["why"])
        finally:
            os.environ["PATH"] = path


if __name__ == "__main__":
    unittest.main()

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""docs.py: a case checked as its test checks it (guards passing and failing,
differences shown, tools missing), and update-docs on a small page in a git
checkout of its own, after each change of a table."""
from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs  # noqa: E402

MAIN = """// One push and one pop.
#include <list>
#include <string>
int main()
{
    std::list<std::string> stack;
    stack.push_front(std::string("A"));
    stack.pop_front();
    return 0;
}
"""

# A Try-it whose diff adds a push and whose guard says how many pushes that
# makes; one whose prose carries a value of its output and names a line of
# main.cpp in its prose and a command; and prose with what escapes used to
# be made of.
PAGE = """# Page

## Try it

### Push another
<!-- guard: output line "$((pushes + 1))", from "One push more" -->

One push more; <open>, <semicolon>, [ ] ; \\ stay as they are:

```diff
--- main.cpp
+++ main.cpp
@@ -7,2 +7,3 @@
     stack.push_front(std::string("A"));
+    stack.push_front(std::string("B"));
     stack.pop_front();
```

```console
$ grep -c push_front main.cpp
2
```

### Count the returns
<!-- guard: output line "{}", from "there are {} lines with return" -->
<!-- guard: line {} is the first line of main.cpp that holds "return 0" -->

Here there are 1 lines with return, the first on line 9:

```console
$ grep -c return main.cpp
1
$ sed -n "$(echo line 9 | cut -d' ' -f2)p" main.cpp
    return 0;
```
"""

HAVE = all(shutil.which(tool) for tool in ("bash", "git", "grep", "sed"))


def replaced(text, *pairs):
    for old, new in pairs:
        assert text.count(old) == 1, old
        text = text.replace(old, new)
    return text


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.main = self.path("main.cpp", MAIN)
        self.report = self.path("report.txt", "Stack\n")
        self.program = self.path("stack-demo", "#!/bin/sh\necho Stack\n")
        os.chmod(self.program, 0o755)

    def path(self, name, text=None):
        path = os.path.join(self.dir, name)
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        return path


@unittest.skipUnless(HAVE, "bash, git, grep and sed are needed")
class Checking(Folder):
    def check(self, page, case):
        path = self.path("page.md", page)
        return docs.run_case(path, case, self.main, self.program, self.report,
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

    def test_the_command_line_says_skipped(self):
        page = self.path("page.md", "## Run\n<!-- guard: output line \"x\", from \"x\" -->\n\n"
                         "x\n\n```console\n$ no-such-tool-here --version; strace -V\nx\n```\n")
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        os.symlink(shutil.which("bash"), os.path.join(bin_dir, "bash"))
        output = subprocess.run(
            [sys.executable, "-B", docs.__file__, "check", page, "section:run", "--main",
             self.main, "--program", self.program, "--report", self.report, "--work",
             os.path.join(self.dir, "work")], env={"PATH": bin_dir},
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual((output.returncode, output.stdout),
                         (0, b"skipped: strace is not installed\n"))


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
        if blocked:
            os.mkdir(os.path.join(source, "page.md.update-docs"))
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = docs.update([os.path.join(source, "page.md")],
                                 os.path.join(source, "main.cpp"), self.program, self.report,
                                 os.path.join(self.dir, "work"), 2)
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


class Showing(unittest.TestCase):
    def test_differences(self):
        #        expected, actual, what is said
        table = [(b"same\n", b"same\n", ""),
                 (b"a b\n", b"a\tb\n", "expected: \"a\u00b7b\\n\" <end>\n  actual:   \"a\\tb\\n\""),
                 (b"x\r\n", b"x\n", "byte offset 1, line 1, column 2"),
                 (b"one\ntwo\n", b"one\ntwo", "expected 8 bytes, got 7"),
                 (b"\x00\xff\n", b"\x00\xfe\n", "\"\\0\\xff\\n\""),
                 (b"line\n" * 3 + b"x" * 100 + b"\n", b"line\n" * 3 + b"x" * 99 + b"y\n",
                  "line 4, column 100")]
        for expected, actual, said in table:
            with self.subTest(actual):
                shown = docs.difference(expected, actual)
                self.assertIn(said, shown)
                if said:
                    self.assertIn("^\n", shown)


class Writing(Folder):
    def test_a_file_written_whole_or_not_at_all(self):
        folder = self.path("folder")
        os.mkdir(folder)
        self.assertIsNotNone(docs.write_whole(folder, b"text"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "main.cpp", "report.txt",
                                                        "stack-demo"])
        target = self.path("page.md", "old")
        self.assertIsNone(docs.write_whole(target, b"new"))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"new")


class ChangePages(Folder):
    def test_changed_mains(self):
        page = self.path("README.md", PAGE)
        table = self.path("changes.txt", "# page case changes\nlesson-more try:push_another 1\n"
                          "lesson-gone try:count_the_returns 1\nundefined lesson-more\n")
        out = os.path.join(self.dir, "out")
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = docs.changed_mains(page, self.main, out, table)
        self.assertEqual(status, 0)
        # The second part has no diff: left out, in one line, never a failure.
        self.assertEqual(said.getvalue(), "lesson-gone.html not made: page.md, "
                         "try:count_the_returns shows 0 changes of main.cpp, not 1\n"
                         .replace("page.md", "README.md"))
        with open(os.path.join(out, "pages.json")) as f:
            listing = json.load(f)
        source = os.path.join(out, "lesson-more", "main.cpp")
        self.assertEqual(listing, {"pages": [{"name": "lesson-more", "source": source,
                                              "undefined": True}]})
        with open(source) as f:
            self.assertIn('    stack.push_front(std::string("B"));\n', f.read())

    def test_check_changes(self):
        page = replaced(PAGE, ("main.cpp\n2\n```\n", "main.cpp\n2\n```\n\n"
                                          "See [it](build/lesson/lesson-more.html).\n"))
        ok = "lesson-more try:push_another 1\n"
        #        name, the table, the page's changes, what it says
        table = [
            ("as it is", ok, [], "Each of the README's 1 changes that compile has its page"),
            ("not shown", ok + "lesson-x try:push_another 2\n", [],
             "lists change 2 of try:push_another, which README.md does not show"),
            ("not listed", "", [], "README.md shows change 1 of try:push_another, which "
             "changes.txt does not list"),
            ("compiles without a page", "- try:push_another 1\n", [],
             "change 1 of try:push_another compiles, yet changes.txt gives it no page"),
            ("no change at all", ok, [("+    stack.push_front(std::string(\"B\"));\n", ""),
                                      ("@@ -7,2 +7,3 @@", "@@ -7,2 +7,2 @@")],
             "change 1 of try:push_another leaves main.cpp as it was"),
            ("does not compile", ok, [('std::string("B"));\n     stack.pop', 'std::string("C"));'
                                                                        '\n     stack.pop')],
             "change 1 of try:push_another, for lesson-more.html, does not compile"),
            ("not linked", ok, [("See [it](build/lesson/lesson-more.html).", "")],
             "README.md does not link lesson-more.html from try:push_another"),
            ("linked, never made", ok, [("lesson-more.html", "lesson-less.html")],
             "README.md links lesson-less.html, which no change makes"),
        ]
        # The compiler: a program "compiles" where it pushes B.
        cxx = self.path("cxx", "#!/bin/sh\ngrep -q '\"B\"' main.cpp\n")
        os.chmod(cxx, 0o755)
        for name, changes, page_changes, says in table:
            with self.subTest(name):
                readme = self.path("README.md", replaced(page, *page_changes))
                listing = self.path("changes.txt", changes)
                said = io.StringIO()
                with contextlib.redirect_stdout(said):
                    status = docs.check_changes(readme, self.main, listing, cxx,
                                                os.path.join(self.dir, "work"))
                self.assertEqual(status, 0 if name == "as it is" else 1, said.getvalue())
                self.assertIn(says, said.getvalue())

    def test_the_users_commands(self):
        page = self.path("README.md", "## Build and run\n\n```sh\nsudo apt-get install g++\n\n"
                         "g++ main.cpp\ncmake -S . -B build\n```\n\n## Run every test\n\n```sh\n"
                         "ctest\n```\n")
        for which, lines in [("install", "sudo apt-get install g++\n"),
                             ("build", "g++ main.cpp\ncmake -S . -B build\n"), ("test", "ctest\n")]:
            with self.subTest(which):
                said = io.StringIO()
                with contextlib.redirect_stdout(said):
                    self.assertEqual(docs.main(["commands", page, which]), 0)
                self.assertEqual(said.getvalue(), lines)


if __name__ == "__main__":
    unittest.main()

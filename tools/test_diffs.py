# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""diffs.py: apply at the named line only, rebase with context from the new file, make."""
from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diffs  # noqa: E402

HEAD = "--- main.cpp\n+++ main.cpp\n"
# Ten numbered lines: a line's number is its text, so a misplaced hunk shows.
TEN = "".join("line %d\n" % k for k in range(1, 11))


def lines(*numbers: int) -> str:
    return "".join("line %d\n" % k for k in numbers)


class Apply(unittest.TestCase):
    # name, diff, text, the text it makes or None if refused, words the refusal says
    CASES = [
        ("replace at the line", HEAD + "@@ -2,3 +2,3 @@\n line 2\n-line 3\n+three\n line 4\n",
         TEN, TEN.replace("line 3\n", "three\n"), ""),
        ("two hunks, the second's new numbers moved by the first",
         HEAD + "@@ -1,2 +1,3 @@\n line 1\n+new\n line 2\n@@ -8,2 +9,1 @@\n line 8\n-line 9\n",
         TEN, "line 1\nnew\n" + lines(2, 3, 4, 5, 6, 7, 8, 10), ""),
        ("lengths of 1 left out", HEAD + "@@ -5 +5 @@\n-line 5\n+five\n",
         TEN, TEN.replace("line 5\n", "five\n"), ""),
        ("insert at the file's start", HEAD + "@@ -0,0 +1,2 @@\n+x\n+y\n", "", "x\ny\n", ""),
        ("insert after the last line", HEAD + "@@ -10,0 +11 @@\n+eleven\n", TEN,
         TEN + "eleven\n", ""),
        ("delete the first line", HEAD + "@@ -1,2 +0,0 @@\n-line 1\n-line 2\n", TEN,
         lines(3, 4, 5, 6, 7, 8, 9, 10), ""),
        ("no newline at the end, kept",
         HEAD + "@@ -2,2 +2,2 @@\n-b\n-c\n\\ No newline at end of file\n+B\n+c\n"
         "\\ No newline at end of file\n", "a\nb\nc", "a\nB\nc", ""),
        ("no newline at the end, added",
         HEAD + "@@ -2 +2 @@\n-b\n+b\n\\ No newline at end of file\n", "a\nb\n", "a\nb", ""),
        ("no newline at the end, mended",
         HEAD + "@@ -2 +2 @@\n-b\n\\ No newline at end of file\n+b\n", "a\nb", "a\nb\n", ""),
        ("CR bytes kept as they are", HEAD + "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+B\r\n",
         "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", ""),
        ("a blank context line written empty, as patch takes it",
         HEAD + "@@ -1,3 +1,3 @@\n a\n\n-c\n+C\n", "a\n\nc\n", "a\n\nC\n", ""),
        ("offset: the lines are two further down", HEAD + "@@ -2,2 +2,2 @@\n line 4\n-line 5\n"
         "+five\n", TEN, None, "its lines are at line 4, 2 lines later"),
        ("offset: the lines are one further up", HEAD + "@@ -6,2 +6,2 @@\n line 5\n-line 6\n"
         "+six\n", TEN, None, "its lines are at line 5, 1 line earlier"),
        ("content differs", HEAD + "@@ -2,2 +2,2 @@\n line 2\n-line three\n+3\n", TEN, None,
         "line 3 is `line 3`, where the hunk has `line three`."),
        ("only the CR differs", HEAD + "@@ -1 +1 @@\n-a\n+A\n", "a\r\n", None,
         "line 1 is `a\\r`, where the hunk has `a` (they differ in their line ends only)"),
        ("applied already", HEAD + "@@ -2 +2 @@\n-line 2\n+two\n", "line 1\ntwo\n", None,
         "the change is made already"),
        ("past the file's end", HEAD + "@@ -9,3 +9,3 @@\n line 9\n line 10\n-line 11\n+x\n", TEN,
         None, "the file has 10 lines"),
        ("insert past the file's end", HEAD + "@@ -12,0 +13 @@\n+x\n", TEN, None,
         "it inserts after line 12, and the file has 10 lines"),
        ("old count too big", HEAD + "@@ -2,3 +2,2 @@\n line 2\n-line 3\n+three\n", TEN, None,
         "the header says 3 old and 2 new, the hunk has 2 and 2"),
        ("new count too small", HEAD + "@@ -2,2 +2,1 @@\n line 2\n-line 3\n+three\n", TEN, None,
         "the header says 2 old and 1 new, the hunk has 2 and 1, then more lines"),
        ("new start wrong", HEAD + "@@ -2,2 +3,2 @@\n line 2\n-line 3\n+three\n", TEN, None,
         "names line 3 of the new file, where its change lands at line 2"),
        ("hunks out of order", HEAD + "@@ -5 +5 @@\n-line 5\n+5\n@@ -2 +2 @@\n-line 2\n+2\n",
         TEN, None, "hunk 2 of 2 (at line 2) does not apply to main.cpp: it starts before the end of the hunk before it, at line 5"),
        ("no headers", "@@ -1 +1 @@\n-a\n+b\n", "a\n", None, "its two header lines"),
        ("no hunk", HEAD, "a\n", None, "the diff has no hunk"),
        ("a bad hunk header", HEAD + "@@ -1 @@\n-a\n", "a\n", None, "is not a hunk header"),
        ("a line after the one without a newline",
         HEAD + "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n-b\n+a\n+b\n", "a\nb\n", None,
         "has a line after the one marked"),
        ("no newline in the middle of the file",
         HEAD + "@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n", "a\nb\n", None,
         "ends the file without a newline, and the file goes on after it, at line 2"),
    ]

    def test_cases(self):
        for name, diff, text, made, words in self.CASES:
            with self.subTest(name):
                if made is not None:
                    self.assertEqual(diffs.apply(diff, text), made)
                    continue
                with self.assertRaises(diffs.DoesNotApply) as caught:
                    diffs.apply(diff, text)
                self.assertIn(words, str(caught.exception))

    def test_refusal_shows_the_hunk(self):
        diff = HEAD + "@@ -1 +1 @@\n-x\n+y\n@@ -3 +3 @@\n-z\n+w\n"
        with self.assertRaises(diffs.DoesNotApply) as caught:
            diffs.apply(diff, "x\nb\nc\n")
        said = str(caught.exception)
        self.assertIn("hunk 2 of 2 (at line 3)", said)
        self.assertIn("    @@ -3 +3 @@\n    -z\n    +w\n", said)
        self.assertNotIn("-x", said)


class Make(unittest.TestCase):
    # name, old, new, context, the diff
    CASES = [
        ("one change, one line of context", TEN, TEN.replace("line 5\n", "five\n"), 1,
         HEAD + "@@ -4,3 +4,3 @@\n line 4\n-line 5\n+five\n line 6\n"),
        ("changes 2 apart share a hunk at context 1", TEN,
         TEN.replace("line 3\n", "3\n").replace("line 6\n", "6\n"), 1,
         HEAD + "@@ -2,6 +2,6 @@\n line 2\n-line 3\n+3\n line 4\n line 5\n-line 6\n+6\n line 7\n"),
        ("changes 3 apart are two hunks at context 1", TEN,
         TEN.replace("line 3\n", "3\n").replace("line 7\n", "7\n"), 1,
         HEAD + "@@ -2,3 +2,3 @@\n line 2\n-line 3\n+3\n line 4\n"
         "@@ -6,3 +6,3 @@\n line 6\n-line 7\n+7\n line 8\n"),
        ("context cut at the file's ends", "a\nb\n", "A\nb\nB\n", 3,
         HEAD + "@@ -1,2 +1,3 @@\n-a\n+A\n b\n+B\n"),
        ("from nothing", "", "a\n", 3, HEAD + "@@ -0,0 +1 @@\n+a\n"),
        ("to nothing", "a\n", "", 3, HEAD + "@@ -1 +0,0 @@\n-a\n"),
        ("no newline at the end", "a\nb", "a\nc", 1,
         HEAD + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
         "\\ No newline at end of file\n"),
        ("no change", TEN, TEN, 3, HEAD),
    ]

    def test_cases(self):
        for name, old, new, context, made in self.CASES:
            with self.subTest(name):
                diff = diffs.make(old, new, context)
                self.assertEqual(diff, made)
                if old != new:
                    self.assertEqual(diffs.apply(diff, old), new)

    def test_name(self):
        self.assertTrue(diffs.make("a\n", "b\n", 0, "x.cpp").startswith("--- x.cpp\n+++ x.cpp\n"))


class CommandLine(unittest.TestCase):
    def run_tool(self, *args):
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "diffs.py")
        return subprocess.run([sys.executable, "-B", tool] + list(args), capture_output=True,
                              timeout=30)

    def test_apply(self):
        with tempfile.TemporaryDirectory() as folder:
            diff, text = os.path.join(folder, "d"), os.path.join(folder, "main.cpp")
            with open(diff, "wb") as f:
                f.write(b"--- main.cpp\n+++ main.cpp\n@@ -1 +1 @@\n-a\r\n+\xff\r\n")
            with open(text, "wb") as f:
                f.write(b"a\r\n")
            done = self.run_tool("apply", diff, text)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
            with open(text, "rb") as f:
                self.assertEqual(f.read(), b"\xff\r\n")
            refused = self.run_tool("apply", diff, text)
            self.assertEqual(refused.returncode, 1)
            self.assertIn(b"does not apply to main.cpp", refused.stderr)
            self.assertNotIn(b"Traceback", refused.stderr)
            with open(text, "rb") as f:
                self.assertEqual(f.read(), b"\xff\r\n")
            self.assertEqual(sorted(os.listdir(folder)), ["d", "main.cpp"])

    def test_bad_arguments(self):
        for args in [(), ("apply", "x"), ("merge", "a", "b")]:
            with self.subTest(args):
                done = self.run_tool(*args)
                self.assertEqual(done.returncode, 2)
                self.assertTrue(done.stderr.startswith(b"usage: "))

    def test_missing_file(self):
        done = self.run_tool("apply", "/nonexistent/d", "/nonexistent/f")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"/nonexistent/d: No such file or directory", done.stderr)
        self.assertNotIn(b"Traceback", done.stderr)


if __name__ == "__main__":
    unittest.main()

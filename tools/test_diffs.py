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
         TEN, None, "hunk 2 of 2 (at line 2) does not apply to main.cpp: it starts before the "
         "end of the hunk before it, at line 5"),
        ("no headers", "@@ -1 +1 @@\n-a\n+b\n", "a\n", None, "its two header lines"),
        ("no hunk", HEAD, "a\n", None, "the diff has no hunk"),
        ("nothing", "", "a\n", None, "the diff is empty"),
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


def changed(text: str, *pairs: str) -> str:
    """text with each of its lines pairs[0], pairs[2], ... replaced by the next of pairs."""
    for old, new in zip(pairs[::2], pairs[1::2]):
        assert old in text.split("\n"), old
        text = text.replace(old + "\n", new + "\n" if new is not None else "", 1)
    return text


FIVE = HEAD + "@@ -4,3 +4,3 @@\n line 4\n-line 5\n+five\n line 6\n"   # replaces line 5
AFTER5 = HEAD + "@@ -5,2 +5,3 @@\n line 5\n+X\n line 6\n"              # inserts after line 5
THREE_SEVEN = (HEAD + "@@ -2,3 +2,3 @@\n line 2\n-line 3\n+3\n line 4\n"  # two hunks
               "@@ -6,3 +6,3 @@\n line 6\n-line 7\n+7\n line 8\n")


class Rebase(unittest.TestCase):
    # name, diff (made on TEN), the new file, the rebased diff or None, words of the Conflict
    CASES = [
        ("unchanged base: the diff as it was", FIVE, TEN, FIVE, ""),
        ("unchanged base, two hunks", THREE_SEVEN, TEN, THREE_SEVEN, ""),
        ("lines added above: numbers move", FIVE, "new 1\nnew 2\n" + TEN,
         HEAD + "@@ -6,3 +6,3 @@\n line 4\n-line 5\n+five\n line 6\n", ""),
        ("a line removed above: numbers move", AFTER5, changed(TEN, "line 1", None),
         HEAD + "@@ -4,2 +4,3 @@\n line 5\n+X\n line 6\n", ""),
        ("lines added between two hunks: the second moves",
         HEAD + "@@ -2,2 +2,3 @@\n line 2\n+new\n line 3\n@@ -7,3 +8,3 @@\n line 7\n-line 8\n+8\n"
         " line 9\n", changed(TEN, "line 5", "line 5\nY"),
         HEAD + "@@ -2,2 +2,3 @@\n line 2\n+new\n line 3\n@@ -8,3 +9,3 @@\n line 7\n-line 8\n+8\n"
         " line 9\n", ""),
        ("lines added below: nothing moves", FIVE, TEN + "new 11\n", FIVE, ""),
        ("a reworded context line carries in", FIVE, changed(TEN, "line 4", "line four"),
         HEAD + "@@ -4,3 +4,3 @@\n line four\n-line 5\n+five\n line 6\n", ""),
        ("the line an insert follows reworded", AFTER5, changed(TEN, "line 5", "line five"),
         HEAD + "@@ -5,2 +5,3 @@\n line five\n+X\n line 6\n", ""),
        ("the line an insert precedes reworded", AFTER5, changed(TEN, "line 6", "line six"),
         HEAD + "@@ -5,2 +5,3 @@\n line 5\n+X\n line six\n", ""),
        ("a context line between two changes reworded",
         HEAD + "@@ -2,5 +2,5 @@\n line 2\n-line 3\n+3\n line 4\n-line 5\n+5\n line 6\n",
         changed(TEN, "line 4", "line four"),
         HEAD + "@@ -2,5 +2,5 @@\n line 2\n-line 3\n+3\n line four\n-line 5\n+5\n line 6\n", ""),
        ("a context line between two changes removed: one change, as a fresh diff has it",
         HEAD + "@@ -2,5 +2,5 @@\n line 2\n-line 3\n+3\n line 4\n-line 5\n+5\n line 6\n",
         changed(TEN, "line 4", None),
         HEAD + "@@ -2,4 +2,4 @@\n line 2\n-line 3\n-line 5\n+3\n+5\n line 6\n", ""),
        ("hunks whose context now overlaps merge", THREE_SEVEN, changed(TEN, "line 5", None),
         HEAD + "@@ -2,6 +2,6 @@\n line 2\n-line 3\n+3\n line 4\n line 6\n-line 7\n+7\n"
         " line 8\n", ""),
        ("a hunk whose changes now lie apart splits",
         HEAD + "@@ -2,6 +2,6 @@\n line 2\n-line 3\n+3\n line 4\n line 5\n-line 6\n+6\n line 7\n",
         changed(TEN, "line 4", "line 4\nnew"),
         HEAD + "@@ -2,3 +2,3 @@\n line 2\n-line 3\n+3\n line 4\n"
         "@@ -6,3 +6,3 @@\n line 5\n-line 6\n+6\n line 7\n", ""),
        ("more context: 3 lines, cut at the file's start",
         HEAD + "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+2\n line 3\n line 4\n line 5\n",
         changed(TEN, "line 1", "line one\nline 1.5"),
         HEAD + "@@ -1,6 +1,6 @@\n line one\n line 1.5\n-line 2\n+2\n line 3\n line 4\n"
         " line 5\n", ""),
        ("an insert one line away from new's is no conflict", AFTER5,
         changed(TEN, "line 6", "line 6\nY"), HEAD + "@@ -5,2 +5,3 @@\n line 5\n+X\n line 6\n", ""),
        ("a removal next to new's insert is no conflict",
         HEAD + "@@ -4,3 +4,2 @@\n line 4\n-line 5\n line 6\n", changed(TEN, "line 6", "Y\nline 6"),
         HEAD + "@@ -4,3 +4,2 @@\n line 4\n-line 5\n Y\n", ""),
        ("CR of the new file's context kept", FIVE, changed(TEN, "line 6", "line 6\r"),
         HEAD + "@@ -4,3 +4,3 @@\n line 4\n-line 5\n+five\n line 6\r\n", ""),
        ("a line inside the removed lines changed", FIVE, changed(TEN, "line 5", "line V"),
         None, "it replaces line 5 of the old main.cpp, `line 5`, which the new main.cpp changed."
         "\n  The lines of the new main.cpp in the way:\n    5: line V\n"),
        ("a removed line removed", FIVE, changed(TEN, "line 5", None), None,
         "which the new main.cpp removed.\n  The new main.cpp there, around the spot:\n"
         "    4: line 4\n    5: line 6\n"),
        ("a removed line moved", FIVE, changed(TEN, "line 5", None, "line 10", "line 10\nline 5"),
         None, "which the new main.cpp moved to its line 10"),
        ("a removed line rewritten as two", FIVE, changed(TEN, "line 5", "five\nand a half"), None,
         "which the new main.cpp rewrote.\n  The lines of the new main.cpp in the way:\n"
         "    5: five\n    6: and a half\n"),
        ("an insert among the removed lines",
         HEAD + "@@ -4,4 +4,3 @@\n line 4\n-line 5\n-line 6\n+56\n line 7\n",
         changed(TEN, "line 5", "line 5\nY"), None,
         "the new main.cpp has lines inserted among them"),
        ("two inserts at one spot", AFTER5, changed(TEN, "line 5", "line 5\nY"), None,
         "it inserts lines after line 5 of the old main.cpp, `line 5`, and the new main.cpp has "
         "lines of its "
         "own inserted or rewritten at that very spot.\n  The lines of the new main.cpp in the way:"
         "\n    6: Y\n"),
        ("two inserts at the file's start", HEAD + "@@ -0,0 +1 @@\n+X\n", "Y\n" + TEN, None,
         "it inserts lines after the start of the old main.cpp"),
        ("the insert is in the new file already", AFTER5, changed(TEN, "line 5", "line 5\nX"), None,
         "the new main.cpp holds this change already"),
        ("replaced lines with new's insert right after them", FIVE,
         changed(TEN, "line 5", "line 5\nY"), None,
         "it replaces lines 5 to 5 of the old main.cpp, and the new main.cpp has lines inserted "
         "right after them"),
        ("the replacement is in the new file already",
         HEAD + "@@ -5,3 +5,4 @@\n-line 5\n-line 6\n+5\n+5.5\n+6\n line 7\n",
         changed(TEN, "line 5", "5\n5.5", "line 6", "6"), None,
         "which the new main.cpp rewrote as the hunk does: the new main.cpp holds this change "
         "already.\n  The lines of the new main.cpp in the way:\n    5: 5\n    6: 5.5\n    7: 6\n"),
        ("a removed line given a CR", FIVE, changed(TEN, "line 5", "line 5\r"), None,
         "which the new main.cpp changed in its line end only"),
        ("lines added after a last line that now lacks its newline",
         HEAD + "@@ -10,0 +11 @@\n+eleven\n", TEN[:-1], None,
         "it adds lines after the old main.cpp's last line, and the new main.cpp ends without a "
         "newline there"),
        ("replaced lines with new's insert right before them", FIVE,
         changed(TEN, "line 5", "Y\nline 5"), None, "inserted right before them"),
    ]

    def test_cases(self):
        for name, diff, new, rebased, words in self.CASES:
            with self.subTest(name):
                diffs.apply(diff, TEN)  # made on TEN, it applies there
                if rebased is not None:
                    made = diffs.rebase(diff, TEN, new)
                    self.assertEqual(made, rebased)
                    diffs.apply(made, new)
                    continue
                with self.assertRaises(diffs.Conflict) as caught:
                    diffs.rebase(diff, TEN, new)
                said = str(caught.exception)
                self.assertIn(words, said)
                self.assertIn("  The hunk, as the diff shows it:\n" + "".join(
                    "    " + line + "\n" for line in diff.split("\n")[2:-1]), said)

    def test_no_newline_at_the_end(self):
        diff = HEAD + "@@ -3,2 +3,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n"
        self.assertEqual(diffs.rebase(diff, "1\n2\na\nb", "0\n1\n2\na\nb."),
                         HEAD + "@@ -3,3 +3,3 @@\n 2\n-a\n+A\n b.\n\\ No newline at end of file\n")

    def test_bounded(self):
        long = "x\n" * (diffs.MOST_LINES + 1)
        with self.assertRaises(diffs.Conflict) as caught:
            diffs.rebase(HEAD + "@@ -1 +1 @@\n-x\n+y\n", long, long)
        self.assertIn("only files of up to %d lines" % diffs.MOST_LINES, str(caught.exception))
        with self.assertRaises(ValueError):
            diffs.make(long, "", 3)

    def test_base_must_take_the_diff(self):
        with self.assertRaises(diffs.DoesNotApply):
            diffs.rebase(FIVE, "new 1\n" + TEN, TEN)

    def test_a_sequence(self):
        # Each diff on top of the one before; all three show line 5, which new rewords.
        steps = [HEAD + "@@ -3,3 +3,3 @@\n line 3\n-line 4\n+four\n line 5\n",
                 HEAD + "@@ -5,2 +5,3 @@\n line 5\n+X\n line 6\n",
                 HEAD + "@@ -5,3 +5,3 @@\n line 5\n-X\n+ex\n line 6\n"]
        new = "top\n" + changed(TEN, "line 5", "line five")
        self.assertEqual(diffs.rebase_all(steps, TEN, new), [
            HEAD + "@@ -4,3 +4,3 @@\n line 3\n-line 4\n+four\n line five\n",
            HEAD + "@@ -6,2 +6,3 @@\n line five\n+X\n line 6\n",
            HEAD + "@@ -6,3 +6,3 @@\n line five\n-X\n+ex\n line 6\n"])
        self.assertEqual(diffs.rebase_all(steps, TEN, TEN), steps)
        with self.assertRaises(diffs.Conflict) as caught:
            diffs.rebase_all(steps, TEN, changed(TEN, "line 5", "line 5\nY"))
        self.assertTrue(str(caught.exception).startswith("diff 2 of 3: hunk 1 of 1 (at line 5)"))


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
        ("the second hunk's new start counts the first's added line", TEN,
         TEN.replace("line 2\n", "line 2\nnew\n").replace("line 8\n", "8\n"), 1,
         HEAD + "@@ -2,2 +2,3 @@\n line 2\n+new\n line 3\n@@ -7,3 +8,3 @@\n line 7\n-line 8\n+8\n"
         " line 9\n"),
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

    def test_rebase(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(folder, name) for name in ("d", "base", "new", "clash")]
            for path, text in zip(paths, (FIVE, TEN, "top\n" + TEN, changed(TEN, "line 5", "V"))):
                with open(path, "w") as f:
                    f.write(text)
            done = self.run_tool("rebase", *paths[:3])
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(done.stdout, b"--- main.cpp\n+++ main.cpp\n@@ -5,3 +5,3 @@\n"
                             b" line 4\n-line 5\n+five\n line 6\n")
            clash = self.run_tool("rebase", paths[0], paths[1], paths[3])
            self.assertEqual((clash.returncode, clash.stdout), (1, b""))
            self.assertIn(b"cannot be moved onto the new main.cpp", clash.stderr)
            self.assertNotIn(b"Traceback", clash.stderr)

    def test_bad_arguments(self):
        for args in [(), ("apply", "x"), ("rebase", "a", "b"), ("merge", "a", "b")]:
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

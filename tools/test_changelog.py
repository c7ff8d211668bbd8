# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""changelog.py on small changelogs: their entries, and the Debian changelog."""
from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import changelog  # noqa: E402

WHO = "Someone <someone@example.org>"
TITLE = "# Changelog\n\nAll notable changes.\n\n"
RELEASED = ("## [1.1.0] - 2026-12-22\n\n### Added\n\n- A thing, said on\n  two lines.\n"
            "- Another; [with] brackets.\n\n### Fixed\n\n* A fault.\n\n"
            "## [1.0.0] - 2026-12-21\n\n### Added\n\n- The program.\n")
RELEASED_DEBIAN = (
    "pkg (1.1.0) unstable; urgency=medium\n\n  * Added:\n    - A thing, said on\n"
    "      two lines.\n    - Another; [with] brackets.\n\n  * Fixed:\n    - A fault.\n\n"
    " -- %s  Tue, 22 Dec 2026 00:00:00 +0000\n\n"
    "pkg (1.0.0) unstable; urgency=medium\n\n  * Added:\n    - The program.\n\n"
    " -- %s  Mon, 21 Dec 2026 00:00:00 +0000\n" % (WHO, WHO))
LONG = "word " * 30


class ChangelogTest(unittest.TestCase):
    def test_changelogs(self):
        # name | CHANGELOG.md below its title | (version, date) of each entry | its Debian
        # changelog, or the error (a regular expression)
        cases = [
            ("released", RELEASED, [("1.1.0", "2026-12-22"), ("1.0.0", "2026-12-21")],
             RELEASED_DEBIAN),
            ("Unreleased on top", "## [Unreleased]\n\n### Added\n\n- Not yet.\n\n" + RELEASED,
             [("Unreleased", ""), ("1.1.0", "2026-12-22"), ("1.0.0", "2026-12-21")],
             RELEASED_DEBIAN),
            ("undated", "## [1.2.0]\n\n- Soon.\n\n" + RELEASED,
             [("1.2.0", ""), ("1.1.0", "2026-12-22"), ("1.0.0", "2026-12-21")],
             RELEASED_DEBIAN),
            ("link lines", RELEASED + "\n[1.1.0]: https://example.org/v1.1.0\n",
             [("1.1.0", "2026-12-22"), ("1.0.0", "2026-12-21")], RELEASED_DEBIAN),
            ("two on one day",
             "## [1.0.1] - 2026-12-21\n\n- Again.\n\n## [1.0.0] - 2026-12-21\n\n- First.\n",
             [("1.0.1", "2026-12-21"), ("1.0.0", "2026-12-21")],
             "pkg (1.0.1) unstable; urgency=medium\n    - Again.\n\n"
             " -- %s  Mon, 21 Dec 2026 00:00:01 +0000\n\n"
             "pkg (1.0.0) unstable; urgency=medium\n    - First.\n\n"
             " -- %s  Mon, 21 Dec 2026 00:00:00 +0000\n" % (WHO, WHO)),
            ("a long bullet", "## [1.0.0] - 2026-12-21\n\n- %s\n" % LONG.strip(),
             [("1.0.0", "2026-12-21")],
             "pkg (1.0.0) unstable; urgency=medium\n    - %s\n      %s\n\n"
             " -- %s  Mon, 21 Dec 2026 00:00:00 +0000\n"
             % (("word " * 15).strip(), ("word " * 15).strip(), WHO)),
            # Markdown's 2-blank indent becomes 6: a 77-character line that has no blank
            # would give 81, which lintian refuses.
            ("an unwrappable line", "## [1.0.0] - 2026-12-21\n\n- A path:\n  %s\n" % ("q" * 75),
             [("1.0.0", "2026-12-21")],
             r"^line 8: \[1\.0\.0\] gives the Debian changelog a line of 81 characters, more "
             r"than lintian's 80, with no blank to wrap it at: \"q{75}\"; break it$"),
            ("a long first line", "## [1.0.0] - 2026-12-21\n\n- %s\n" % ("q" * 75),
             [("1.0.0", "2026-12-21")], r"^line 7: .* a line of 81 characters"),
            ("a duplicate version", RELEASED + "\n## [1.1.0] - 2026-12-20\n\n- Twice.\n", None,
             r"line 23: \[1\.1\.0\] has an entry already, at line 5"),
            ("no day of the calendar", "## [1.0.0] - 2026-13-40\n\n- Never.\n",
             [("1.0.0", "2026-13-40")], r"^line 5: \[1\.0\.0\] has the date 2026-13-40, which "
                                        r"is no day"),
            ("none at all", "Nothing yet.\n", [], ""),
        ]
        for name, text, entries, expected in cases:
            with self.subTest(name):
                try:
                    parsed = changelog.parse(TITLE + text)
                except changelog.ChangelogError as error:
                    self.assertIsNone(entries, error)
                    self.assertRegex(str(error), r"^CHANGELOG\.md " + expected)
                    continue
                self.assertEqual([(e.version, e.date) for e in parsed.entries], entries)
                try:
                    got = changelog.debian(parsed, "pkg", WHO)
                except changelog.ChangelogError as error:
                    self.assertRegex(str(error), expected)
                    continue
                self.assertEqual(got, expected)
                for line in got.split("\n"):
                    if not line.startswith(" -- "):
                        self.assertLessEqual(len(line), changelog.DEBIAN_WIDTH, line)

    def test_next_release(self):
        # CHANGELOG.md below its title | VERSION | the next release's version
        cases = [
            ("## [Unreleased]\n\n- Soon.\n\n" + RELEASED, "1.1.0", "1.2.0"),
            ("## [Unreleased]\n\n- Soon.\n\n" + RELEASED, "1.0.0", "1.2.0"),
            ("## [Unreleased]\n\n- Soon.\n\n" + RELEASED, "2.0.0", "2.0.0"),
            ("## [Unreleased]\n\n- Soon.\n\n## [1.2.0] - 2026-12-23\n\n- B.\n\n" + RELEASED,
             "1.0.0", "1.3.0"),
            (RELEASED, "1.1.0", "1.1.0"),
            # [Unreleased] renamed a version released already: the next free one.
            ("## [1.1.0] - 2026-12-23\n\n- Again.\n\n" + RELEASED, "1.1.0", "1.2.0"),
            ("## [Unreleased]\n\n- Soon.\n", "0.1.0", "0.1.0"),
        ]
        for text, version, expected in cases:
            with self.subTest(version=version, text=text[:40]):
                parsed = changelog.parse(TITLE + text, strict=False)
                self.assertEqual(changelog.next_version(parsed, version), expected)
        # [Unreleased] as the next release: its entry on top, dated after the one below.
        parsed = changelog.parse(TITLE + "## [Unreleased]\n\n- Soon.\n\n" + RELEASED)
        got = changelog.debian(parsed, "pkg", WHO, ("1.2.0", "2026-12-22"))
        self.assertEqual(got, "pkg (1.2.0) unstable; urgency=medium\n    - Soon.\n\n"
                         " -- %s  Tue, 22 Dec 2026 00:00:01 +0000\n\n" % WHO
                         + RELEASED_DEBIAN)

    def test_the_project_changelog(self):
        # Each dated entry of CHANGELOG.md is one of the Debian changelog, newest first.
        parsed = changelog.read(os.path.join(HERE, "..", "CHANGELOG.md"))
        dated = [e.version for e in parsed.entries if e.date]
        self.assertTrue(dated)
        got = changelog.debian(parsed, "pkg", WHO)
        self.assertEqual([line.split()[1].strip("()") for line in got.split("\n")
                          if line.startswith("pkg (")], dated)


class CommandLineTest(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, "-B", os.path.join(HERE, "changelog.py")]
                              + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)

    def test_commands(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "CHANGELOG.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(TITLE + "## [Unreleased]\n\n- é\n\n" + RELEASED)
            done = self.run_tool("date", path, "1.0.0")
            self.assertEqual((done.returncode, done.stdout), (0, b"2026-12-21\n"), done.stderr)
            done = self.run_tool("date", path, "Unreleased")
            self.assertEqual(done.returncode, 1)
            self.assertIn(b'has no entry "## [Unreleased] - YYYY-MM-DD"', done.stderr)
            done = self.run_tool("json", path)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn(b'"heading": "## [Unreleased]", "version": "Unreleased", "date": ""',
                          done.stdout)
            out = os.path.join(work, "changelog")
            done = self.run_tool("debian", path, "pkg", WHO, out)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), RELEASED_DEBIAN.encode())
            with open(path, "a", encoding="utf-8") as f:
                f.write("## [1.0.0] - 2026-12-20\n")
            done = self.run_tool("debian", path, "pkg", WHO, out + "2")
            self.assertEqual(done.returncode, 1)
            self.assertRegex(done.stderr.decode(), r"^changelog\.py: CHANGELOG\.md line \d+: "
                                                   r"\[1\.0\.0\] has an entry already")
            self.assertNotIn(b"Traceback", done.stderr)
            # Given twice, json and next show the entries; the release refuses it.
            done = self.run_tool("next", path, "1.0.0")
            self.assertEqual((done.returncode, done.stdout), (0, b"1.2.0\n"), done.stderr)
            with open(os.path.join(work, "CMakeLists.txt"), "w", encoding="utf-8") as f:
                f.write("project(pkg\n  VERSION 1.1.0\n  LANGUAGES CXX)\n")
            done = self.run_tool("bump", work, "1.2.0", "2026-12-23")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(work, "CMakeLists.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "project(pkg\n  VERSION 1.2.0\n  LANGUAGES CXX)\n")
            with open(path, encoding="utf-8") as f:
                self.assertTrue(f.read().startswith(TITLE + "## [1.2.0] - 2026-12-23\n\n- é\n"))
            done = self.run_tool("bump", work, "1.3.0", "2026-12-24")
            self.assertEqual(done.returncode, 1)
            self.assertIn(b'has no "## [Unreleased]" heading to set to 1.3.0', done.stderr)
            self.assertEqual(sorted(os.listdir(work)), ["CHANGELOG.md", "CMakeLists.txt",
                                                        "changelog"])
        self.assertEqual(self.run_tool("nonsense").returncode, 2)


if __name__ == "__main__":
    unittest.main()

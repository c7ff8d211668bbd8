# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""check_minutes.py: the minutes that the course's lists say against each
chapter's own, in the forms the index, README.md and the handout use."""
from __future__ import annotations

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_minutes  # noqa: E402

INDEX = """# The course

The core path, about 30 minutes:

| Chapter | You need | Minutes |
|---|---|---|
| [1. One](one.md) | a C++17 compiler | 10 |
| [2. Two](two.md) | a compiler | 20 |

| Chapter | You need | Minutes |
|---|---|---|
| [3. Three](three.md) | a compiler | 5 to 15 each |
"""
README = ("A core path of two chapters, about 30 minutes:\n\n1. [One](course/one.md), 10 minutes\n"
          "2. [Two](course/two.md),\n   20 minutes\n3. [Three](course/three.md), 5 to 15 "
          "minutes each\n")
HANDOUT = ("<p>the core path, about 30 minutes: <code>one.md</code> (the first, 10 min),\n"
           "<code>two.md</code> (20\nmin)</p>\n")


class Minutes(unittest.TestCase):
    def test_the_lists_against_the_chapters(self):
        #    name, (page, text, replaced by), what it says ("" for nothing)
        table = [
            ("as they are", ("README.md", "", ""), ""),
            ("a list's minutes", ("README.md", "10 minutes", "15 minutes"),
             "README.md says 15 minutes for one.md, which says \"Time: 10 minutes\""),
            ("over a line end", ("README.md", "   20 minutes", "   25 minutes"),
             "README.md says 25 minutes for two.md"),
            ("a span", ("README.md", "5 to 15", "5 to 10"),
             "README.md says 5 to 10 minutes for three.md"),
            ("a table's last cell", ("index.md", "| 20 |", "| 25 |"),
             "index.md says 25 minutes for two.md"),
            ("HTML", ("handout.html", "(20\nmin)", "(25\nmin)"),
             "handout.html says 25 minutes for two.md"),
            ("the core path's sum, words between", ("README.md", "about 30", "about 25"),
             "README.md says the core path takes about 25 minutes"),
            ("the core path's sum", ("handout.html", "about 30", "about 35"),
             "handout.html says the core path takes about 35 minutes, and its chapters "
             "take 30"),
            ("a chapter without its time", ("one.md", "Time: 10 minutes.", ""),
             "one.md states no time under its title"),
        ]
        for name, (page, old, new), says in table:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                texts = {"index.md": INDEX, "README.md": README, "handout.html": HANDOUT,
                         "one.md": "# 1. One\n\nTime: 10 minutes.\n",
                         "two.md": "# 2. Two\n\nTime: 20 minutes.\n",
                         "three.md": "# 3. Three\n\nTime: 5 to 15 minutes each.\n"}
                if old:
                    self.assertIn(old, texts[page])
                    texts[page] = texts[page].replace(old, new)
                for file, text in texts.items():
                    with open(os.path.join(folder, file), "w") as f:
                        f.write(text)
                paths = [os.path.join(folder, f) for f in ("index.md", "README.md",
                                                           "handout.html")]
                faults = check_minutes.check(paths[0], paths)
                if not says:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(says in fault for fault in faults), faults)


if __name__ == "__main__":
    unittest.main()

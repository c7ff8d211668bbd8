# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""docchanges.py: main.cpp made for each change page, and the page.changes
check of lesson/changes.txt against the learners' pages."""
from __future__ import annotations

import contextlib
import io
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docchanges  # noqa: E402
from test_docs import PAGE, Folder, replaced  # noqa: E402


class ChangePages(Folder):
    def test_changed_mains(self):
        os.makedirs(os.path.join(self.dir, "course"))
        self.path("course/page.md", PAGE)
        table = self.path("changes.txt", "# page document case changes\n"
                          "lesson-more course/page.md try:push_another 1\n"
                          "lesson-gone course/page.md try:count_the_returns 1\n"
                          "undefined lesson-more\nanswer lesson-more\n")
        out = os.path.join(self.dir, "out")
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = docchanges.changed_mains(self.dir, self.main, out, table)
        self.assertEqual(status, 0)
        # The second part has no diff: left out, in one line, never a failure.
        self.assertEqual(said.getvalue(), "lesson-gone.html not made: page.md, "
                         "try:count_the_returns shows 0 changes of main.cpp, not 1\n")
        with open(os.path.join(out, "pages.json")) as f:
            listing = json.load(f)
        source = os.path.join(out, "lesson-more", "main.cpp")
        self.assertEqual(listing, {"pages": [{"name": "lesson-more", "source": source,
                                              "undefined": True, "answer": True}]})
        with open(source) as f:
            self.assertIn('    stack.push_front(std::string("B"));\n', f.read())

        # main.cpp changed so that no diff applies any more: the page is left out, the
        # main.cpp made for it before is gone (it would be traced as if it applied), and
        # the listing is written, in a folder made afresh as in the one used before.
        with open(self.main) as f:
            changed = "// A line added at the top.\n" + f.read()
        moved = self.path("moved.cpp", changed)
        for folder in (out, os.path.join(self.dir, "fresh")):
            with self.subTest(folder=os.path.basename(folder)):
                with contextlib.redirect_stdout(io.StringIO()) as said:
                    self.assertEqual(docchanges.changed_mains(self.dir, moved, folder, table), 0)
                self.assertIn("lesson-more.html not made: ", said.getvalue())
                with open(os.path.join(folder, "pages.json")) as f:
                    self.assertEqual(json.load(f), {"pages": []})
                self.assertFalse(os.path.exists(os.path.join(folder, "lesson-more", "main.cpp")))

    def test_check_changes(self):
        page = replaced(PAGE, ("main.cpp\n2\n```\n", "main.cpp\n2\n```\n\n"
                                          "See [it](../build/lesson/lesson-more.html).\n"))
        ok = "lesson-more course/page.md try:push_another 1\n"
        where = "course/page.md, try:push_another"
        #        name, the table, the page's changes, what it says
        table = [
            ("as it is", ok, [], "Each of the pages' 1 changes that compile has its page"),
            ("not shown", ok + "lesson-x course/page.md try:push_another 2\n", [],
             "lists change 2 of %s, which it does not show" % where),
            ("another page's", ok + "lesson-x README.md try:push_another 1\n", [],
             "lists change 1 of README.md, try:push_another, which is none of the pages"),
            ("not listed", "", [], "course/page.md shows change 1 of try:push_another, which "
             "changes.txt does not list"),
            ("compiles without a page", "- course/page.md try:push_another 1\n", [],
             "change 1 of %s compiles, yet changes.txt gives it no page" % where),
            ("no change at all", ok, [("+    stack.push_front(std::string(\"B\"));\n", ""),
                                      ("@@ -7,2 +7,3 @@", "@@ -7,2 +7,2 @@")],
             "change 1 of %s leaves main.cpp as it was" % where),
            ("does not compile", ok, [('std::string("B"));\n     stack.pop', 'std::string("C"));'
                                                                        '\n     stack.pop')],
             "change 1 of %s, for lesson-more.html, does not compile" % where),
            ("not linked", ok, [("See [it](../build/lesson/lesson-more.html).", "")],
             "course/page.md does not link lesson-more.html from try:push_another"),
            ("linked, never made", ok, [("lesson-more.html", "lesson-less.html")],
             "course/page.md links lesson-less.html, which no change makes"),
            ("an answer never made", ok + "answer lesson-less\n", [],
             "changes.txt names lesson-less answer, and no change makes it"),
        ]
        # The compiler: a program "compiles" where it pushes B.
        cxx = self.path("cxx", "#!/bin/sh\ngrep -q '\"B\"' main.cpp\n")
        os.chmod(cxx, 0o755)
        os.makedirs(os.path.join(self.dir, "course"))
        for name, changes, page_changes, says in table:
            with self.subTest(name):
                self.path("course/page.md", replaced(page, *page_changes))
                listing = self.path("changes.txt", changes)
                said = io.StringIO()
                with contextlib.redirect_stdout(said):
                    status = docchanges.check_changes(self.dir, ["course/page.md"], self.main,
                                                      listing, cxx,
                                                      os.path.join(self.dir, "work"))
                self.assertEqual(status, 0 if name == "as it is" else 1, said.getvalue())
                self.assertIn(says, said.getvalue())


if __name__ == "__main__":
    unittest.main()

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""lessonzip.py: the zip of the lesson pages, its index and the release's check."""
from __future__ import annotations

import contextlib
import io
import json
import os
import tempfile
import unittest
import zipfile

import lessonzip

LICENCE = '<p id="licence">stack-demo, &copy; 2026 The stack-demo authors; MIT licence.</p>'
PAGE = ('<!DOCTYPE html><html><head><title>t</title></head><body><a href="#step-2">Next</a>'
        '<script>const svgNS = "http://www.w3.org/2000/svg";</script>%s</body></html>'
        % LICENCE)
FOLDER = "stack-demo-1.0.0-lesson"


class Titles(unittest.TestCase):
    def test_titles(self):
        for name, expected in [
            ("lesson", "main.cpp as it stands"),
            ("lesson-stack-over-deque", "Stack over deque"),
            ("lesson-watch-the-stack", "Watch the stack"),
            ("other", "Other"),
        ]:
            with self.subTest(name=name):
                self.assertEqual(lessonzip.title(name), expected)


class Make(unittest.TestCase):
    """make on a manifest of three pages, some of which are not there."""

    def run_make(self, there, page=PAGE, manifest=None, old=False):
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(folder))
        entries = []
        # A model answer's page, the teachers', is never packed.
        for name in ("lesson", "lesson-long-texts", "lesson-empty-stack", "lesson-pop-and-keep"):
            path = os.path.join(folder, name + ".html")
            entries.append({"name": name, "page": path, "answer": name == "lesson-pop-and-keep"})
            if name in there:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(page)
        listing = os.path.join(folder, "pages.json")
        with open(listing, "w", encoding="utf-8") as f:
            f.write(manifest if manifest is not None else json.dumps({"pages": entries}))
        out = os.path.join(folder, FOLDER + ".zip")
        if old:
            with open(out, "wb") as f:
                f.write(b"an old zip")
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = lessonzip.make(listing, out, FOLDER)
        files = None
        if os.path.exists(out):
            with zipfile.ZipFile(out) as z:
                files = {e.filename: z.read(e).decode() for e in z.infolist()}
        return status, said.getvalue(), files, out

    def test_cases(self):
        index = FOLDER + "/index.html"
        # case, pages there, page text, manifest, old zip | entries, what it says
        for case, there, page, manifest, entries, said in [
            ("all", ["lesson", "lesson-long-texts", "lesson-empty-stack", "lesson-pop-and-keep"],
             PAGE, None,
             ["index.html", "lesson.html", "lesson-long-texts.html", "lesson-empty-stack.html"],
             FOLDER + ".zip: index.html and 3 pages\n"),
            ("one_not_made", ["lesson", "lesson-long-texts"], PAGE, None,
             ["index.html", "lesson.html", "lesson-long-texts.html"],
             FOLDER + ".zip: index.html and 2 pages, without lesson-empty-stack.html "
             "(not made)\n"),
            ("none_made", ["lesson-pop-and-keep"], PAGE, None, None,
             FOLDER + ".zip not made: no lesson page was made\n"),
            ("no_licence", ["lesson"], "<html></html>", None, None,
             FOLDER + ".zip not made: lesson.html has no licence line (<p id=\"licence\">)\n"),
            ("bad_manifest", ["lesson"], PAGE, "{\"pages\": [", None,
             FOLDER + ".zip not made: cannot read the pages' manifest "),
        ]:
            with self.subTest(case=case):
                status, out, files, _ = self.run_make(there, page, manifest, old=True)
                self.assertEqual(status, 0)
                self.assertTrue(out.startswith(said), out)
                if entries is None:
                    self.assertIsNone(files, "the old zip is left")
                    continue
                self.assertEqual(list(files), [FOLDER + "/" + e for e in entries])
                self.assertIn(LICENCE, files[index])
                for name in entries[1:]:
                    self.assertIn('<a href="%s">%s</a>' % (name, lessonzip.title(name[:-5])),
                                  files[index])
                self.assertEqual(lessonzip.faults(
                    {k: v.encode() for k, v in files.items()}, FOLDER, entries[1:]), [])

    def test_same_bytes_twice(self):
        _, _, _, out = self.run_make(["lesson"])
        with open(out, "rb") as f:
            first = f.read()
        os.utime(out, (0, 0))
        _, _, _, again = self.run_make(["lesson"])
        with open(again, "rb") as f:
            self.assertEqual(f.read(), first)
        with zipfile.ZipFile(again) as z:
            for entry in z.infolist():
                self.assertEqual((entry.date_time, entry.external_attr >> 16),
                                 (lessonzip.DATE, 0o100644))


class Faults(unittest.TestCase):
    def test_cases(self):
        good_index = lessonzip.index_html(["lesson", "lesson-long-texts"], LICENCE)
        pages = {"lesson.html": PAGE, "lesson-long-texts.html": PAGE}
        answer = {"lesson-pop-and-keep.html": PAGE}
        # case, index.html, pages (None: as good), made | the faults said
        for case, index, changed, made, expected in [
            ("good", good_index, {}, ["lesson.html", "lesson-long-texts.html"], []),
            ("page_missing", good_index, {"lesson-long-texts.html": None},
             ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/lesson-long-texts.html is not in the zip",
              FOLDER + "/index.html links to lesson-long-texts.html, which is not in the zip"]),
            ("page_not_made", good_index, {}, ["lesson.html"],
             [FOLDER + "/lesson-long-texts.html is in the zip, and is not a page that the "
              "build made"]),
            ("answer_left_out", good_index, {},
             ["lesson.html", "lesson-pop-and-keep.html", "lesson-long-texts.html"], []),
            ("answer_packed", good_index, answer,
             ["lesson.html", "lesson-pop-and-keep.html", "lesson-long-texts.html"],
             [FOLDER + "/lesson-pop-and-keep.html is in the zip, and is a model answer's page, "
              "which students do not get"]),
            ("no_index", None, {}, ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/index.html is not in the zip"]),
            ("link_outside", good_index.replace("lesson.html", "../lesson.html"), {},
             ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/index.html links to ../lesson.html, which is not in the zip"]),
            ("script_from_network", good_index,
             {"lesson.html": PAGE.replace("<script>",
                                          '<script src="https://cdn.example.org/d3.js">')},
             ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/lesson.html names the network address https://cdn.example.org/d3.js"]),
            ("host_without_scheme", good_index,
             {"lesson.html": PAGE.replace("<title>", '<link href="//example.org/a.css"><title>')},
             ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/lesson.html links to //example.org/a.css, which is not in the zip"]),
            ("address_in_text", good_index,
             {"lesson-long-texts.html": PAGE.replace("Next", "see http://example.org/x")},
             ["lesson.html", "lesson-long-texts.html"],
             [FOLDER + "/lesson-long-texts.html names the network address "
              "http://example.org/x"]),
        ]:
            with self.subTest(case=case):
                files = {FOLDER + "/" + k: v.encode() for k, v in pages.items()}
                for name, text in changed.items():
                    if text is None:
                        del files[FOLDER + "/" + name]
                    else:
                        files[FOLDER + "/" + name] = text.encode()
                if index is not None:
                    files[FOLDER + "/index.html"] = index.encode()
                self.assertEqual(lessonzip.faults(files, FOLDER, made, ["lesson-pop-and-keep"]),
                                 expected)

    def test_made_pages(self):
        log = ("Making main.cpp as each change leaves it\n"
               "lesson.html: 21 steps\n"
               "lesson-empty-stack.html not made: SIGSEGV at line 40 (details: x/trace.log)\n"
               "  lesson-indented.html: 3 steps\n"
               "lesson-long-texts.html: 30 steps, the trace stops there\n"
               "stack-demo-1.0.0-lesson.zip: index.html and 2 pages\n")
        self.assertEqual(lessonzip.made_pages(log), ["lesson.html", "lesson-long-texts.html"])


if __name__ == "__main__":
    unittest.main()

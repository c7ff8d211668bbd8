# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""docpages.py: the pages read as their conventions say, and rewritten with
every other byte as it was."""
from __future__ import annotations

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docguards  # noqa: E402
import docpages  # noqa: E402
from docpages import Page, PageError  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PAGE = """# Page

## Build and run

```sh
sudo apt-get install g++
# a comment, no command
g++ -std=c++17 main.cpp -o stack-demo && ./stack-demo
cmake -S . -B build
```

## Output
<!-- guard: output line "{}", from "exits with status {}" -->

It exits with
status 0:

```console
$ ./build/stack-demo; echo $?
report
0
$ true
```

## Try it

### Push another
<!-- guard: output line "2", from "two pushes" -->

```diff
--- main.cpp
+++ main.cpp
@@ -1 +1,2 @@
 a
+b
```

```sh
touch x
```

```console
$ grep -c push main.cpp
2
```

## Exercises

### Pop one

Pop it.

<details>

```console
$ echo popped
popped
```

</details>

## Run every test

```sh
cmake --workflow --preset default
```
"""


class Reading(unittest.TestCase):
    def setUp(self):
        self.page = Page("page.md", PAGE.encode())

    def test_cases_and_their_test_names(self):
        self.assertEqual(self.page.cases(), ["build", "section:output", "try:push_another",
                                             "exercise:pop_one"])
        for case, name in [("build", "page.build"), ("section:output", "page.output"),
                           ("try:push_another", "page.try.push_another"),
                           ("exercise:pop_one", "page.exercise.pop_one")]:
            self.assertEqual(docpages.test_name("page.md", case), name)
        self.assertEqual(docpages.test_name("OUTPUT.md", "section:signals"), "output.signals")

    def test_steps(self):
        #        case                kinds, lines, what each shows
        table = [("section:output", [("command", 19, "report\n0\n"), ("command", 22, "")]),
                 ("try:push_another", [("diff", 31, ""), ("sh", 39, ""),
                                       ("command", 43, "2\n")]),
                 ("exercise:pop_one", [("command", 56, "popped\n")]),
                 ("build", [("command", 0, "")])]
        for name, steps in table:
            with self.subTest(name):
                case = self.page.case(name)
                self.assertEqual([(s.kind, s.line, s.expected) for s in case.steps], steps)
        case = self.page.case("try:push_another")
        self.assertEqual(case.steps[0].text, "--- main.cpp\n+++ main.cpp\n@@ -1 +1,2 @@\n a\n+b\n")
        self.assertEqual([g.line for g in case.guards], [28])
        self.assertEqual(self.page.case("build").steps[0].text,
                         "g++ -std=c++17 main.cpp -o stack-demo && ./stack-demo")

    def test_prose_and_guards(self):
        case = self.page.case("section:output")
        self.assertEqual([g.text for g in case.guards],
                         ['<!-- guard: output line "{}", from "exits with status {}" -->'])
        self.assertIn((15, "It exits with"), case.prose)
        places = docguards.find_in_prose(case.prose, docguards.phrase_pattern("exits with status {}"))
        self.assertEqual(places, [(16, 7, 8)])  # the 0 of "status 0:", across the line break

    def test_the_case_of_a_line(self):
        for number, case in [(1, ""), (13, "section:output"), (26, "section:try_it"),
                             (28, "try:push_another"), (57, "exercise:pop_one"),
                             (65, "section:run_every_test")]:
            with self.subTest(number):
                self.assertEqual(self.page.case_of(number), case)

    def test_user_commands(self):
        self.assertEqual(self.page.user_commands(),
                         ("sudo apt-get install g++",
                          ["g++ -std=c++17 main.cpp -o stack-demo && ./stack-demo",
                           "cmake -S . -B build"],
                          "cmake --workflow --preset default"))

    def test_broken_pages(self):
        #        what is broken, the page, the case it is read for, what it says
        table = [("an open block", "## A\n\n```console\n$ true\n", None, "never closed"),
                 ("an open answer", "## A\n<details>\n", None, "never closed"),
                 ("output first", "## A\n```console\nhello\n```\n", None, "not with a command"),
                 ("sed -i", "## Try it\n### T\n```sh\nsed -i s/a/b/ main.cpp\n```\n", "try:t",
                  "edits a file with sed"),
                 ("no answer", "## Exercises\n### E\n```console\n$ true\n```\n", "exercise:e",
                  "no transcript in a <details> block"),
                 ("no such case", "## A\n", "try:nothing", "shows nothing for try:nothing"),
                 ("no case at all", "## A\n", "what", "no such case"),
                 ("no install line", "## Build and run\n```sh\ng++ x\n```\n", "build",
                  "no line starting \"sudo apt-get install \"")]
        for name, text, case, said in table:
            with self.subTest(name):
                with self.assertRaises(PageError) as raised:
                    Page("page.md", text.encode()).case(case) if case else Page(
                        "page.md", text.encode())
                self.assertIn(said, str(raised.exception))

    def test_phrases(self):
        #        phrase, prose, values found
        table = [("{} bytes", ["five lines, 105 bytes, and", "110 bytes."], ["105", "110"]),
                 ("takes {}", ["a node of 48 bytes takes 64."], ["64"]),
                 ("as `Popped {}`", ["print it as `Popped D`."], ["D"]),
                 ("{}.0 bytes", ["64.0 bytes"], ["64"]),
                 ("status {}", ["status1", "status: 1"], []),
                 ("{} bytes", ["size .5 bytes"], []),
                 ("{} bytes", ["x105 bytes", "a-5 bytes"], ["x105", "a-5"]),
                 ("with status {} (the", ["exits with", "status   134 (the"], ["134"])]
        for phrase, lines, values in table:
            with self.subTest(phrase):
                prose = list(enumerate(lines, 1))
                found = docguards.find_in_prose(prose, docguards.phrase_pattern(phrase))
                self.assertEqual([lines[n - 1][a:b] for n, a, b in found], values)


class Rewriting(unittest.TestCase):
    def test_the_pages_come_back_byte_for_byte(self):
        for name in ("README.md", "OUTPUT.md"):
            with self.subTest(name):
                path = os.path.join(ROOT, name)
                with open(path, "rb") as f:
                    data = f.read()
                page = Page(path)
                outputs = {c.line: c.output for b in page.blocks for c in b.commands}
                diffs = {b.first: b.text for b in page.blocks if b.fence == "diff"}
                self.assertEqual(page.rewrite(), data)
                self.assertEqual(page.rewrite(outputs, diffs), data)
                # Another output for the first command: those lines change, no other.
                command = page.case(page.cases()[1]).steps[0].command
                new = "changed\nlines; [with] \\ <open> in them\r\n\xff\n\n"
                text = data.decode("utf-8", "surrogateescape")
                old = "$ %s\n%s" % (command.text, command.output)
                self.assertEqual(text.count(old), 1)
                expected = text.replace(old, "$ %s\n%s" % (command.text, new))
                self.assertEqual(page.rewrite({command.line: new}),
                                 expected.encode("utf-8", "surrogateescape"))

    def test_replacements(self):
        page = Page("page.md", PAGE.encode())
        diff = "--- main.cpp\n+++ main.cpp\n@@ -2 +2,2 @@\n a\n+c\n"
        #        replacements, what they do to the page
        table = [({"outputs": {19: ""}}, ("report\n0\n$ true", "$ true")),
                 ({"outputs": {22: "now\n"}}, ("$ true\n```", "$ true\nnow\n```")),
                 ({"outputs": {43: "3\n"}, "lines": {28: "<!-- new -->"}},
                  ("<!-- guard: output line \"2\", from \"two pushes\" -->", "<!-- new -->"),
                  ("main.cpp\n2\n", "main.cpp\n3\n")),
                 ({"diffs": {31: diff}},
                  ("@@ -1 +1,2 @@\n a\n+b\n", "@@ -2 +2,2 @@\n a\n+c\n"))]
        for replacements, *changes in table:
            with self.subTest(replacements):
                expected = PAGE
                for old, new in changes:
                    self.assertEqual(expected.count(old), 1)
                    expected = expected.replace(old, new)
                self.assertEqual(page.rewrite(**replacements).decode(), expected)

    def test_a_page_without_a_last_line_feed(self):
        text = b"## A\n<!-- guard -->\n```console\n$ x\nold\n```"
        self.assertEqual(Page("p.md", text).rewrite({4: "new\n"}),
                         b"## A\n<!-- guard -->\n```console\n$ x\nnew\n```")

    def test_bytes_that_are_not_utf8_stay(self):
        text = b"## A\n\xff\xfe prose\r\n```console\n$ x\nold\n```\n"
        self.assertEqual(Page("p.md", text).rewrite({4: "new\udcff\n"}),
                         b"## A\n\xff\xfe prose\r\n```console\n$ x\nnew\xff\n```\n")

    def test_an_output_without_its_line_feed_is_refused(self):
        with self.assertRaises(PageError) as raised:
            Page("page.md", PAGE.encode()).rewrite({43: "3"})
        self.assertIn("does not end with a line feed", str(raised.exception))


if __name__ == "__main__":
    unittest.main()

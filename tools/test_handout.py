# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""handout.py: a small handout against what it restates, each fault planted in
turn; and its print, read from what a stand-in for Chromium writes."""
from __future__ import annotations

import os
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handout  # noqa: E402
import test_pdfpages  # noqa: E402

REPORT = b"Stack : \nsize 1\n"
BUILD = ["g++ main.cpp -o demo && ./demo", "cmake -S . -B build"]
MAIN = """int main() {
    std::list<std::string> stack;
    // stack.pop_back() in a comment is no call
    stack.push_front(std::string("A"));
    std::cout << stack.size() << "\\n";
    other.stack.clear();
}
"""
EXERCISES = {"one": 'cmake "-DEXERCISE=one" "-DANSWER=one.cpp" -P course/check.cmake',
             "two": 'cmake "-DEXERCISE=two" "-DANSWER=two.cpp" -P course/check.cmake'}
MIDDLE = '</code></li>\n<li>Two:<br>\n<code class="check">'
# REUSE-IgnoreStart
PAGE = """<!DOCTYPE html>
<!--
SPDX-FileCopyrightText: 2026 Someone
SPDX-License-Identifier: MIT
-->
<html><head><style>
html { font-size: 10pt; } code { font-size: 9pt; } b code { font-size: inherit; }
</style></head><body>
<table><tr><td><code class="member">push_front</code></td></tr>
<tr><td><code class="member">size</code></td></tr></table>
<pre><code id="build">g++ main.cpp -o demo &amp;&amp; ./demo</code></pre>
<pre id="report">
Stack : 
size 1
</pre>
<ol><li>One:<br>
<code class="check">cmake "-DEXERCISE=one" "-DANSWER=one.cpp" -P course/check.cmake</code></li>
<li>Two:<br>
<code class="check">cmake "-DEXERCISE=two" "-DANSWER=two.cpp" -P course/check.cmake</code></li></ol>
<p id="licence">SPDX-FileCopyrightText: 2026 Someone &middot;
SPDX-License-Identifier: MIT</p>
</body></html>
"""
# REUSE-IgnoreEnd


class Facts(unittest.TestCase):
    def test_the_page_as_it_is(self):
        self.assertEqual(handout.check_facts(PAGE, REPORT, BUILD, MAIN, EXERCISES), [])

    def test_faults(self):
        two = EXERCISES["two"]
        #        what, the text replaced, by what, what is said
        table = [("a changed byte", "size 1\n</pre>", "size 2\n</pre>",
                  "byte offset 14, line 2, column 6"),
                 ("a blank lost", "Stack : \n", "Stack :\n", "expected 16 bytes, got 15"),
                 ("a CR", "size 1\n</pre>", "size 1\r\n</pre>", "\\r"),
                 ("a line more", "size 1\n</pre>", "size 1\n\n</pre>", "got 17"),
                 ("no block", '<pre id="report">', "<pre>", "no report block"),
                 ("another build line", "-o demo &amp;&amp;", "-o demo -O2 &amp;&amp;",
                  "none of README.md's build commands"),
                 ("no build line", 'id="build"', "", "no build line"),
                 ("a member called nowhere", "member\">size", "member\">top",
                  "names the members push_front, top, and main.cpp calls push_front, size"),
                 ("a member left out", '<code class="member">size</code>', "",
                  "names the members push_front,"),
                 ("an exercise that is not there", "EXERCISE=two", "EXERCISE=three",
                  "'three', which course/exercises/ does not have"),
                 ("another hand-in", "ANSWER=two.cpp", "ANSWER=2.cpp",
                  "is not the one the statement of two shows"),
                 ("an exercise left out", "<code class=\"check\">" + two + "</code>", "",
                  "its list of check commands shows no exercise two"),
                 ("one shown twice", two, EXERCISES["one"], "shows one twice"),
                 ("out of order", EXERCISES["one"] + MIDDLE + two,
                  two + MIDDLE + EXERCISES["one"],
                  "in the order two, one, and their statements number them one, two"),
                 ("not a check", two, "cmake -P course/check.cmake", "is not a check command"),
                 ("another licence", "MIT</p>", "GPL-3.0</p>", "licence lines"),
                 ("no licence", 'id="licence"', "", "licence lines"),
                 ("a script", "</body>", "<script>x()</script></body>", "(<script>)"),
                 ("a style sheet", "<style>", '<link rel="stylesheet" href="a.css"><style>',
                  "(<link>, href='a.css')"),
                 ("a link", "<table>", '<a href="https://example.invalid/">x</a><table>',
                  "href='https://example.invalid/'"),
                 ("an image in the style", "html {", "body { background: url(a.png); }\nhtml {",
                  "(url()"),
                 ("small type", "code { font-size: 9pt; }", "code { font-size: 8.5pt; }",
                  "a type size of 8.5pt"),
                 ("type not in points", "html { font-size: 10pt; }",
                  "html { font-size: 0.8rem; }", "a type size of 0.8rem")]
        for what, old, new, said in table:
            with self.subTest(what):
                self.assertIn(old, PAGE)
                faults = handout.check_facts(PAGE.replace(old, new, 1), REPORT, BUILD, MAIN,
                                             EXERCISES)
                # The fault first; one that follows from it may come after.
                self.assertTrue(faults)
                self.assertIn(said, faults[0])

    def test_statements(self):
        with tempfile.TemporaryDirectory() as folder:
            # Numbered 2 and 1: their order is the statements', not the folders'.
            for name, text in [("a-one", "# Exercise 2 of 2: one\n\n```console\n$ %s\n"
                                "Passed\n```\n" % EXERCISES["one"]),
                               ("b-two", "# Exercise 1 of 2: two, whose statement shows no "
                                "check\n")]:
                os.mkdir(os.path.join(folder, name))
                with open(os.path.join(folder, name, "README.md"), "w") as f:
                    f.write(text)
            os.mkdir(os.path.join(folder, "not-an-exercise"))
            found = handout._exercise_commands(folder)
            self.assertEqual(list(found.items()), [("b-two", ""), ("a-one", EXERCISES["one"])])


TEACHERS = """# Notes

| Folder | Exercise | Hand in | Model answer |
|---|---|---|---|
| `exercises/one/` | 1. the first | `one.cpp` | `answer.cpp` |
| `exercises/two/` | 2. the second | `two.cpp` and a sentence | `answer.cpp` |

`exercises/one/` is named in prose too.
"""


TWO_ROW = "| `exercises/two/` | 2. the second | `two.cpp` and a sentence | `answer.cpp` |\n"


class Teachers(unittest.TestCase):
    def test_table(self):
        one = "| `exercises/one/` | 1. the first | `one.cpp` | `answer.cpp` |\n"
        #        what, the text replaced, by what, what is said ("": no fault)
        table = [("as it is", "", "", ""),
                 ("another hand-in", "`two.cpp` and", "`2.cpp` and",
                  "two handed in as 2.cpp, and the statement's check takes two.cpp"),
                 ("an exercise that is not there", "exercises/two/", "exercises/three/",
                  "names the exercise 'three'"),
                 ("a row left out", one, "", "its table shows no exercise one"),
                 ("a row twice", "| `exercises/two/`", one + "| `exercises/two/`",
                  "its table shows one twice"),
                 ("out of order", one + TWO_ROW, TWO_ROW + one, "the order two, one"),
                 ("a row without its file", "| `one.cpp` |", "| one.cpp |",
                  "has no `exercises/NAME/` and `FILE`")]
        for what, old, new, said in table:
            with self.subTest(what):
                page = TEACHERS.replace(old, new, 1) if old else TEACHERS
                faults = handout.check_teachers(page, EXERCISES)
                if not said:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(faults)
                    self.assertIn(said, faults[0])


class Print(unittest.TestCase):
    def chromium(self, folder: str, body: str) -> str:
        """A stand-in for Chromium that runs body with the PDF's path in `pdf`."""
        program = os.path.join(folder, "chromium")
        with open(program, "w") as f:
            f.write("#!%s\nimport sys\npdf = [a for a in sys.argv if a.startswith("
                    "'--print-to-pdf=')][0].split('=', 1)[1]\n%s\n" % (sys.executable, body))
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        return program

    def test_pages(self):
        one = test_pdfpages.pdf(test_pdfpages.pages_of(1))
        two = test_pdfpages.pdf(test_pdfpages.pages_of(2))
        letter = test_pdfpages.pdf(test_pdfpages.pages_of(1, test_pdfpages.LETTER_BOX))
        write = "open(pdf, 'wb').write(%r)"
        #        what, the stand-in's body, the faults said (None: it raises this)
        table = [("one A4 page", write % one, []),
                 ("two pages", write % two, ["it prints on 2 pages, not one"]),
                 ("letter", write % letter, ["its page 1 is 612 x 792 points, not A4"]),
                 ("no PDF", "print('no display'); sys.exit(1)",
                  "printed no PDF (status 1): no display"),
                 ("a PDF cut short", write % one[:40], "no startxref"),
                 ("a hang", "import time; time.sleep(60)", "did not print it within 1 s")]
        seconds = handout.PRINT_SECONDS
        self.addCleanup(setattr, handout, "PRINT_SECONDS", seconds)
        handout.PRINT_SECONDS = 1
        for what, body, said in table:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                program = self.chromium(folder, body)
                work = os.path.join(folder, "work")
                if isinstance(said, list):
                    faults = handout.page_faults(handout.print_pages("h.html", program, work))
                    self.assertEqual(len(faults), len(said), faults)
                    for fault, words in zip(faults, said):
                        self.assertIn(words, fault)
                else:
                    with self.assertRaises(handout.pdfpages.PdfError) as caught:
                        handout.print_pages("h.html", program, work)
                    self.assertIn(said, str(caught.exception))


if __name__ == "__main__":
    unittest.main()

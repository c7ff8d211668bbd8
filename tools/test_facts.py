# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""facts.py on main.cpp as it stands and changed: the facts where they can be
read for sure, and otherwise a reason that names the line."""
from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import facts  # noqa: E402

MAIN_CPP = os.path.join(HERE, "..", "main.cpp")
REPORT = os.path.join(HERE, "..", "tests", "expected", "report.txt")
with open(MAIN_CPP, encoding="utf-8") as f:
    SOURCE = f.read()
BASE = facts.read(MAIN_CPP)
LINES = SOURCE.split("\n")
PUSH_LINES = [n for n, line in enumerate(LINES, 1) if re.match(r"\s*stack\.push_front\(", line)]
POP_LINES = [n for n, line in enumerate(LINES, 1) if re.match(r"\s*stack\.pop_front\(", line)]


def after_line(number: int, text: str) -> str:
    """main.cpp with text inserted as lines after line number."""
    return "\n".join(LINES[:number] + text.split("\n") + LINES[number:])


def replace_line(number: int, text: str) -> str:
    return "\n".join(LINES[:number - 1] + text.split("\n") + LINES[number:])


LAST_PUSH = PUSH_LINES[-1]
LAST_POP = POP_LINES[-1]
# The states with one more push of text after the last of main.cpp's pushes.
PUSHED = len(BASE.pushes)


def with_push(text: str) -> list:
    """The states with a push of text after main.cpp's last push, before its pops."""
    state = [text] + BASE.states[PUSHED]
    states = BASE.states[:PUSHED + 1] + [state]
    for _ in range(BASE.pops):
        state = state[1:]
        states.append(state)
    return states


class ReadTest(unittest.TestCase):
    def test_main_cpp_as_it_stands(self):
        self.assertEqual(BASE.unreadable, "")
        self.assertTrue(BASE.pushes and BASE.pops, BASE)
        # One state before anything, then one after each push and each pop.
        self.assertEqual(len(BASE.states), 1 + len(BASE.pushes) + BASE.pops)
        self.assertEqual(BASE.states[0], [])
        self.assertEqual(BASE.states[PUSHED], list(reversed(BASE.pushes)))

    def test_changed_programs(self):
        e = "E"
        # name | main.cpp changed | pushes | pops | states | reason (a regular expression)
        # None: as main.cpp has it, or, with a reason, not checked.
        same = (None, None, None, "")
        cases = [
            ("a fifth push", after_line(LAST_PUSH, '    stack.push_front(std::string("E"));'),
             BASE.pushes + [e], None, with_push(e), ""),
            ("a pop named in a comment",
             replace_line(LAST_POP, LINES[LAST_POP - 1] + " // pop_front() again? No."))
            + same,
            ("a push in a string literal",
             after_line(LAST_PUSH, '    std::cout << "stack.push_front(\\"X\\");\\n";')) + same,
            ("a push in a raw string literal",
             after_line(LAST_PUSH, '    std::cout << R"x(stack.push_front("X"); )" )x";')) + same,
            ("a push and a pop in a /* */ comment",
             after_line(LAST_PUSH, '    /* stack.push_front(std::string("X"));\n'
                                   '       stack.pop_front(); */')) + same,
            ("emplace_front", re.sub(r'push_front\(std::string\(("[^"]*")\)\)',
                                     r"emplace_front(\1)", SOURCE)) + same,
            ("std::stack's push and pop",
             SOURCE.replace("std::list<std::string> stack;", "std::stack<std::string> stack;")
             .replace("push_front", "push").replace("pop_front", "pop")
             .replace("stack.front()", "stack.top()")) + same,
            ("a text that is not ASCII", after_line(LAST_PUSH, '    stack.push_front("Dé");'),
             BASE.pushes + ["Dé"], None, with_push("Dé"), ""),
            ("two pushes on one line",
             replace_line(LAST_PUSH, LINES[LAST_PUSH - 1] + ' stack.push_front("E");'),
             None, None, None, r"line %d changes the stack 2 times" % LAST_PUSH),
            ("a push in a loop",
             after_line(LAST_PUSH, '    for (int i = 0; i < 2; ++i) {\n'
                                   '        stack.push_front("E");\n    }'),
             None, None, None, r"line %d changes the stack in a loop" % (LAST_PUSH + 2)),
            ("a pop in a loop without braces",
             after_line(LAST_POP, '    while (stack.size() > 1)\n        stack.pop_front();'),
             None, None, None, r"line %d changes the stack in a loop" % (LAST_POP + 2)),
            ("a pop under a condition",
             after_line(LAST_POP, '    if (!stack.empty()) stack.pop_front();'),
             None, None, None, r"line %d changes the stack under a condition"
             % (LAST_POP + 1)),
            ("a pop in a lambda",
             after_line(LAST_POP, '    auto pop = [&]() { stack.pop_front(); };\n    pop();'),
             None, None, None, r"line %d changes the stack in a lambda" % (LAST_POP + 1)),
            ("a named string",
             after_line(LAST_PUSH, '    std::string named = "E";\n'
                                   '    stack.push_front(std::move(named));'),
             BASE.pushes + [e], None, with_push(e),
             r"line %d pushes no text literal of its own" % (LAST_PUSH + 2)),
            ("a clear", after_line(LAST_POP, "    stack.clear();"),
             None, None, None, r"line %d changes the stack by stack\.clear\(\)"
             % (LAST_POP + 1)),
            ("a push at the back", after_line(LAST_POP, '    stack.push_back("E");'),
             None, None, None, r"at both its front and its back"),
            ("no push at all", "\n".join(l for l in LINES if "stack.push_front(" not in l),
             [], None, None, r"^main\.cpp has no push onto main's `stack`"),
        ]
        for name, text, pushes, pops, states, reason in cases:
            with self.subTest(name):
                self.assertNotEqual(text, SOURCE, "the change does not apply to main.cpp")
                got = facts.read(text)
                # What a reason is given for is only checked where the case says it.
                if pushes is not None or not reason:
                    self.assertEqual(got.pushes, BASE.pushes if pushes is None else pushes)
                if pops is not None or not reason:
                    self.assertEqual(got.pops, BASE.pops if pops is None else pops)
                if states is not None or not reason:
                    self.assertEqual(got.states, BASE.states if states is None else states)
                if reason:
                    self.assertRegex(got.unreadable, reason)
                else:
                    self.assertEqual(got.unreadable, "")

    def test_a_move_leaves_an_empty_string(self):
        text = after_line(LAST_PUSH, "    std::string taken = std::move(stack.front());")
        got = facts.read(text)
        self.assertEqual(got.unreadable, "")
        self.assertEqual(got.states[PUSHED + 1], [""] + BASE.states[PUSHED][1:])

    def test_a_file_is_read_as_utf8(self):
        # Whatever the locale's encoding: a push of "Dé" read from the file.
        text = after_line(LAST_PUSH, '    stack.push_front("Dé");')
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "main.cpp")
            with open(path, "wb") as f:
                f.write(text.encode("utf-8"))
            got = facts.read(path)
            self.assertEqual((got.pushes[-1], got.unreadable), ("Dé", ""))
            with open(path, "wb") as f:
                f.write(text.encode("latin-1"))
            got = facts.read(path)
            self.assertRegex(got.unreadable, r"main\.cpp line %d is not UTF-8" % (LAST_PUSH + 1))

    def test_line_of(self):
        line = LINES[LAST_PUSH - 1].strip()
        self.assertEqual(BASE.line_of(line), LAST_PUSH)
        for text, message in (("no such text anywhere", "no line of main.cpp holds"),
                              ("stack.push_front(", r"\d+ lines of main.cpp hold")):
            with self.subTest(text):
                with self.assertRaisesRegex(LookupError, message):
                    BASE.line_of(text)

    def test_steps_and_references(self):
        # Each state after the first is one step, named by its line and member; a
        # reference bound to the top is found by its tokens, not in a comment or text.
        self.assertEqual([line for line, _, _ in BASE.steps], PUSH_LINES + POP_LINES)
        self.assertEqual({(kind, member) for _, kind, member in BASE.steps},
                         {("push", "push_front"), ("pop", "pop_front")})
        self.assertEqual(BASE.references, [])
        cases = [
            ("std::string& top = stack.front();", [("top", LAST_PUSH + 1)]),
            ("const auto &t=stack.front();", [("t", LAST_PUSH + 1)]),
            ("// std::string& top = stack.front();", []),
            ('std::cout << "std::string& top = stack.front();";', []),
            ("std::string top = stack.front();", []),
        ]
        for text, references in cases:
            with self.subTest(text):
                got = facts.read(after_line(LAST_PUSH, "    " + text))
                self.assertEqual(got.references, references)


class WordsTest(unittest.TestCase):
    PROGRAM = ("int main()\n{\n    std::list<std::string> stack;\n"
               + "".join('    stack.push_front("%s");\n' % t for t in ("X", "Y", "Z"))
               + "    stack.pop_front();\n}\n")

    def test_words(self):
        report = b"one \n-two\n.three\\\n"
        got = facts.words(facts.read(self.PROGRAM), report)
        self.assertEqual(got, {
            "STACK_DEMO_PUSHES": "X, Y and Z",
            "STACK_DEMO_PUSHES_CODE": "`X`, `Y` and `Z`",
            "STACK_DEMO_PUSH_COUNT": "three",
            "STACK_DEMO_POPS": "one",
            "STACK_DEMO_POPS_TIMES": "once",
            "STACK_DEMO_PUSH_NUMBER": "3",
            "STACK_DEMO_POP_NUMBER": "1",
            "STACK_DEMO_STATES": "`[]`, `[X]`, `[Y X]`, `[Z Y X]`, `[Y X]`",
            "STACK_DEMO_REPORT_LINES": "three",
            "STACK_DEMO_REPORT_SIZE": "18",
            "STACK_DEMO_REPORT_SIZE_CRLF": "21",
            # roff: a blank at a line's end kept, hyphens and backslashes escaped, a
            # control character at a line's start protected.
            "STACK_DEMO_REPORT": "one\\ \n\\-two\n\\&.three\\e",
            "STACK_DEMO_FACTS_UNREADABLE": "",
        })

    def test_numbers(self):
        # count | in words | pops so many times
        for count, word, times in ((1, "one", "once"), (2, "two", "twice"),
                                   (3, "three", "three times"), (10, "ten", "ten times"),
                                   (11, "11", "11 times")):
            with self.subTest(count):
                program = ("int main()\n{\n" + '    stack.push_front("X");\n' * count
                           + "    stack.pop_front();\n" * count + "}\n")
                got = facts.words(facts.read(program), b"")
                self.assertEqual((got["STACK_DEMO_PUSH_COUNT"], got["STACK_DEMO_POPS_TIMES"]),
                                 (word, times))

    def test_unreadable_says_unknown(self):
        got = facts.words(facts.read(self.PROGRAM.replace('"Y");', '"Y"); stack.pop_front();')),
                          b"x\n")
        self.assertRegex(got["STACK_DEMO_FACTS_UNREADABLE"], "line 5 changes the stack 2 times")
        for name in ("STACK_DEMO_PUSHES", "STACK_DEMO_PUSH_COUNT", "STACK_DEMO_POPS",
                     "STACK_DEMO_POPS_TIMES"):
            self.assertIn("(unknown)", got[name], name)


class CommandLineTest(unittest.TestCase):
    def run_facts(self, *args):
        return subprocess.run([sys.executable, "-B", os.path.join(HERE, "facts.py")] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def test_fill(self):
        with tempfile.TemporaryDirectory() as work:
            template = os.path.join(work, "page.in")
            output = os.path.join(work, "page")
            with open(template, "wb") as f:
                f.write("@STACK_DEMO_PUSH_COUNT@ pushes of @WHO@ (é)\n".encode("utf-8"))
            done = self.run_facts("fill", MAIN_CPP, REPORT, template, output, "WHO=me")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(REPORT, "rb") as f:
                words = facts.words(BASE, f.read())
            with open(output, "rb") as f:
                self.assertEqual(f.read(), ("%s pushes of me (é)\n" % words[
                    "STACK_DEMO_PUSH_COUNT"]).encode("utf-8"))
            # A name without a value: said, and no page.
            os.remove(output)
            done = self.run_facts("fill", MAIN_CPP, REPORT, template, output)
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"no value for @WHO@", done.stderr)
            self.assertNotIn(b"Traceback", done.stderr)
            self.assertEqual(os.listdir(work), ["page.in"])

    def test_json_and_errors(self):
        done = self.run_facts("json", MAIN_CPP, REPORT)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b'"STACK_DEMO_PUSHES"', done.stdout)
        done = self.run_facts("json", os.path.join(HERE, "no-such.cpp"), REPORT)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"no-such.cpp", done.stderr)
        self.assertNotIn(b"Traceback", done.stderr)
        self.assertEqual(self.run_facts("nonsense").returncode, 2)


if __name__ == "__main__":
    unittest.main()

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""A case's guards checked, for docs.py (tools/docpages.py says how they are
written): the line a line guard names, written from main.cpp, and the values
that output guards carry, checked against the outputs or written into the
prose."""
from __future__ import annotations

import re
from typing import Dict, List, Optional, Tuple

from docpages import Case
from docrun import Failure


def _facts(main_cpp: str):
    try:
        import facts
    except ImportError as error:
        raise Failure("tools/facts.py, which reads main.cpp, cannot be loaded: %s"
                      % error) from None
    try:
        return facts.read(main_cpp)
    except Exception as error:  # its reason, said as it says it
        raise Failure("main.cpp's facts cannot be read: %s" % error) from None


# ---- Guards ----
OUTPUT_GUARD = re.compile(r'^<!-- guard: output line "(.*)", from "(.*)" -->$')
REPORT_GUARD = re.compile(r'^<!-- guard: output is the report, from "(.*)" -->$')
LINE_GUARD = re.compile(
    r'^<!-- guard: line \{\} is the first line of main\.cpp that holds "(.*)" -->$')
OLD_LINE_GUARD = re.compile(r'^<!-- guard: line [0-9]+ is the first line of main\.cpp that holds')
NAMED_LINE = re.compile(r"\b(line|break) ([0-9]+)\b")
# "line" at the end of a prose line and its number at the start of the next.
WRAPPED_WORD = re.compile(r"\b(line|break)[ \t]*$")
WRAPPED_NUMBER = re.compile(r"^([ \t]*)([0-9]+)\b")
EXPRESSION = re.compile(r"\$\(\(([^)]*)\)\)")
# A value that a guard's {} stands for: a word, or a number with its decimals.
VALUE = r"([A-Za-z0-9_+-]+(?:\.[0-9]+)?)"


def _count(value) -> int:
    return value if isinstance(value, int) else len(value)


def _expand(text: str, facts_of) -> str:
    """$((EXPRESSION)) replaced by its number, with main.cpp's pushes and pops."""
    def number(match: "re.Match[str]") -> str:
        expression = match.group(1)
        if not re.fullmatch(r"[0-9+\-*/() \tpushesop]*", expression):
            raise Failure("$((%s)) is no expression of numbers, pushes and pops" % expression)
        facts = facts_of()
        if getattr(facts, "unreadable", ""):
            raise Failure("$((%s)) needs main.cpp's pushes and pops, which cannot be read: %s"
                          % (expression, facts.unreadable))
        values = {"pushes": _count(facts.pushes), "pops": _count(facts.pops)}
        try:
            return str(eval(expression.replace("/", "//"), {"__builtins__": {}}, values))
        except Exception:
            raise Failure("$((%s)) cannot be worked out" % expression) from None
    return EXPRESSION.sub(number, text)


class CaseRun:
    """One case as it runs: its steps' texts (line numbers written as main.cpp
    has them), the page lines it rewrites, and its failures."""

    def __init__(self, case: Case, main_cpp: str, update: bool):
        self.case = case
        self.main_cpp = main_cpp
        self.update = update
        self.failures: List[str] = []
        self.mendable = True
        self.lines: Dict[int, str] = {}       # page line -> its new text
        self.texts = [step.text for step in case.steps]
        self._facts = None
        self.base: Optional[str] = None  # main.cpp as last committed, for update-docs

    def facts(self):
        if self._facts is None:
            self._facts = _facts(self.main_cpp)
        return self._facts

    def line(self, number: int) -> str:
        return self.lines.get(number, self.case.page.lines[number - 1])

    def fail(self, text: str, mendable: bool = False) -> None:
        self.failures.append(text)
        if not mendable:
            self.mendable = False

    def _line_of(self, text: str) -> int:
        """The first line of main.cpp that holds TEXT, as tools/facts.py read it. For
        update-docs, TEXT must be held by as many lines as in the main.cpp last
        committed, or which of them the part means cannot be told."""
        facts = self.facts()
        try:
            return facts.line_of(text)
        except LookupError:
            pass
        found = [n for n, line in enumerate(facts.source.split("\n"), 1) if text in line]
        if not found:
            raise Failure("main.cpp has no line that holds \"%s\"" % text)
        if self.update and self.base is not None:
            before = sum(text in line for line in self.base.split("\n"))
            if before != len(found):
                raise Failure("%d lines of main.cpp hold \"%s\" now, and %d did: which one the "
                              "part means cannot be told, so its line numbers are not written"
                              % (len(found), text, before))
        return found[0]

    # The line that a line guard names.
    def _named(self) -> List[Tuple[str, int, str, int, "re.Pattern[str]", str]]:
        """Each "line N" and "break N" of the part's prose and commands: (where it
        is said, the page line of its number, what it says, N, the pattern that
        finds it on that line, and the pattern's replacement, %d the new N)."""
        case = self.case
        prose_lines = [number for number, _ in case.prose]
        page_lines = list(prose_lines)
        for step in case.steps:
            if step.kind == "command" and step.line:
                page_lines.append(step.line)
            elif step.kind == "sh":
                page_lines += range(step.line, step.line + step.text.count("\n"))
        named = []
        for number in page_lines:
            for m in NAMED_LINE.finditer(case.page.lines[number - 1]):
                named.append(("line %d says" % number, number, m.group(0), int(m.group(2)),
                              NAMED_LINE, r"\g<1> %d"))
        # One that the prose wraps between its word and its number.
        for number in prose_lines:
            word = WRAPPED_WORD.search(case.page.lines[number - 1])
            value = WRAPPED_NUMBER.match(case.page.lines[number]) \
                if number + 1 in prose_lines else None
            if word and value:
                named.append(("lines %d and %d say" % (number, number + 1), number + 1,
                              "%s %s" % (word.group(1), value.group(2)), int(value.group(2)),
                              WRAPPED_NUMBER, r"\g<1>%d"))
        return named

    def line_numbers(self) -> None:
        case = self.case
        named = self._named()
        guards = [g for g in case.guards if LINE_GUARD.match(g.text)]
        for guard in case.guards:
            if OLD_LINE_GUARD.match(guard.text):
                self.fail("\n  %s\n  holds the line's number itself: write line {} (the number "
                          "comes from main.cpp)" % guard.text)
        if not guards:
            for _, number, said, _, _, _ in named:
                self.fail("\n  line %d names \"%s\" of main.cpp without a guard on that line"
                          % (number, said))
            return
        if len(guards) > 1:
            self.fail("\n  it has %d line guards, and a part names one line of main.cpp at most"
                      % len(guards))
            return
        text = LINE_GUARD.match(guards[0].text).group(1)
        try:
            now = self._line_of(text)
        except Failure as error:
            self.fail("\n  %s\n  %s" % (guards[0].text, error))
            return
        for where, number, said, value, pattern, replacement in named:
            if value == now:
                continue
            if not self.update:
                self.fail("\n  %s \"%s\", and the first line of main.cpp that holds \"%s\" "
                          "is line %d now" % (where, said, text, now), True)
                continue
            self.lines[number] = pattern.sub(replacement % now, self.line(number))
        if self.update and self.lines:
            # The commands run as they will be written.
            for index, step in enumerate(case.steps):
                if step.kind in ("command", "sh"):
                    self.texts[index] = NAMED_LINE.sub(
                        lambda m: "%s %d" % (m.group(1), now), step.text)

    # The guards on the outputs, once every command ran.
    def output_guards(self, outputs: List[bytes], report: bytes, ran_clean: bool) -> None:
        case = self.case
        prose = [(n, self.line(n)) for n, _ in case.prose]
        joined = " ".join(t for _, t in prose)
        joined = re.sub(r"[ \t]+", " ", joined)
        shown = set()
        for output in outputs:
            shown.update(output.decode("utf-8", "surrogateescape").split("\n"))
        on_output = False
        for guard in case.guards:
            report_guard = REPORT_GUARD.match(guard.text)
            output_guard = OUTPUT_GUARD.match(guard.text)
            if report_guard:
                on_output = True
                phrase = report_guard.group(1)
                if not find_in_prose(prose, phrase_pattern(phrase)):
                    self.fail("\n  %s\n  its prose does not say \"%s\" (any more): put the two "
                              "back in agreement" % (guard.text, phrase))
                elif ran_clean and report not in outputs:
                    self.fail("\n  no command's output is the report, which its prose says "
                              "(\"%s\")" % phrase)
                continue
            if not output_guard:
                if not LINE_GUARD.match(guard.text) and not OLD_LINE_GUARD.match(guard.text):
                    self.fail("\n  %s\n  is no guard that tools/docpages.py describes"
                              % guard.text)
                continue
            on_output = True
            try:
                self._output_guard(guard.text, output_guard.group(1), output_guard.group(2),
                                   prose, shown, ran_clean)
            except Failure as error:
                self.fail("\n  %s\n  %s" % (guard.text, error))
        if not on_output and case.name != "build":
            self.fail("\n  no guard on its output: say in its prose what its output must show, "
                      "and add a guard for it (tools/docpages.py says how)")

    def _output_guard(self, guard: str, text: str, phrase: str, prose, shown, ran_clean) -> None:
        literal = EXPRESSION.sub("", text)
        twice = set(re.findall(r"[0-9]+", literal)) & set(re.findall(r"[0-9]+", phrase))
        if twice:
            raise Failure("states %s in its output line and in its phrase: write {} (or {=}) in "
                          "both, and the value comes from the output" % " and ".join(sorted(twice)))
        kept = "{=}" in text or "{=}" in phrase
        text, phrase = text.replace("{=}", "{}"), phrase.replace("{=}", "{}")
        holes = (text.count("{}"), phrase.count("{}"))
        if holes not in ((0, 0), (1, 1)):
            raise Failure("has %d {} in its output line and %d in its phrase, and takes one in "
                          "each or none" % holes)
        text = _expand(text, self.facts)
        places = find_in_prose(prose, phrase_pattern(phrase))
        if not places:
            raise Failure("its prose does not say \"%s\" (any more): put the two back in "
                          "agreement" % phrase)
        broken = ("the change to main.cpp broke what the part shows; mend main.cpp, the part's "
                  "diff or its prose and guard")
        if holes == (0, 0):
            if ran_clean and text not in shown:
                raise Failure("its output no longer shows the line \"%s\", which its prose "
                              "states (\"%s\", line %d): %s" % (text, phrase, places[0][0],
                                                                broken))
            return
        said = {self.line(n)[start:end] for n, start, end in places}
        if len(said) > 1:
            raise Failure("its prose says \"%s\" with %s, more than one value"
                          % (phrase, " and ".join(sorted(said))))
        value = next(iter(said))
        if not ran_clean or text.replace("{}", value) in shown:
            return
        before, _, after = text.partition("{}")
        pattern = re.compile(re.escape(before) + VALUE + re.escape(after))
        values = sorted({m.group(1) for m in map(pattern.fullmatch, shown) if m})
        where = ", ".join("line %d" % n for n, _, _ in places)
        if not values:
            raise Failure("its output shows no line \"%s\", which its prose states (\"%s\", "
                          "%s): %s" % (text, phrase.replace("{}", value), where, broken))
        if len(values) > 1:
            raise Failure("its prose says %s (%s), and its output shows %s in lines \"%s\": "
                          "which one it means cannot be told" % (value, where, " and ".join(values),
                                                                 text))
        if kept:
            raise Failure("its prose says %s (%s), and its output %s: the value is what the part "
                          "means ({=}), so it is not rewritten; %s" % (value, where, values[0],
                                                                       broken))
        if not self.update:
            self.failures.append("\n  %s\n  its prose says %s (%s), and its output %s"
                                 % (guard, value, where, values[0]))
            return
        for number, start, end in sorted(places, key=lambda p: -p[1]):
            line = self.line(number)
            self.lines[number] = line[:start] + values[0] + line[end:]


# ---- Prose, with its lines joined ----
def find_in_prose(prose: List[Tuple[int, str]], pattern: str) -> List[Tuple[int, int, int]]:
    """Where the regular expression's group (the value) is in the prose, its
    lines joined by one blank and each run of blanks one blank: a list of (line,
    start column, end column) on the page, one per match; for a pattern without
    a group, (the line it starts on, -1, -1)."""
    joined = ""
    where: List[Tuple[int, int]] = []  # for each character of joined: (line, column)
    for number, text in prose:
        if joined:
            joined += " "
            where.append((number, -1))
        previous_blank = False
        for column, character in enumerate(text):
            blank = character in " \t"
            if blank and previous_blank:
                continue
            joined += " " if blank else character
            where.append((number, column))
            previous_blank = blank
    found = []
    for match in re.finditer(pattern, joined):
        if not match.re.groups:
            found.append((where[match.start()][0], -1, -1) if joined else (0, -1, -1))
            continue
        start, end = match.span(1)
        if start == end or where[start][0] != where[end - 1][0]:
            continue
        line, column = where[start]
        found.append((line, column, where[end - 1][1] + 1))
    return found


def phrase_pattern(phrase: str) -> str:
    """A guard's PHRASE as a regular expression over joined prose: {} the value
    (a whole word), each run of blanks any blank."""
    pieces = [re.sub(r"\\?[ \t\n]+", r"\\s+", re.escape(p))
              for p in phrase.replace("{=}", "{}").split("{}")]
    return ("(?<![A-Za-z0-9_.+-])" + VALUE + "(?![A-Za-z0-9_+-])").join(pieces)

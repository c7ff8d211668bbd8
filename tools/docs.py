# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""Runs what the learners' pages show, checks it, and brings it up to date.

    docs.py list PAGE
        each case of the page and its test's name, "NAME CASE" a line
    docs.py check PAGE CASE --main main.cpp --program build/stack-demo
                  --report report.txt --work DIR [--build-dir DIR]
        one test: the case's steps, run as a reader runs them, must give what
        the page shows, and its guards must hold
    docs.py update PAGE... --main main.cpp --program build/stack-demo
                   --report report.txt --work DIR [--jobs N]
        the update-docs target: every case at once, and each page rewritten
        with what it could mend; the rest named, each with its reason
    docs.py commands PAGE install|build|test
        README's install line, build commands or test command, one a line
    docs.py changed-mains --readme README.md --main main.cpp --out DIR
                          [--changes lesson/changes.txt]
        DIR/NAME/main.cpp for each change page and DIR/pages.json
    docs.py check-changes --readme README.md --main main.cpp --cxx g++ --work DIR
        the page.changes test
    docs.py writes OUTPUT.md --main main.cpp
        the lesson.writes test

How a case runs (docpages.py says what the cases are): on a copy of main.cpp,
in a folder where ./build/stack-demo is the built program. Each command runs
in bash in that folder, from an empty environment but PATH and HOME, with no
standard input (what a reader's fresh terminal gives, whatever the suite runs
under), three times: LANG unset, LANG=C and LANG=C.UTF-8, and must print
the same each time, exactly what the page shows, and succeed. Each step must
succeed without a word; each diff must apply exactly (tools/diffs.py). A case
whose tools are missing or cannot work here prints "skipped: REASON".

update-docs, for each case: a diff that no longer applies is rebased (from
the newest of main.cpp's last 20 committed versions on which all of the
part's diffs apply exactly) onto main.cpp; the line number that a line guard
names is written from main.cpp; the commands run, and their outputs are
taken; the values that value guards carry are written into the prose from
the new outputs. A part that cannot be mended (a diff that cannot be merged,
a step or a command that fails, locales that disagree, a guard whose meaning
no longer holds, a missing tool) is set aside with its reason, and every
other part is written.
"""
from __future__ import annotations

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional, Sequence, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docpages  # noqa: E402
from docpages import Case, Page, PageError  # noqa: E402

# Each command's bound: the slowest (valgrind, gdb) take a few seconds.
STEP_SECONDS = 60
# A transcript shows a screenful or two; more is a runaway.
OUTPUT_LIMIT = 1 << 20
# update-docs as a whole: the cases take seconds each, a few at a time.
UPDATE_SECONDS = 900
LOCALES = (None, "C", "C.UTF-8")
TOOLS = {
    "strace": ["-o", "/dev/null", "true"],
    "valgrind": ["-q", "true"],
    "script": ["-qc", "true", "/dev/null"],
    "gdb": ["-q", "-batch", "-ex", "run", "true"],
    "patch": ["--version"],
}


class Failure(Exception):
    """What a case cannot do, said in words."""


class Skip(Exception):
    """A tool that a case needs is missing or cannot work here."""


def _diffs_module():
    try:
        import diffs
    except ImportError as error:
        raise Failure("tools/diffs.py, which applies the pages' diffs, cannot be loaded: %s"
                      % error) from None
    return diffs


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


# ---- Bytes made readable ----
def _shown(data: bytes) -> Tuple[str, int]:
    text, width = "", 0
    for byte in data:
        piece = {0x20: "\u00b7", 0x5C: "\\\\", 0x0A: "\\n", 0x0D: "\\r", 0x09: "\\t",
                 0x00: "\\0"}.get(byte)
        if piece is None:
            piece = chr(byte) if 32 < byte < 127 else "\\x%02x" % byte
        text += piece
        width += len(piece)
    return text, width


def difference(expected: bytes, actual: bytes) -> str:
    """"" where the two are the same, else their first difference for a person:
    the sizes, the offset, line and column, and the line in each with blanks, CR
    and control bytes made visible."""
    if expected == actual:
        return ""
    offset = 0
    while offset < min(len(expected), len(actual)) and expected[offset] == actual[offset]:
        offset += 1
    line_start = expected.rfind(b"\n", 0, offset) + 1
    line = expected.count(b"\n", 0, offset) + 1

    def show(label: str, data: bytes) -> Tuple[str, int]:
        end = data.find(b"\n", line_start)
        stop = len(data) if end == -1 else end + 1
        start, before, after = line_start, "", ""
        if offset - 40 > start:
            start, before = offset - 40, "..."
        if offset + 40 < stop:
            stop, after = offset + 40, "..."
        elif stop == len(data):
            after = " <end>"
        head, head_width = _shown(data[start:offset])
        tail, _ = _shown(data[offset:stop])
        prefix = "  %s%s\"" % (label, before)
        return "%s%s%s\"%s\n" % (prefix, head, tail, after), len(prefix) + head_width

    want, caret = show("expected: ", expected)
    got, _ = show("actual:   ", actual)
    return ("  expected %d bytes, got %d\n  first difference: byte offset %d, line %d, "
            "column %d\n%s%s%s^\n  (\u00b7 is a space; \\n \\r \\t \\0 \\\\ and \\xNN are bytes "
            "as in C)\n" % (len(expected), len(actual), offset, line, offset - line_start + 1,
                            want, got, " " * caret))


def indented(text: str, prefix: str = "    ") -> str:
    return "".join(prefix + line + "\n" for line in text.rstrip("\n").split("\n"))


# ---- Processes, bounded ----
# The process group of the command running now, in update-docs' workers: a
# Ctrl-C ends it with the worker, without a word (each command runs in a
# session of its own, so the terminal's Ctrl-C does not reach it).
_running: Optional[int] = None


def _stop_worker(signum, frame) -> None:
    if _running is not None:
        try:
            os.killpg(_running, signal.SIGKILL)
        except OSError:
            pass
    os._exit(130)


def _worker() -> None:
    signal.signal(signal.SIGINT, _stop_worker)


def run(argv: Sequence[str], cwd: str, env: Dict[str, str],
        seconds: float = STEP_SECONDS) -> Tuple[Optional[int], bytes]:
    """The status (None on a timeout, -1 for too much output) and the output,
    standard error joined, its first OUTPUT_LIMIT + 1 bytes at most. The
    output goes to a file, as a reader's would to a terminal: a command that
    limits its own file size (ulimit -f) limits its shell's messages too, as a
    pipe would not."""
    with tempfile.TemporaryFile() as output:
        try:
            process = subprocess.Popen(list(argv), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        except OSError as error:
            return 127, ("%s: %s\n" % (argv[0], error.strerror)).encode()
        global _running
        _running = process.pid
        status: Optional[int] = None
        deadline = time.monotonic() + seconds
        pause = 0.005
        try:
            # Until it ends, its time is up, or it has printed more than a
            # transcript can show.
            while status is None and time.monotonic() < deadline \
                    and os.fstat(output.fileno()).st_size <= OUTPUT_LIMIT:
                try:
                    status = process.wait(timeout=min(pause, max(0, deadline - time.monotonic())))
                except subprocess.TimeoutExpired:
                    pause = min(pause * 2, 0.1)
            if status is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                if os.fstat(output.fileno()).st_size > OUTPUT_LIMIT:
                    status = -1
        except BaseException:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise
        finally:
            _running = None
        output.seek(0)
        return status, output.read(OUTPUT_LIMIT + 1)


# ---- The tools a case needs ----
def _needs(case: Case) -> None:
    commands = "\n".join(step.text for step in case.steps if step.kind != "diff")
    path = os.environ.get("PATH", "")
    for tool, probe in TOOLS.items():
        if not re.search(r"(^|[ \n'|;(])%s " % re.escape(tool), commands):
            continue
        found = shutil.which(tool, path=path)
        if not found:
            raise Skip("%s is not installed" % tool)
        status, said = run([found] + probe, "/", dict(os.environ), 30)
        if status != 0:
            raise Skip("%s cannot run here: %s" % (tool, said.decode(errors="replace").strip()))
    if "-fsanitize=address" in commands:
        why = _probe("g++", ["-fsanitize=address"], "int main() { return 0; }\n")
        if why:
            raise Skip("AddressSanitizer cannot build or run a program here: " + why)
    match = re.search(r"(^|[ \n;&|(])(clang\+\+[-0-9]*) [^\n]*-stdlib=libc\+\+", commands)
    if match:
        compiler = match.group(2)
        source = "#include <list>\n#ifndef _LIBCPP_VERSION\n#error not libc++\n#endif\n"
        wanted = "libc++"
        if "_LIBCPP_HARDENING_MODE" in commands:
            source += ("#if _LIBCPP_VERSION < 180000\n#error libc++ before 18 has no hardening "
                       "mode\n#endif\n")
            wanted = "libc++ 18 or later"
        if not shutil.which(compiler, path=path):
            raise Skip("%s is not installed" % compiler)
        why = _probe(compiler, ["-std=c++17", "-stdlib=libc++"],
                     source + "int main() { return 0; }\n")
        if why:
            raise Skip("%s with %s cannot build or run a program here: %s"
                       % (compiler, wanted, why))


def _probe(compiler: str, flags: List[str], source: str) -> str:
    """"" where the compiler builds the source and the program runs, else why not."""
    found = shutil.which(compiler)
    if not found:
        return "%s is not installed" % compiler
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "probe.cpp"), "w") as f:
            f.write(source)
        status, said = run([found] + flags + ["probe.cpp", "-o", "probe"], folder,
                           dict(os.environ), 60)
        if status == 0:
            status, said = run(["./probe"], folder, {}, 30)
    return "" if status == 0 else "%s (status %s)" % (said.decode(errors="replace").strip(), status)


# ---- Guards ----
OUTPUT_GUARD = re.compile(r'^<!-- guard: output line "(.*)", from "(.*)" -->$')
REPORT_GUARD = re.compile(r'^<!-- guard: output is the report, from "(.*)" -->$')
LINE_GUARD = re.compile(
    r'^<!-- guard: line \{\} is the first line of main\.cpp that holds "(.*)" -->$')
OLD_LINE_GUARD = re.compile(r'^<!-- guard: line [0-9]+ is the first line of main\.cpp that holds')
NAMED_LINE = re.compile(r"\b(line|break) ([0-9]+)\b")
EXPRESSION = re.compile(r"\$\(\(([^)]*)\)\)")
VALUE = docpages.VALUE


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
    def line_numbers(self) -> None:
        case = self.case
        named: List[Tuple[int, "re.Match[str]"]] = []
        page_lines = [number for number, _ in case.prose]
        for step in case.steps:
            if step.kind == "command" and step.line:
                page_lines.append(step.line)
            elif step.kind == "sh":
                page_lines += range(step.line, step.line + step.text.count("\n"))
        for number in page_lines:
            named += [(number, m) for m in NAMED_LINE.finditer(case.page.lines[number - 1])]
        guards = [g for g in case.guards if LINE_GUARD.match(g.text)]
        for guard in case.guards:
            if OLD_LINE_GUARD.match(guard.text):
                self.fail("\n  %s\n  holds the line's number itself: write line {} (the number "
                          "comes from main.cpp)" % guard.text)
        if not guards:
            for number, match in named:
                self.fail("\n  line %d names \"%s\" of main.cpp without a guard on that line"
                          % (number, match.group(0)))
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
        for number, match in named:
            if int(match.group(2)) == now:
                continue
            if not self.update:
                self.fail("\n  line %d says \"%s\", and the first line of main.cpp that holds "
                          "\"%s\" is line %d now" % (number, match.group(0), text, now), True)
                continue
            self.lines[number] = NAMED_LINE.sub(
                lambda m: "%s %d" % (m.group(1), now), self.line(number))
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
                if not docpages.find_in_prose(prose, docpages.phrase_pattern(phrase)):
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
        places = docpages.find_in_prose(prose, docpages.phrase_pattern(phrase))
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


# ---- One case, run ----
def _environment(home: str, locale: Optional[str]) -> Dict[str, str]:
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home}
    if locale:
        env["LANG"] = locale
    return env


def _apply_all(texts: List[str], start: str) -> Tuple[Optional[int], str, str]:
    """Each diff on top of the one before: (None, result, "") or (index, text, why)."""
    diffs = _diffs_module()
    text = start
    for index, diff in enumerate(texts):
        try:
            text = diffs.apply(diff, text)
        except diffs.DoesNotApply as error:
            return index, text, str(error)
    return None, text, ""


def run_case(page_path: str, case_name: str, main_cpp: str, program: str, report: str,
             work: str, update: bool = False, bases: Sequence[str] = ()) -> dict:
    """The case's result: "status" ok, failed or skipped, "why", and for update
    the page lines it rewrites ("outputs", "diffs", "lines") and what it changed
    ("said")."""
    result = {"page": page_path, "case": case_name, "status": "ok", "why": "", "outputs": {},
              "diffs": {}, "lines": {}, "said": [], "mendable": False}
    try:
        page = Page(page_path)
        case = page.case(case_name)
        result["label"] = case.label
        _needs(case)
        part = CaseRun(case, main_cpp, update)
        part.base = bases[0] if bases else None
        _run(part, result, program, report, work, bases)
    except Skip as reason:
        result.update(status="skipped", why=str(reason))
    except (Failure, PageError) as error:
        result.update(status="failed", why="\n  " + str(error))
    return result


def _run(part: CaseRun, result: dict, program: str, report_path: str, work: str,
         bases: Sequence[str]) -> None:
    case, update = part.case, part.update
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "run")
    os.makedirs(os.path.join(folder, "build"))
    shutil.copyfile(part.main_cpp, os.path.join(folder, "main.cpp"))
    os.symlink(os.path.abspath(program), os.path.join(folder, "build", "stack-demo"))
    with open(report_path, "rb") as f:
        report = f.read()
    with open(part.main_cpp, encoding="utf-8", errors="surrogateescape") as f:
        main_text = f.read()
    if case.name != "build":
        part.line_numbers()
    diff_steps = [(i, s) for i, s in enumerate(case.steps) if s.kind == "diff"]
    texts = part.texts
    if update and diff_steps:
        _rebase(part, result, [i for i, _ in diff_steps], main_text, bases)
        if result["status"] == "failed":
            return
    outputs: List[bytes] = []
    clean = True
    for index, step in enumerate(case.steps):
        if step.kind == "diff":
            diffs = _diffs_module()
            target = _target(texts[index])
            path = os.path.join(folder, target)
            try:
                with open(path, encoding="utf-8", errors="surrogateescape") as f:
                    before = f.read()
                after = diffs.apply(texts[index], before)
            except OSError as error:
                part.fail("\n  the diff on line %d changes %s, which the copy has not: %s"
                          % (step.line, target, error.strerror))
                clean = False
                break
            except diffs.DoesNotApply as error:
                part.fail("\n  the diff on line %d does not apply exactly to the copy of %s: %s"
                          % (step.line, target, error), True)
                clean = False
                break
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(after)
            continue
        if step.kind == "sh":
            status, said = run(["bash", "-e", "-c", texts[index]], folder,
                               _environment(work, "C.UTF-8"))
            if status != 0 or said:
                part.fail("\n  the step on line %d failed (%s):\n%s%s"
                          % (step.line, _status(status), indented(texts[index]),
                             indented(said.decode(errors="replace")) if said else ""))
                clean = False
                break
            continue
        command = texts[index]
        expected = (report if case.name == "build"
                    else step.expected.encode("utf-8", "surrogateescape"))
        first: Optional[bytes] = None
        for locale in LOCALES:
            label = "LANG=" + locale if locale else "LANG unset"
            status, said = run(["bash", "-c", "exec 2>&1\n" + command], folder,
                               _environment(work, locale))
            if status != 0:
                part.fail("\n  $ %s\n  fails with %s (%s), where the page shows no "
                          "failure:\n%s" % (command, _status(status), label,
                                            indented(said.decode(errors="replace"))))
                clean = False
                break
            if len(said) > OUTPUT_LIMIT:
                part.fail("\n  $ %s\n  prints more than %d bytes (%s)"
                          % (command, OUTPUT_LIMIT, label))
                clean = False
                break
            if first is None:
                first = said
                outputs.append(said)
            if update:
                if said != first:
                    part.fail("\n  $ %s\n  with %s, prints other than with LANG unset:\n%s"
                              % (command, label, difference(first, said)))
                    clean = False
                    break
                if said != expected and step.command is not None and locale is None:
                    result["outputs"][step.command.line] = said.decode("utf-8", "surrogateescape")
                    result["said"].append("  the output of $ %s\n%s" % (command, _line_changes(
                        expected.decode("utf-8", "replace"), said.decode("utf-8", "replace"))))
            elif said != expected:
                shows = "the report" if case.name == "build" else case.page.name + " shows"
                part.fail("\n  $ %s\n  with %s, prints other than %s:\n%s"
                          % (command, label, shows, difference(expected, said)), True)
                clean = False
                break
        if not clean:
            break
    if case.name != "build":
        part.output_guards(outputs, report, clean)
    if part.failures:
        result["status"] = "failed"
        result["mendable"] = part.mendable
        result["why"] = "".join(part.failures)
        return
    if update:
        for number, text in sorted(part.lines.items()):
            result["lines"][number] = text
            result["said"].append("  line %d, now:\n    %s\n" % (number, text))


def _status(status: Optional[int]) -> str:
    if status is None:
        return "no end within %d s" % STEP_SECONDS
    if status == -1:
        return "more than %d bytes of output, so it was stopped" % OUTPUT_LIMIT
    return "status %d" % status


def _target(diff: str) -> str:
    match = re.search(r"^\+\+\+ (\S+)", diff, re.M)
    return match.group(1) if match else "main.cpp"


def _line_changes(old: str, new: str) -> str:
    import difflib
    lines = list(difflib.unified_diff(old.splitlines(), new.splitlines(), "shown", "now",
                                      n=0, lineterm=""))[2:]
    return indented("\n".join(lines)) if lines else ""


def _rebase(part: CaseRun, result: dict, indices: List[int], main_text: str,
            bases: Sequence[str]) -> None:
    diffs = _diffs_module()
    case = part.case
    texts = [part.texts[i] for i in indices]
    failed, _, why = _apply_all(texts, main_text)
    if failed is None:
        return
    line = case.steps[indices[failed]].line
    base = None
    for candidate in bases:
        if _apply_all(texts, candidate)[0] is None:
            base = candidate
            break
    if base is None:
        where = ("there is no earlier main.cpp in git to merge it from" if not bases else
                 "nor to any of main.cpp's last versions in git, to merge it from")
        result.update(status="failed", why="\n  its diff on line %d does not apply exactly to "
                      "main.cpp, %s: %s\n  To do: make the diff apply to main.cpp by hand."
                      % (line, where, why))
        return
    if not hasattr(diffs, "rebase_all"):
        result.update(status="failed", why="\n  its diff on line %d does not apply exactly to "
                      "main.cpp, and this tools/diffs.py cannot rebase it" % line)
        return
    try:
        rebased = diffs.rebase_all(texts, base, main_text)
    except (diffs.Conflict, diffs.DoesNotApply) as error:
        # "diff K of N: ..." said as the diff's line on the page.
        said = re.sub(r"^diff ([0-9]+) of [0-9]+: ", lambda m: "the diff on line %d: " % (
            case.steps[indices[int(m.group(1)) - 1]].line), str(error))
        result.update(status="failed", why="\n  its diffs cannot be rebased onto main.cpp as it "
                      "is now, from the main.cpp they were made for:\n%s" % indented(said))
        return
    for index, old, new in zip(indices, texts, rebased):
        if new != old:
            step = case.steps[index]
            part.texts[index] = new
            result["diffs"][step.line] = new
            headers = [l for l in new.split("\n") if l.startswith("@@ ")]
            result["said"].append("  the diff on line %d, rebased onto main.cpp, its hunks "
                                  "now:\n%s" % (step.line, indented("\n".join(headers))))


# ---- update-docs ----
def _bases(main_cpp: str) -> Tuple[List[str], str]:
    """main.cpp as its last 20 commits left it, newest first, and a note if none."""
    git = shutil.which("git")
    if not git:
        return [], " (git is not installed: a diff that no longer applies cannot be rebased)"
    folder, name = os.path.split(os.path.abspath(main_cpp))
    status, said = run([git, "-C", folder, "log", "--format=%H", "-n", "20", "--", name],
                       folder, dict(os.environ), 30)
    if status != 0:
        return [], " (not a git checkout: a diff that no longer applies cannot be rebased)"
    bases: List[str] = []
    for commit in said.decode().split():
        status, text = run([git, "-C", folder, "show", "%s:./%s" % (commit, name)], folder,
                           dict(os.environ), 30)
        decoded = text.decode("utf-8", "surrogateescape")
        if status == 0 and decoded not in bases:
            bases.append(decoded)
    return bases, ""


def write_whole(path: str, data: bytes) -> Optional[str]:
    """None once PATH holds DATA, written beside it and renamed over it; else why not."""
    temporary = path + ".update-docs"
    try:
        with open(temporary, "xb") as f:
            f.write(data)
        with open(temporary, "rb") as f:
            if f.read() != data:
                raise OSError(0, "it reads back otherwise")
        os.replace(temporary, path)
    except OSError as error:
        if os.path.isfile(temporary):
            os.remove(temporary)
        return error.strerror or str(error)
    return None


def update(pages: List[str], main_cpp: str, program: str, report: str, work: str,
           jobs: int) -> int:
    bases, note = _bases(main_cpp)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The pages show the report that the fixture holds: a program that prints
    # another (main.cpp changed alone) would put that into every output.
    with open(report, "rb") as f:
        wanted = f.read()
    status, printed = run([os.path.abspath(program)], work, {})
    if status != 0 or printed != wanted:
        print("update-docs: %s prints other than %s (status %s), so no page was written:\n%s"
              "  Change main.cpp and the fixture together (or mend main.cpp), build, then run "
              "update-docs again." % (program, report, status, difference(wanted, printed)))
        return 1
    cases: List[Tuple[str, str]] = []
    parsed: Dict[str, Page] = {}
    failed: List[str] = []
    for path in pages:
        try:
            parsed[path] = Page(path)
            cases += [(path, c) for c in parsed[path].cases() if c != "build"]
        except PageError as error:
            failed.append("%s" % error)
    print("update-docs: running the pages' %d cases, %d at a time" % (len(cases), jobs),
          flush=True)
    results: List[dict] = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, initializer=_worker) as pool:
        futures = {pool.submit(run_case, path, case, main_cpp, program, report,
                               os.path.join(work, os.path.basename(path),
                                            case.replace(":", ".")), True, bases): (path, case)
                   for path, case in cases}
        try:
            for future in concurrent.futures.as_completed(futures, timeout=UPDATE_SECONDS):
                pass
        except concurrent.futures.TimeoutError:
            pass
        for future, (path, case) in futures.items():
            if not future.done():
                future.cancel()
                why = "\n  did not end within %d s" % UPDATE_SECONDS
            elif future.exception() is not None:
                why = "\n  its run stopped: %s" % future.exception()
            else:
                results.append(future.result())
                continue
            results.append({"page": path, "case": case, "status": "failed", "why": why})
    order = {key: n for n, key in enumerate(cases)}
    results.sort(key=lambda r: order[(r["page"], r["case"])])
    set_aside = 0
    for result in results:
        label = "%s, %s" % (os.path.basename(result["page"]), result["case"])
        if result["status"] == "skipped":
            failed.append("%s: set aside: cannot be run here: %s" % (label, result["why"]))
        elif result["status"] == "failed":
            failed.append("%s: set aside:%s" % (label, result["why"]))
        elif result["said"]:
            print("update-docs: %s, mended:\n%s" % (label, "".join(result["said"])), end="")
        set_aside += result["status"] != "ok"
    status = 0
    for path, page in parsed.items():
        outputs: Dict[int, str] = {}
        diffs: Dict[int, str] = {}
        lines: Dict[int, str] = {}
        for result in results:
            if result["page"] == path and result["status"] == "ok":
                outputs.update(result["outputs"])
                diffs.update(result["diffs"])
                lines.update(result["lines"])
        new = page.rewrite(outputs, diffs, lines)
        name = os.path.basename(path)
        if new == page.text.encode("utf-8", "surrogateescape"):
            print("update-docs: %s is up to date" % name)
            continue
        why = write_whole(path, new)
        if why:
            failed.append("%s could not be written whole (%s), so it was left as it was"
                          % (name, why))
            status = 1
        else:
            print("update-docs: %s rewritten; git diff shows how" % name)
    if failed:
        print("\n" + "\n\n".join(failed) + "\n")
        print("update-docs: %d of the pages' %d parts were set aside (above)%s; the rest was "
              "written" % (set_aside, len(cases), note))
        status = 1
    return status


# ---- The change pages ----
def read_changes(path: str) -> Tuple[List[Tuple[str, str, int]], List[str]]:
    """lesson/changes.txt: "PAGE CASE N" lines, and "undefined PAGE" lines."""
    changes, undefined = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "undefined" and len(words) == 2:
                undefined.append(words[1])
            elif len(words) == 3 and words[2].isdigit():
                changes.append((words[0], words[1], int(words[2])))
            else:
                raise Failure("%s, line %d: \"%s\" is neither \"PAGE CASE N\" nor \"undefined "
                              "PAGE\"" % (path, number, line.strip()))
    return changes, undefined


def changed_main(page: Page, case: str, count: int, main_text: str) -> str:
    """main.cpp after the case's first COUNT diffs, or Failure saying why not."""
    diffs = [s for s in page.case(case).steps if s.kind == "diff"]
    if len(diffs) < count:
        raise Failure("%s, %s shows %d changes of main.cpp, not %d"
                      % (page.name, case, len(diffs), count))
    failed, text, why = _apply_all([s.text for s in diffs[:count]], main_text)
    if failed is not None:
        raise Failure("%s, %s: its diff on line %d does not apply to main.cpp: %s"
                      % (page.name, case, diffs[failed].line, why.split("\n")[0]))
    return text


def changed_mains(readme: str, main_cpp: str, out: str, changes_path: str) -> int:
    changes, undefined = read_changes(changes_path)
    page = Page(readme)
    with open(main_cpp, encoding="utf-8", errors="surrogateescape") as f:
        main_text = f.read()
    made: List[dict] = []
    for name, case, count in changes:
        if name == "-" or any(m["name"] == name for m in made):
            continue
        try:
            text = changed_main(page, case, count, main_text)
        except (Failure, PageError) as error:
            print("%s.html not made: %s" % (name, str(error).split("\n")[0]))
            continue
        source = os.path.join(out, name, "main.cpp")
        os.makedirs(os.path.dirname(source), exist_ok=True)
        if not os.path.exists(source) or open(source, "rb").read() != text.encode(
                "utf-8", "surrogateescape"):
            if os.path.exists(source):
                os.remove(source)
            why = write_whole(source, text.encode("utf-8", "surrogateescape"))
            if why:
                print("%s.html not made: %s cannot be written: %s" % (name, source, why))
                continue
        made.append({"name": name, "source": source, "undefined": name in undefined})
    listing = json.dumps({"pages": made}, indent=2) + "\n"
    target = os.path.join(out, "pages.json")
    if not os.path.exists(target) or open(target).read() != listing:
        if os.path.exists(target):
            os.remove(target)
        why = write_whole(target, listing.encode())
        if why:
            print("%s cannot be written: %s" % (target, why))
    return 0


def check_changes(readme: str, main_cpp: str, changes_path: str, cxx: str, work: str) -> int:
    """page.changes: the table names every change that README.md's Try-its and
    exercises show; each with a page compiles and each "-" does not; a page
    named twice is one program; README links each page from its own part."""
    changes, undefined = read_changes(changes_path)
    page = Page(readme)
    with open(main_cpp, encoding="utf-8", errors="surrogateescape") as f:
        main_text = f.read()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures: List[str] = []
    shown = set()
    for case in page.cases():
        if case.startswith(("try:", "exercise:")):
            shown.update((case, n) for n in range(1, len(page.case(case).diffs()) + 1))
    programs: Dict[str, str] = {}
    parts: Dict[str, List[str]] = {}
    listed = set()
    name_of = os.path.basename(changes_path)
    for name, case, count in changes:
        listed.add((case, count))
        if (case, count) not in shown:
            failures.append("%s lists change %d of %s, which %s does not show"
                            % (name_of, count, case, page.name))
            continue
        try:
            text = changed_main(page, case, count, main_text)
            before = main_text if count == 1 else changed_main(page, case, count - 1, main_text)
        except Failure as error:
            failures.append("change %d of %s cannot be made: %s" % (count, case, error))
            continue
        if text == before:
            failures.append("change %d of %s leaves main.cpp as it was" % (count, case))
        folder = os.path.join(work, re.sub(r"\W", "_", "%s_%d" % (case, count)))
        os.makedirs(folder)
        with open(os.path.join(folder, "main.cpp"), "w", encoding="utf-8",
                  errors="surrogateescape") as f:
            f.write(text)
        status, said = run([cxx, "-std=c++17", "-fsyntax-only", "main.cpp"], folder,
                           dict(os.environ), 120)
        if name == "-" and status == 0:
            failures.append("change %d of %s compiles, yet %s gives it no page"
                            % (count, case, name_of))
        elif name != "-" and status != 0:
            failures.append("change %d of %s, for %s.html, does not compile:\n%s"
                            % (count, case, name, indented(said.decode(errors="replace"))))
        if name == "-":
            continue
        if name in programs and programs[name] != text:
            failures.append("change %d of %s is not the program of %s.html, which %s names "
                            "for it too" % (count, case, name, name_of))
        programs.setdefault(name, text)
        parts.setdefault(name, []).append(case)
    for case, count in sorted(shown - listed):
        failures.append("%s shows change %d of %s, which %s does not list"
                        % (page.name, count, case, name_of))
    for name in undefined:
        if name not in programs:
            failures.append("%s names %s undefined, and no change makes it" % (name_of, name))
    # The links, "(build/lesson/NAME.html)", each page's from its own part.
    linked = set()
    for number, line in enumerate(page.lines, 1):
        for name in re.findall(r"\(build/lesson/(lesson-[a-z0-9-]+)\.html\)", line):
            if name not in programs:
                failures.append("%s links %s.html, which no change makes" % (page.name, name))
            linked.add((name, page.case_of(number)))
    for name, cases in parts.items():
        for case in cases:
            if (name, case) not in linked:
                failures.append("%s does not link %s.html from %s" % (page.name, name, case))
    if failures:
        print("The pages of the README's changes:\n" + "".join(indented(f, "  ") for f in failures))
        return 1
    print("Each of the README's %d changes that compile has its page, linked from its part"
          % len(programs))
    return 0


# ---- lesson.writes ----
def check_writes(page_path: str, main_cpp: str) -> int:
    """The write counts that main.cpp's comments state are those that "Count the
    writes" shows, to a file, a pipe and a terminal, with std::endl and '\\n'."""
    with open(main_cpp, encoding="utf-8", errors="replace") as f:
        comments = " ".join(m.group(1) for m in re.finditer(r"(?m)^ *// (.*)$", f.read()))
    claims = {"file_pipe": r"the report goes out in ([0-9]+) writes",
              "file_pipe_newline": r"with '\\n' on every line, in ([0-9]+)",
              "terminal": r"([0-9]+) writes either way"}
    said = {}
    for name, pattern in claims.items():
        match = re.search(pattern, comments)
        if not match:
            print("main.cpp's comments no longer say \"%s\": say the count again in those "
                  "words, or change this check with them" % pattern)
            return 1
        said[name] = int(match.group(1))
    case = Page(page_path).case("try:count_the_writes")
    variant = "std::endl"
    failures, seen = [], set()
    for step in case.steps:
        if step.kind == "diff":
            if re.search(r"\n-[^\n]*std::endl", step.text) and re.search(r"\n\+[^\n]*'\\n'",
                                                                          step.text):
                variant = "'\\n'"
            continue
        if step.kind != "command" or "strace " not in step.text:
            continue
        if step.text.startswith("script "):
            to, claim = "terminal", "terminal"
        else:
            if re.match(r"^[^;]*\| *cat", step.text):
                to = "pipe"
            elif re.match(r"^[^;|]*> *[^ &]", step.text):
                to = "file"
            else:
                print("%s, Count the writes: a count neither to a file, a pipe nor a terminal: "
                      "%s" % (case.page.name, step.text))
                return 1
            claim = "file_pipe" if variant == "std::endl" else "file_pipe_newline"
        match = re.fullmatch(r"([0-9]+)\n", step.expected)
        if not match:
            print("%s, Count the writes: \"%s\" shows \"%s\", not one count"
                  % (case.page.name, step.text, step.expected))
            return 1
        seen.add((variant, to))
        if int(match.group(1)) != said[claim]:
            failures.append("with %s, to a %s: %s shows %s writes, main.cpp's comments say %d"
                            % (variant, to, case.page.name, match.group(1), said[claim]))
    for variant in ("std::endl", "'\\n'"):
        for to in ("file", "pipe", "terminal"):
            if (variant, to) not in seen:
                failures.append("with %s, to a %s: %s shows no count" % (variant, to,
                                                                         case.page.name))
    if failures:
        print("%s's write counts do not match main.cpp's comments:\n%s"
              % (case.page.name, "".join(indented(f, "  ") for f in failures)))
        return 1
    return 0


# ---- The command line ----
def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="docs.py", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("list")
    listing.add_argument("page")
    for name in ("check", "update"):
        sub = commands.add_parser(name)
        if name == "check":
            sub.add_argument("page")
            sub.add_argument("case")
            sub.add_argument("--build-dir")
        else:
            sub.add_argument("pages", nargs="+")
            sub.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
        for option in ("--main", "--program", "--report", "--work"):
            sub.add_argument(option, required=True)
    user = commands.add_parser("commands")
    user.add_argument("page")
    user.add_argument("which", choices=("install", "build", "test"))
    mains = commands.add_parser("changed-mains")
    checked = commands.add_parser("check-changes")
    for sub in (mains, checked):
        sub.add_argument("--readme", required=True)
        sub.add_argument("--main", required=True)
        sub.add_argument("--changes")
    mains.add_argument("--out", required=True)
    checked.add_argument("--cxx", required=True)
    checked.add_argument("--work", required=True)
    writes = commands.add_parser("writes")
    writes.add_argument("page")
    writes.add_argument("--main", required=True)
    args = parser.parse_args(argv)
    try:
        return _command(args)
    except (Failure, PageError) as error:
        print(error)
        return 1
    except KeyboardInterrupt:
        print("docs.py %s: stopped (Ctrl-C); no page was written" % args.command)
        return 130
    except OSError as error:
        print("docs.py %s: %s%s" % (args.command, error.strerror or error,
                                    ": " + error.filename if error.filename else ""))
        return 1


def _command(args) -> int:
    if args.command == "list":
        page = Page(args.page)
        for case in page.cases():
            print(docpages.test_name(page.name, case), case)
        return 0
    if args.command == "commands":
        install, build, test = Page(args.page).user_commands()
        lines = {"install": [install], "build": build, "test": [test]}[args.which]
        sys.stdout.write("".join(line + "\n" for line in lines))
        return 0
    if args.command == "check":
        result = run_case(args.page, args.case, args.main, args.program, args.report, args.work)
        label = result.get("label", "%s, %s" % (os.path.basename(args.page), args.case))
        if result["status"] == "skipped":
            print("skipped: %s" % result["why"])
            return 0
        if result["status"] == "failed":
            hint = ""
            if result["mendable"] and args.build_dir:
                hint = ("\n  update-docs mends this, if the change keeps what the part shows "
                        "(what it cannot mend, it names): cmake --build %s --target "
                        "update-docs, then review git diff" % args.build_dir)
            print("%s:%s%s" % (label, result["why"].rstrip("\n"), hint))
            return 1
        return 0
    if args.command == "update":
        return update(args.pages, args.main, args.program, args.report, args.work,
                      max(1, args.jobs))
    if args.command == "writes":
        return check_writes(args.page, args.main)
    changes = args.changes or os.path.join(os.path.dirname(os.path.abspath(args.readme)),
                                           "lesson", "changes.txt")
    if args.command == "changed-mains":
        return changed_mains(args.readme, args.main, args.out, changes)
    return check_changes(args.readme, args.main, changes, args.cxx, args.work)


if __name__ == "__main__":
    sys.exit(main())

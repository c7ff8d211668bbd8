# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The course's one-page handout (course/handout.html) and the teachers' page
(course/teachers.md) against what they restate, and the handout's print.

    handout.py facts HANDOUT --report REPORT --readme README.md --main main.cpp
                     --exercises DIR
    handout.py teachers TEACHERS_MD --exercises DIR
    handout.py print HANDOUT --chromium PROGRAM --work DIR

facts: the report block (<pre id="report">) is REPORT byte for byte; the build
line (id="build") is one of README.md's build commands; the members in the
operations table (class="member") are those that main.cpp calls on its stack;
each check command (class="check") is the one its exercise's statement shows,
and every exercise of DIR has one, in the statements' order; the licence line
(id="licence") holds the file's own two licence lines; it fetches and runs
nothing (no script, link, image, src or href, no url() in its style); and no
type is under 9 pt.
teachers: each row of the table of exercises names an exercise of DIR and the
file that its statement's check takes; every exercise has a row, in order.
print: Chromium prints it to PDF, which must be one A4 page. With an empty
PROGRAM it says why it is skipped.
Exit 0 if all holds; else each fault in words and exit 1.
"""
from __future__ import annotations

import argparse
import html.parser
import os
import re
import signal
import subprocess
import sys
from typing import Dict, List

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bytediff  # noqa: E402
import facts  # noqa: E402
import pdfpages  # noqa: E402
from docpages import Page, PageError  # noqa: E402

MIN_POINTS = 9.0
# REUSE-IgnoreStart
LICENCE = ("SPDX-FileCopyrightText: ", "SPDX-License-Identifier: ")
# REUSE-IgnoreEnd
# What a browser writes for a one-page handout is some 100 KB, in a second or so;
# a print gets 30 s, within the test's time limit, so that its own words say why.
MAX_PDF_BYTES = 20 * 1024 * 1024
PRINT_SECONDS = 30
CHECK = re.compile(r'^cmake "-DEXERCISE=([^"]+)" "-DANSWER=([^"]+)" -P course/check\.cmake$')


class _Texts(html.parser.HTMLParser):
    """The text of each element with an id, and of each with a class, in order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids: Dict[str, str] = {}
        self.classes: Dict[str, List[str]] = {}
        self.styles: List[str] = []
        self.fetches: List[str] = []  # what a browser would fetch or run: none, to print alone
        self._open: List[list] = []  # [tag, depth of the same tag inside, keys, parts]

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("script", "link", "img", "iframe", "object", "embed"):
            self.fetches.append("<%s>" % tag)
        self.fetches += ["%s=%r" % (name, value) for name, value in attrs.items()
                         if name in ("src", "href", "action") and value
                         and not value.startswith("#")]
        if tag in ("br", "meta", "link", "img", "hr", "input", "embed"):
            return  # elements without an end tag hold no text
        for element in self._open:
            if element[0] == tag:
                element[1] += 1
        keys = [("class", name) for name in (attrs.get("class") or "").split()]
        if attrs.get("id"):
            keys.append(("id", attrs["id"]))
        if tag == "style":
            keys.append(("style", ""))
        if keys:
            self._open.append([tag, 0, keys, []])

    def handle_endtag(self, tag):
        for element in list(self._open):
            if element[0] != tag:
                continue
            if element[1]:
                element[1] -= 1
                continue
            self._open.remove(element)
            text = "".join(element[3])
            for kind, name in element[2]:
                if kind == "id":
                    self.ids[name] = text
                elif kind == "class":
                    self.classes.setdefault(name, []).append(text)
                else:
                    self.styles.append(text)

    def handle_data(self, data):
        for element in self._open:
            element[3].append(data)


def _exercise_commands(folder: str) -> Dict[str, str]:
    """Each exercise's name and the check command its statement shows, in the order
    that their statements number them ("# Exercise N of ...")."""
    found = []
    for name in sorted(os.listdir(folder)):
        statement = os.path.join(folder, name, "README.md")
        if not os.path.isfile(statement):
            continue
        number, command = 0, ""
        with open(statement, encoding="utf-8") as f:
            for line in f:
                heading = re.match(r"# Exercise ([0-9]+) of ", line)
                if heading and not number:
                    number = int(heading.group(1))
                if line.startswith('$ cmake "-DEXERCISE=') and not command:
                    command = line[2:].rstrip("\n")
        found.append((number, name, command))
    return {name: command for _, name, command in sorted(found)}


def _shown_in_order(shown: List[str], exercises: Dict[str, str], where: str) -> List[str]:
    """The faults of a list of exercises shown: each once, all, in the statements' order."""
    faults = []
    for name in sorted(set(n for n in shown if shown.count(n) > 1)):
        faults.append("%s shows %s twice" % (where, name))
    missing = [name for name in exercises if name not in shown]
    if missing:
        faults.append("%s shows no exercise %s" % (where, ", ".join(missing)))
    order = [name for name in exercises if name in shown]
    if not faults and shown != order:
        faults.append("%s shows the exercises in the order %s, and their statements number "
                      "them %s" % (where, ", ".join(shown), ", ".join(order)))
    return faults


def check_teachers(page: str, exercises: Dict[str, str]) -> List[str]:
    """The faults of the teachers' page's table of exercises: each row's folder and hand-in
    against that exercise's statement."""
    faults, shown = [], []
    for row in (line for line in page.split("\n") if line.startswith("| `exercises/")):
        cells = [cell.strip() for cell in row.strip().strip("|").split("|")]
        folder = re.match(r"`exercises/([^/`]+)/`$", cells[0])
        handed = re.match(r"`([^`]+)`", cells[2]) if len(cells) > 2 else None
        if not folder or not handed:
            faults.append("its row %r has no `exercises/NAME/` and `FILE` in its first and "
                          "third cells" % row)
            continue
        name = folder.group(1)
        shown.append(name)
        answer = CHECK.match(exercises.get(name, ""))
        if name not in exercises:
            faults.append("its table names the exercise %r, which course/exercises/ does not "
                          "have" % name)
        elif answer and handed.group(1) != answer.group(2):
            faults.append("its table has %s handed in as %s, and the statement's check takes "
                          "%s" % (name, handed.group(1), answer.group(2)))
    return faults + _shown_in_order([n for n in shown if n in exercises], exercises,
                                    "its table")


def _stack_members(source: str) -> List[str]:
    """The members that main.cpp calls on its `stack`, in the order first called."""
    toks = facts.tokens(source)
    members: List[str] = []
    for i in range(len(toks) - 3):
        if (toks[i].value == "stack" and toks[i + 1].value == "." and toks[i + 3].value == "("
                and (i == 0 or toks[i - 1].value not in ("::", ".", "->"))
                and toks[i + 2].value not in members):
            members.append(toks[i + 2].value)
    return members


def check_facts(handout: str, report: bytes, build: List[str], main_source: str,
                exercises: Dict[str, str]) -> List[str]:
    """The faults of the handout's text against what it restates, in words."""
    page = _Texts()
    page.feed(handout)
    page.close()
    faults = []
    shown = page.ids.get("report")
    if shown is None:
        faults.append('it has no report block, <pre id="report">')
    else:
        # As HTML reads a <pre>: a line end right after its start tag is not its text.
        shown = shown[1:] if shown.startswith("\n") else shown
        difference = bytediff.difference(report, shown.encode("utf-8"))
        if difference:
            faults.append("its report block is not the report, tests/expected/report.txt:\n"
                          + difference.rstrip("\n"))
    line = page.ids.get("build")
    if line is None:
        faults.append('it has no build line, id="build"')
    elif line not in build:
        faults.append("its build line %r is none of README.md's build commands: %s"
                      % (line, "; ".join(repr(b) for b in build)))
    members, called = page.classes.get("member", []), _stack_members(main_source)
    if sorted(members) != sorted(called):
        faults.append("its operations table names the members %s, and main.cpp calls %s on "
                      "its stack" % (", ".join(members) or "none", ", ".join(called)))
    seen = []
    for command in page.classes.get("check", []):
        match = CHECK.match(command)
        if not match:
            faults.append("%r is not a check command, cmake \"-DEXERCISE=NAME\" "
                          "\"-DANSWER=FILE\" -P course/check.cmake" % command)
        elif match.group(1) not in exercises:
            faults.append("its check command names the exercise %r, which course/exercises/ "
                          "does not have" % match.group(1))
        elif command != exercises[match.group(1)]:
            faults.append("its check command %r is not the one the statement of %s shows: %r"
                          % (command, match.group(1), exercises[match.group(1)]))
        if match and match.group(1) in exercises:
            seen.append(match.group(1))
    faults += _shown_in_order(seen, exercises, "its list of check commands")
    own = [line.strip() for line in handout.split("\n")[:8] if line.startswith(LICENCE)]
    licence = " ".join(page.ids.get("licence", "").split())
    if len(own) != 2 or not all(line in licence for line in own):
        faults.append("its licence line (id=\"licence\") does not hold the file's own two "
                      "licence lines, %s" % " and ".join(own or LICENCE))
    fetches = page.fetches + [found for style in page.styles
                              for found in re.findall(r"@import|url\(", style)]
    if fetches:
        faults.append("it needs more than itself to print (%s): it is to open and print alone, "
                      "with no network and no script" % ", ".join(fetches))
    for style in page.styles:
        for value in re.findall(r"font-size\s*:\s*([^;}]+)", style):
            value = value.strip()
            size = re.match(r"([0-9.]+)pt$", value)
            if value != "inherit" and (not size or float(size.group(1)) < MIN_POINTS):
                faults.append("its style sets a type size of %s: in print each is in points, "
                              "%g at least (or inherit)" % (value, MIN_POINTS))
    return faults


def print_pages(handout: str, chromium: str, work: str) -> List[tuple]:
    """The sizes of the pages that Chromium prints the handout on, in points."""
    os.makedirs(work, exist_ok=True)
    pdf = os.path.join(work, "handout.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu",
               "--user-data-dir=" + os.path.join(work, "profile"), "--no-pdf-header-footer",
               "--print-to-pdf=" + pdf, "file://" + os.path.abspath(handout)]
    # In a session of its own, so that a time-out or Ctrl-C ends Chromium's child processes too.
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        said, _ = process.communicate(timeout=PRINT_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise pdfpages.PdfError("%s did not print it within %d s" % (chromium, PRINT_SECONDS))
    except KeyboardInterrupt:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    if process.returncode != 0 or not os.path.exists(pdf):
        tail = said.decode("utf-8", "replace").strip().split("\n")[-3:]
        raise pdfpages.PdfError("%s printed no PDF (status %d): %s"
                                % (chromium, process.returncode, " | ".join(tail)))
    with open(pdf, "rb") as f:
        data = f.read(MAX_PDF_BYTES + 1)
    if len(data) > MAX_PDF_BYTES:
        raise pdfpages.PdfError("its PDF is larger than %d bytes" % MAX_PDF_BYTES)
    return pdfpages.pages(data)


def page_faults(sizes: List[tuple]) -> List[str]:
    faults = []
    if len(sizes) != 1:
        faults.append("it prints on %d pages, not one: shorten it until it fits one A4 page"
                      % len(sizes))
    for number, size in enumerate(sizes, 1):
        if not pdfpages.is_a4(size):
            faults.append("its page %d is %.0f x %.0f points, not A4 (%.0f x %.0f): its "
                          "@page rule asks for size: A4" % ((number,) + size + pdfpages.A4))
    return faults


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(prog="handout.py")
    commands = parser.add_subparsers(dest="command", required=True)
    text = commands.add_parser("facts")
    text.add_argument("handout")
    for option in ("--report", "--readme", "--main", "--exercises"):
        text.add_argument(option, required=True)
    teachers = commands.add_parser("teachers")
    teachers.add_argument("page")
    teachers.add_argument("--exercises", required=True)
    printed = commands.add_parser("print")
    printed.add_argument("handout")
    printed.add_argument("--chromium", default="")
    printed.add_argument("--work", required=True)
    args = parser.parse_args(argv[1:])
    name = os.path.basename(args.page if args.command == "teachers" else args.handout)
    try:
        if args.command == "print":
            if not args.chromium:
                print("skipped: chromium is not installed (on Debian: apt-get install chromium)")
                return 0
            faults = page_faults(print_pages(args.handout, args.chromium, args.work))
        elif args.command == "teachers":
            with open(args.page, encoding="utf-8") as f:
                faults = check_teachers(f.read(), _exercise_commands(args.exercises))
        else:
            with open(args.handout, encoding="utf-8") as f:
                handout = f.read()
            with open(args.report, "rb") as f:
                report = f.read()
            with open(args.main, encoding="utf-8") as f:
                main_source = f.read()
            _, build, _ = Page(args.readme).user_commands()
            faults = check_facts(handout, report, build, main_source,
                                 _exercise_commands(args.exercises))
    except (OSError, UnicodeDecodeError, PageError, pdfpages.PdfError) as error:
        print("%s: %s" % (name, error))
        return 1
    except KeyboardInterrupt:
        return 130
    for fault in faults:
        print("%s: %s" % (name, fault))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The one reader of the learners' pages (README.md, OUTPUT.md and any later
page written the same way), and their rewrite.

The pages' conventions:

- A "## " line starts a section and a "### " line a part of it. Both are
  named by their slug: the heading in lower case, each run of other
  characters than letters and digits one "_", none at either end.
- A fenced block opens with ``` and its language (console, sh, diff; none is
  text) and closes with a line of ``` alone. A block between a "<details>"
  line and a "</details>" line is collapsed on the page (an answer), and
  read as any other.
- A ```console block is a transcript: a line starting "$ " is a command, and
  the lines after it up to the next command or the block's end are exactly
  what it prints, standard output and standard error as one terminal shows
  them.
- A ```sh block is a step that succeeds without a word; a ```diff block is a
  change to a file, a unified diff that applies exactly: no fuzz, and each
  hunk at the line its header names. Every command succeeds (status 0): one
  that is meant to fail shows it, as "; echo $?" does. No page changes a
  file with sed -i: a change is shown as a diff.
- "## Build and run" has one ```sh block: the install line (starting
  "sudo apt-get install ") and the build commands, one complete command a
  line; "## Run every test" has one ```sh block with the one test command.
  Blank lines and lines starting "#" in them are not commands, and these
  blocks are no steps of any case.
- Each "### " part of "## Try it" is a Try-it, and each "### " part of
  "## Exercises" an exercise, whose answer is in a <details> block: the
  part's transcripts, steps and diffs, in order. The other sections'
  ```console blocks are their sections' transcripts.
- The cases: "build" (the g++ line of "## Build and run", if the page has
  that section), "section:SLUG" for each other section with transcripts,
  "try:SLUG" for each Try-it, "exercise:SLUG" for each exercise. Their tests
  are named PAGE.NAME, PAGE the page's file name without ".md" in lower
  case, NAME the slug, "try.SLUG" or "exercise.SLUG" (readme.build,
  readme.output_and_exit_status, output.try.count_the_writes).

Guards, each an HTML comment line of its own in a section or a part (under
its heading), hold the part's prose to its outputs and to main.cpp. A guard
holds no value of its own: a value that the prose states and the output
shows is written {} in both, and comes from the output.

    <!-- guard: output line "TEXT", from "PHRASE" -->

  PHRASE is in the part's prose (however its lines are wrapped), and a line
  of one of the part's outputs is TEXT. A {} in PHRASE and TEXT stands for
  one value, a word of letters, digits, _ + and -, or a number with its
  decimals: the prose's value must be the output's ("105 bytes" and an
  output line "105" are `output line "{}", from "{} bytes"`), and
  update-docs writes the output's value into the prose. A value that is what
  the part means (an exit status that says the program aborts) is written
  {=}: it is checked as {} is, and update-docs names the part instead of
  rewriting it. In TEXT, $((EXPRESSION)) is that number, with "pushes" and
  "pops" main.cpp's (tools/facts.py). A number that TEXT and PHRASE both
  state literally is a value held twice, and fails: write {} or {=}.

    <!-- guard: output is the report, from "PHRASE" -->

  one of the part's outputs is the report, byte for byte.

    <!-- guard: line {} is the first line of main.cpp that holds "TEXT" -->

  every "line N" and "break N" that the part's prose and commands name is
  that line of main.cpp, and update-docs writes the number there; it
  refuses, naming the part, where TEXT is held by more or fewer lines than
  in the main.cpp last committed, since which one is meant cannot be told.
  A part names one line of main.cpp at most, and every part that names one
  has this guard. Every Try-it, exercise and section with transcripts has a
  guard on its output.

The rewrite (Page.rewrite) replaces commands' outputs, diffs and single
lines, and gives every other byte back as it was.
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple


class PageError(Exception):
    """A page that breaks its conventions; the message names the page and the place."""


def slug(heading: str) -> str:
    lowered = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in heading)
    return re.sub(r"[^a-z0-9]+", "_", lowered).strip("_")


@dataclass
class Command:
    text: str          # after "$ "
    line: int          # its line on the page (from 1)
    output: str        # what the page shows under it, each line with its "\n"
    output_lines: int  # how many lines of the page that is


@dataclass
class Block:
    fence: str               # console, sh, diff, text, ...
    section: str
    part: str
    details: bool
    open_line: int           # the ``` line
    lines: List[str]         # its lines, without their line feeds
    commands: List[Command] = field(default_factory=list)

    @property
    def first(self) -> int:
        return self.open_line + 1

    @property
    def text(self) -> str:
        return "".join(line + "\n" for line in self.lines)


@dataclass
class Guard:
    text: str
    line: int


@dataclass
class Step:
    kind: str     # "command", "sh" or "diff"
    text: str     # the command, the script or the diff
    line: int     # the command's line; a step's or a diff's first line
    expected: str = ""
    block: Optional[Block] = None
    command: Optional[Command] = None


@dataclass
class Case:
    page: "Page"
    name: str
    section: str
    part: str
    steps: List[Step]
    guards: List[Guard]
    prose: List[Tuple[int, str]]  # (line, text)

    @property
    def label(self) -> str:
        return "%s, %s" % (self.page.name, self.name)

    def diffs(self) -> List[Step]:
        return [step for step in self.steps if step.kind == "diff"]


def test_name(page_name: str, case: str) -> str:
    """readme.try.watch_the_stack for README.md's try:watch_the_stack."""
    prefix = page_name[:-3] if page_name.endswith(".md") else page_name
    prefix = prefix.lower()
    if case.startswith("section:"):
        return "%s.%s" % (prefix, case[len("section:"):])
    return "%s.%s" % (prefix, case.replace(":", "."))


_SED_I = re.compile(r"(^|[ ;&|(])sed +(-[a-zA-Z]+ +)*-i")
GUARD = re.compile(r"^<!-- guard: .* -->$")


class Page:
    def __init__(self, path: str, data: Optional[bytes] = None):
        self.path = path
        self.name = path.replace("\\", "/").rsplit("/", 1)[-1]
        if data is None:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as error:
                raise PageError("%s cannot be read: %s" % (path, error.strerror)) from None
        # surrogateescape keeps every byte, UTF-8 or not, for the rewrite.
        self.text = data.decode("utf-8", "surrogateescape")
        self.lines = self.text.split("\n")
        self._parse()

    def _parse(self) -> None:
        self.blocks: List[Block] = []
        self.sections: List[str] = []
        self.parts: Dict[str, List[str]] = {}
        self.guards: Dict[Tuple[str, str], List[Guard]] = {}
        self.prose: Dict[Tuple[str, str], List[Tuple[int, str]]] = {}
        self._keys: List[Tuple[str, str]] = []  # each line's (section, part)
        section = part = ""
        details = False
        block: Optional[Block] = None
        for number, line in enumerate(self.lines, 1):
            if number == len(self.lines) and line == "":
                break
            self._keys.append((section, part))
            if block is not None:
                if line == "```":
                    self._commands(block)
                    block = None
                else:
                    block.lines.append(line)
                continue
            key = (section, part)
            if GUARD.match(line):
                self.guards.setdefault(key, []).append(Guard(line, number))
            elif not line.startswith(("#", "```")):
                self.prose.setdefault(key, []).append((number, line))
            heading = re.match(r"^(##|###) (.*)$", line)
            if heading and heading.group(1) == "##":
                section, part = slug(heading.group(2)), ""
                self.sections.append(section)
                self.parts[section] = []
            elif heading:
                part = slug(heading.group(2))
                self.parts.setdefault(section, []).append(part)
            elif line.startswith("<details>"):
                details = True
            elif line.startswith("</details>"):
                details = False
            else:
                fence = re.match(r"^```([a-z]*)$", line)
                if fence:
                    block = Block(fence.group(1) or "text", section, part, details, number, [])
                    self.blocks.append(block)
        if block is not None:
            raise PageError("%s: its ``` block on line %d is never closed"
                            % (self.name, block.open_line))
        if details:
            raise PageError("%s: its last <details> block is never closed" % self.name)

    def _commands(self, block: Block) -> None:
        if block.fence != "console":
            return
        for number, line in enumerate(block.lines, block.first):
            if line.startswith("$ "):
                block.commands.append(Command(line[2:], number, "", 0))
            elif block.commands:
                command = block.commands[-1]
                command.output += line + "\n"
                command.output_lines += 1
            else:
                raise PageError("%s: the ```console block on line %d starts with \"%s\", not "
                                "with a command (\"$ \")" % (self.name, block.open_line, line))

    def case_of(self, number: int) -> str:
        """The case whose part or section holds line NUMBER: "try:SLUG",
        "exercise:SLUG", "section:SLUG", or "" before the first section."""
        section, part = self._keys[number - 1] if number <= len(self._keys) else ("", "")
        if section in ("try_it", "exercises") and part:
            return ("try:" if section == "try_it" else "exercise:") + part
        return "section:" + section if section else ""

    # ---- The cases ----
    def cases(self) -> List[str]:
        cases = ["build"] if "build_and_run" in self.sections else []
        for block in self.blocks:
            if block.fence == "console" and block.section not in ("try_it", "exercises"):
                name = "section:" + block.section
                if name not in cases:
                    cases.append(name)
        cases += ["try:" + p for p in self.parts.get("try_it", [])]
        cases += ["exercise:" + p for p in self.parts.get("exercises", [])]
        return cases

    def case(self, name: str) -> Case:
        if name == "build":
            return self._build_case()
        kind, _, target = name.partition(":")
        if kind == "section" and target:
            section, part, fences = target, "", ("console",)
        elif kind in ("try", "exercise") and target:
            section = "try_it" if kind == "try" else "exercises"
            part, fences = target, ("console", "sh", "diff")
        else:
            raise PageError("%s: no such case as \"%s\" (build, section:SLUG, try:SLUG or "
                            "exercise:SLUG)" % (self.name, name))
        steps: List[Step] = []
        answered = False
        for block in self.blocks:
            if block.section != section or (part and block.part != part) \
                    or block.fence not in fences:
                continue
            if block.details and block.fence == "console":
                answered = True
            if block.fence != "diff":
                for number, line in enumerate(block.lines, block.first):
                    if _SED_I.search(line):
                        raise PageError("%s, %s: line %d, \"%s\", edits a file with sed: show "
                                        "the change as a ```diff block"
                                        % (self.name, name, number, line))
            if block.fence == "console":
                steps += [Step("command", c.text, c.line, c.output, block, c)
                          for c in block.commands]
            else:
                steps.append(Step(block.fence, block.text, block.first, "", block))
        if not steps:
            raise PageError("%s shows nothing for %s: no such part, or no commands in it"
                            % (self.name, name))
        if kind == "exercise" and not answered:
            raise PageError("%s, %s: no transcript in a <details> block, so the answer shows "
                            "no output, or is not collapsed" % (self.name, name))
        if part:
            keys = [(section, part)]
        else:
            keys = [(section, "")]
        guards = [g for key in keys for g in self.guards.get(key, [])]
        prose = [p for key in keys for p in self.prose.get(key, [])]
        return Case(self, name, section, part, steps, guards, prose)

    def user_commands(self) -> Tuple[str, List[str], str]:
        """The install line, the build commands and the test command."""
        build_block = self._sh_commands("build_and_run")
        test_block = self._sh_commands("run_every_test")
        install = [line for line in build_block if line.startswith("sudo apt-get install ")]
        build = [line for line in build_block if not line.startswith("sudo apt-get install ")]
        if len(install) != 1:
            raise PageError("%s: %s line starting \"sudo apt-get install \" in the ```sh block "
                            "under \"## Build and run\"" % (self.name, "no" if not install
                                                            else "more than one"))
        if not build:
            raise PageError("%s: no build command under \"## Build and run\"" % self.name)
        if len(test_block) != 1:
            raise PageError("%s: the ```sh block under \"## Run every test\" holds %d commands, "
                            "not 1" % (self.name, len(test_block)))
        return install[0], build, test_block[0]

    def _sh_commands(self, section: str) -> List[str]:
        for block in self.blocks:
            if block.section == section and block.fence == "sh":
                return [line for line in block.lines if not re.match(r"^[ \t]*(#|$)", line)]
        return []

    def _build_case(self) -> Case:
        _, build, _ = self.user_commands()
        steps = [Step("command", line, 0) for line in build if line.startswith("g++ ")]
        if not steps:
            raise PageError("%s shows no g++ line under \"## Build and run\"" % self.name)
        return Case(self, "build", "build_and_run", "", steps, [], [])

    # ---- The rewrite ----
    def rewrite(self, outputs: Optional[Dict[int, str]] = None,
                diffs: Optional[Dict[int, str]] = None,
                lines: Optional[Dict[int, str]] = None) -> bytes:
        """The page with the output under the command on line N (outputs), the diff
        whose first line is N (diffs) and line N itself (lines) replaced; every
        other byte as it was."""
        outputs, diffs, lines = outputs or {}, diffs or {}, lines or {}
        spans: Dict[int, Tuple[int, str]] = {}  # first line -> (lines replaced, new text)
        for block in self.blocks:
            for command in block.commands:
                if command.line in outputs:
                    new = outputs[command.line]
                    if new and not new.endswith("\n"):
                        raise PageError("%s: the output of the command on line %d does not "
                                        "end with a line feed, which a transcript cannot "
                                        "show" % (self.name, command.line))
                    spans[command.line + 1] = (command.output_lines, new)
            if block.fence == "diff" and block.first in diffs:
                new = diffs[block.first]
                if not new.endswith("\n"):
                    new += "\n"
                spans[block.first] = (len(block.lines), new)
        result: List[str] = []
        number = 1
        while number <= len(self.lines):
            if number in spans:
                count, new = spans.pop(number)
                result += new.split("\n")[:-1]
                number += count
                continue
            result.append(lines.get(number, self.lines[number - 1]))
            number += 1
        return "\n".join(result).encode("utf-8", "surrogateescape")

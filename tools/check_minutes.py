# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The course's minutes: each chapter states its own ("Time: 20 minutes." under
its title), and the pages that list the chapters say the same.

    python3 tools/check_minutes.py COURSE_INDEX PAGE...

COURSE_INDEX is course/README.md: its tables link each chapter, the first
table the core path's. Each PAGE (the index itself, README.md, the handout,
HTML or Markdown) names a chapter by its file (program.md) and its minutes
soon after it ("program.md (the program, 10 min)", "[...](course/memory.md),
20 minutes"), or in the last cell of a table row that links it; and where it
says "core path ... about N minutes", N is the core chapters' sum.
"""
from __future__ import annotations

import html
import os
import re
import sys
from typing import Dict, List

MINUTES = r"([0-9]+(?: to [0-9]+)?)"
LINK = re.compile(r"\]\(([^)#\s]+\.md)\)")
TIME = re.compile(r"^Time: " + MINUTES + " minutes", re.M)
CORE = re.compile(r"core path[^.0-9]{0,40}?about ([0-9]+) minutes")


def _read(path: str) -> str:
    with open(path, encoding="utf-8") as f:
        return f.read()


def _flat(text: str, is_html: bool) -> str:
    if is_html:
        text = html.unescape(re.sub(r"<[^>]*>", "", text))
    return re.sub(r"\s+", " ", text)


def chapters(index: str) -> Dict[str, str]:
    """The chapters that the index's tables link, path (from the index's folder)
    -> "core" for the first table's, "more" for the others'."""
    found: Dict[str, str] = {}
    table, in_table = 0, False
    for line in _read(index).split("\n"):
        if line.startswith("|"):
            if not in_table:
                table, in_table = table + 1, True
            for target in LINK.findall(line):
                found[target] = "core" if table == 1 else "more"
        else:
            in_table = False
    return found


def check(index: str, pages: List[str]) -> List[str]:
    folder = os.path.dirname(os.path.abspath(index))
    faults: List[str] = []
    own: Dict[str, str] = {}
    for chapter in chapters(index):
        match = TIME.search(_read(os.path.join(folder, chapter)))
        if not match:
            faults.append("%s states no time under its title (\"Time: N minutes.\")" % chapter)
        else:
            own[chapter] = match.group(1)
    total = sum(int(own[c]) for c, kind in chapters(index).items()
                if kind == "core" and c in own and own[c].isdigit())
    for page in pages:
        text = _read(page)
        is_html = page.endswith(".html")
        said: List[tuple] = []  # (chapter, minutes)
        for line in text.split("\n"):
            if line.startswith("|"):
                targets = LINK.findall(line)
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                number = re.match(MINUTES, cells[-1]) if cells else None
                for target in targets:
                    said.append((target, number.group(1) if number else "nothing"))
        flat = _flat(text, is_html)
        for chapter in own:
            name = re.escape(chapter)
            for match in re.finditer(r"(?<![\w/.-])(?:course/)?%s\)?(?![\w.])" % name, flat):
                if any(s[0] == chapter for s in said):
                    break
                after = re.match(r"[^0-9|]{0,60}?" + MINUTES + r" (?:minutes|min)\b",
                                 flat[match.end():])
                if after:
                    said.append((chapter, after.group(1)))
        for chapter, minutes in said:
            chapter = chapter[len("course/"):] if chapter.startswith("course/") else chapter
            if chapter in own and minutes != own[chapter]:
                faults.append("%s says %s minutes for %s, which says \"Time: %s minutes\""
                              % (os.path.basename(page), minutes, chapter, own[chapter]))
        for match in CORE.finditer(flat):
            if int(match.group(1)) != total:
                faults.append("%s says the core path takes about %s minutes, and its chapters "
                              "take %d" % (os.path.basename(page), match.group(1), total))
    return faults


def main(argv: List[str]) -> int:
    if len(argv) < 2:
        sys.stderr.write("usage: check_minutes.py COURSE_INDEX PAGE...\n")
        return 2
    try:
        faults = check(argv[0], argv[1:])
    except (OSError, UnicodeDecodeError) as error:
        faults = [str(error)]
    for fault in faults:
        print(fault)
    if not faults:
        print("The pages say each chapter's own minutes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""README.md's words on a run, and HACKING.md's states of the list, against
main.cpp and the report's fixture (tools/facts.py), however the lines wrap:

    python3 tools/check_prose.py MAIN_CPP REPORT README [HACKING]

README must say "Each run pushes `A`, `B`, `C` and `D`," with main.cpp's
pushes, "pops twice," with its pops, "these five lines, 105 bytes" with the
fixture's lines and size, and "110 bytes" for the same with CR LF; HACKING
must list the states that page.trace expects: "holds the list as `[]`, ...,
in that order".
"""
from __future__ import annotations

import os
import re
import sys
from typing import List

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import facts  # noqa: E402


def flat(path: str) -> str:
    with open(path, encoding="utf-8") as f:
        return re.sub(r"[ \n]+", " ", f.read())


def check(main_cpp: str, report: str, readme: str, hacking: str = "") -> List[str]:
    """What the prose does not say as main.cpp and the fixture have it, each with what it
    says instead."""
    read = facts.read(main_cpp)
    if read.unreadable:
        return ["%s's words on the run cannot be checked: %s" % (readme, read.unreadable)]
    with open(report, "rb") as f:
        w = facts.words(read, f.read())
    failures = []
    text = flat(readme)
    # phrase | what the README says in its place
    for phrase, said in (
            ("Each run pushes %s," % w["STACK_DEMO_PUSHES_CODE"], r"Each run pushes [^.]*"),
            ("pops %s," % w["STACK_DEMO_POPS_TIMES"], r"pops [a-z ]+,"),
            ("these %s lines, %s bytes" % (w["STACK_DEMO_REPORT_LINES"],
                                           w["STACK_DEMO_REPORT_SIZE"]),
             r"[a-z]+ lines, [0-9]+ bytes"),
            (" %s bytes" % w["STACK_DEMO_REPORT_SIZE_CRLF"], r"[0-9]+ bytes")):
        if phrase not in text:
            found = sorted(set(re.findall(said, text)))
            failures.append("%s does not say, as %s and %s have it:\n  \"%s\"\nIt says:\n  %s"
                            % (readme, main_cpp, report, phrase.strip(),
                               "\n  ".join(found) or "(nothing like it)"))
    if hacking:
        text = flat(hacking)
        phrase = "holds the list as %s, in that order" % w["STACK_DEMO_STATES"]
        if phrase not in text:
            found = re.findall(r"holds the list as [^,]*(?:, `[^`]*`)*", text)
            failures.append("%s does not say, as %s has it:\n  \"%s\"\nIt says:\n  %s"
                            % (hacking, main_cpp, phrase, "\n  ".join(found)
                               or "(nothing like it)"))
    return failures


def main(argv: List[str]) -> int:
    if len(argv) not in (3, 4):
        sys.stderr.write("usage: check_prose.py MAIN_CPP REPORT README [HACKING]\n")
        return 2
    try:
        failures = check(*argv)
    except (OSError, UnicodeDecodeError) as error:
        failures = ["%s" % error]
    for failure in failures:
        sys.stderr.write(failure + "\n")
    if not failures:
        print("%s%s say what main.cpp and the fixture have" % (
            argv[2], " and %s" % argv[3] if len(argv) == 4 else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""Compares an exercise's statement with the check's run on its model answer.

    python3 statement.py README.md said.txt

The statement's ```console block holds one command, the check's, and then
exactly what the check said (said.txt), where the check's first line, what
it built with, is the same (the statement shows one compiler's run; with
another, nothing is compared, and that is said). Exit 0 if they agree;
otherwise the lines that differ, with blanks and CRs made visible, and exit 1.
"""
from __future__ import annotations

import sys


def console_block(page: str) -> list[str] | None:
    """The lines of the page's one ```console block, or None."""
    lines = page.split("\n")
    try:
        start = lines.index("```console")
        end = lines.index("```", start + 1)
    except ValueError:
        return None
    return lines[start + 1:end]


def shown(line: str | None) -> str:
    if line is None:
        return "(no such line)"
    return '"' + line.replace(" ", "·").replace("\t", "\\t").replace("\r", "\\r") + '"'


def main(argv: list[str]) -> int:
    statement, said_file = argv[1], argv[2]
    with open(statement, encoding="utf-8", newline="") as f:
        block = console_block(f.read())
    with open(said_file, encoding="utf-8", newline="") as f:
        said = f.read().rstrip("\n").split("\n")
    if not block or not block[0].startswith('$ cmake "-DEXERCISE='):
        print(f"{statement}: no ```console block that starts with the check's command")
        return 1
    shows = block[1:]
    if shows[:1] != said[:1]:
        print(f"{statement}: not compared: it shows the check's run {shows[0]!r}, "
              f"and this one is {said[0]!r}")
        return 0
    if shows == said:
        return 0
    print(f"{statement}: its console block is not what the check says of the model answer:")
    for number in range(max(len(shows), len(said))):
        want = shows[number] if number < len(shows) else None
        got = said[number] if number < len(said) else None
        if want != got:
            print(f"  line {number + 1}: shown {shown(want)}\n          said  {shown(got)}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

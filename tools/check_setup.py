# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""course/setup.md against README.md and the chapters:

    python3 tools/check_setup.py README.md course/setup.md

Each "sudo apt-get install ..." line in setup.md's code blocks must be
README.md's install line (tools/docpages.py reads it), and its Linux section
must have one, so that a tool added to README reaches every machine's setup.
Each Try-it that setup.md names, as [NAME.md](NAME.md): "Heading" or
"Heading" in [NAME.md](NAME.md), must be a Try-it of that chapter.
"""
from __future__ import annotations

import os
import re
import sys
from typing import List

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from docpages import Page, PageError, slug  # noqa: E402

APT = "sudo apt-get install "
NAMED = re.compile(r'\[([\w-]+\.md)\]\(\1\): "([^"]+)"|"([^"]+)" in \[([\w-]+\.md)\]\(\4\)')


def faults(readme: str, setup: str) -> List[str]:
    """What is wrong with setup's install lines, README's being readme's."""
    try:
        install = Page(readme).user_commands()[0]
        page = Page(setup)
    except (OSError, PageError) as error:
        return [str(error)]
    said: List[str] = []
    linux = False
    for block in page.blocks:
        for line in block.lines:
            if not line.startswith(APT):
                continue
            linux = linux or block.section.startswith("linux")
            if line != install:
                said.append("%s, in \"%s\", installs\n  %s\nand %s installs\n  %s"
                            % (page.name, block.section, line, os.path.basename(readme),
                               install))
    if not linux:
        said.append("%s has no \"%s...\" line in its Linux section" % (page.name, APT))
    with open(setup, encoding="utf-8") as f:
        text = re.sub(r"\s+", " ", f.read())
    for found in NAMED.finditer(text):
        chapter, heading = found.group(1) or found.group(4), found.group(2) or found.group(3)
        try:
            tries = Page(os.path.join(os.path.dirname(setup), chapter)).parts.get("try_it", [])
        except (OSError, PageError) as error:
            said.append("%s names the Try-it \"%s\" of %s, which cannot be read: %s"
                        % (page.name, heading, chapter, error))
            continue
        if slug(heading) not in tries:
            said.append("%s names the Try-it \"%s\" of %s, which has none of that name"
                        % (page.name, heading, chapter))
    return said


def main(argv: List[str]) -> int:
    if len(argv) != 2:
        print("usage: check_setup.py README.md course/setup.md", file=sys.stderr)
        return 2
    said = faults(argv[0], argv[1])
    for fault in said:
        print(fault)
    return 1 if said else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

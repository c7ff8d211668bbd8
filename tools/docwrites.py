# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The lesson.writes test, for docs.py writes: the write counts that main.cpp's
comments state against those that OUTPUT.md's "Count the writes" shows."""
from __future__ import annotations

import re

from docpages import Page
from docrun import indented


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

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The change pages, for docs.py changed-mains and check-changes: main.cpp as
each change that the learners' pages show leaves it, listed in
lesson/changes.txt, and the page.changes test of that table."""
from __future__ import annotations

import json
import os
import re
import shutil
from typing import Dict, List, Tuple

from doccase import _apply_all
from docpages import Page, PageError
from docrun import Failure, indented, run
from docupdate import write_whole


# ---- The change pages ----
Change = Tuple[str, str, str, int]  # (page, document, case, how many of its diffs)


MARKS = ("undefined", "answer")


def read_changes(path: str) -> Tuple[List[Change], Dict[str, List[str]]]:
    """lesson/changes.txt: "PAGE DOCUMENT CASE N" lines, DOCUMENT the learners' page
    that shows the change (its path from the source folder, with "/"), and
    "MARK PAGE" lines: "undefined PAGE", a page whose program's behaviour is
    undefined, and "answer PAGE", a page that draws a model answer, which is
    not installed where students find it."""
    changes: List[Change] = []
    marks: Dict[str, List[str]] = {mark: [] for mark in MARKS}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] in MARKS and len(words) == 2:
                marks[words[0]].append(words[1])
            elif len(words) == 4 and words[3].isdigit():
                changes.append((words[0], words[1], words[2], int(words[3])))
            else:
                raise Failure("%s, line %d: \"%s\" is neither \"PAGE DOCUMENT CASE N\" nor "
                              "\"undefined PAGE\" nor \"answer PAGE\""
                              % (path, number, line.strip()))
    return changes, marks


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


def _documents(root: str, names: List[str]) -> Dict[str, Page]:
    """Each document named, read once, by its name in changes.txt."""
    return {name: Page(os.path.join(root, *name.split("/"))) for name in dict.fromkeys(names)}


def changed_mains(root: str, main_cpp: str, out: str, changes_path: str) -> int:
    changes, marks = read_changes(changes_path)
    documents: Dict[str, Page] = {}
    with open(main_cpp, encoding="utf-8", errors="surrogateescape") as f:
        main_text = f.read()
    os.makedirs(out, exist_ok=True)
    made: List[dict] = []
    for name, document, case, count in changes:
        if name == "-" or any(m["name"] == name for m in made):
            continue
        source = os.path.join(out, name, "main.cpp")
        try:
            if document not in documents:
                documents.update(_documents(root, [document]))
            text = changed_main(documents[document], case, count, main_text)
        except (Failure, PageError) as error:
            print("%s.html not made: %s" % (name, str(error).split("\n")[0]))
            # What an earlier build made from it would be traced as if it still applied.
            if os.path.exists(source):
                os.remove(source)
            continue
        os.makedirs(os.path.dirname(source), exist_ok=True)
        why = write_whole(source, text.encode("utf-8", "surrogateescape"))
        if why:
            print("%s.html not made: %s cannot be written: %s" % (name, source, why))
            continue
        made.append({"name": name, "source": source, "undefined": name in marks["undefined"],
                     "answer": name in marks["answer"]})
    listing = json.dumps({"pages": made}, indent=2) + "\n"
    target = os.path.join(out, "pages.json")
    why = write_whole(target, listing.encode())
    if why:
        print("%s cannot be written: %s" % (target, why))
    return 0


def check_changes(root: str, pages: List[str], main_cpp: str, changes_path: str, cxx: str,
                  work: str) -> int:
    """page.changes: the table names every change that the PAGES' Try-its and
    exercises show, each by the page that shows it; each with a page compiles
    and each "-" does not; a page named twice is one program; each page is
    linked from the part that shows it."""
    changes, marks = read_changes(changes_path)
    documents = _documents(root, pages)
    with open(main_cpp, encoding="utf-8", errors="surrogateescape") as f:
        main_text = f.read()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures: List[str] = []
    shown = set()
    for document, page in documents.items():
        for case in page.cases():
            if case.startswith(("try:", "exercise:")):
                shown.update((document, case, n)
                             for n in range(1, len(page.case(case).diffs()) + 1))
    programs: Dict[str, str] = {}
    parts: Dict[str, List[Tuple[str, str]]] = {}
    listed = set()
    name_of = os.path.basename(changes_path)
    for name, document, case, count in changes:
        listed.add((document, case, count))
        where = "%s, %s" % (document, case)
        if (document, case, count) not in shown:
            failures.append("%s lists change %d of %s, which %s"
                            % (name_of, count, where, "it does not show" if document in documents
                               else "is none of the pages checked"))
            continue
        page = documents[document]
        try:
            text = changed_main(page, case, count, main_text)
            before = main_text if count == 1 else changed_main(page, case, count - 1, main_text)
        except Failure as error:
            failures.append("change %d of %s cannot be made: %s" % (count, where, error))
            continue
        if text == before:
            failures.append("change %d of %s leaves main.cpp as it was" % (count, where))
        folder = os.path.join(work, re.sub(r"\W", "_", "%s_%s_%d" % (document, case, count)))
        os.makedirs(folder)
        with open(os.path.join(folder, "main.cpp"), "w", encoding="utf-8",
                  errors="surrogateescape") as f:
            f.write(text)
        status, said = run([cxx, "-std=c++17", "-fsyntax-only", "main.cpp"], folder,
                           dict(os.environ), 120)
        if name == "-" and status == 0:
            failures.append("change %d of %s compiles, yet %s gives it no page"
                            % (count, where, name_of))
        elif name != "-" and status != 0:
            failures.append("change %d of %s, for %s.html, does not compile:\n%s"
                            % (count, where, name, indented(said.decode(errors="replace"))))
        if name == "-":
            continue
        if name in programs and programs[name] != text:
            failures.append("change %d of %s is not the program of %s.html, which %s names "
                            "for it too" % (count, where, name, name_of))
        programs.setdefault(name, text)
        parts.setdefault(name, []).append((document, case))
    for document, case, count in sorted(shown - listed):
        failures.append("%s shows change %d of %s, which %s does not list"
                        % (document, count, case, name_of))
    for mark, names in marks.items():
        for name in names:
            if name not in programs:
                failures.append("%s names %s %s, and no change makes it" % (name_of, name, mark))
    # The links, "(build/lesson/NAME.html)" from the top folder and
    # "(../build/lesson/NAME.html)" from a folder under it, each page's from its own part.
    linked = set()
    for document, page in documents.items():
        for number, line in enumerate(page.lines, 1):
            for name in re.findall(r"\((?:\.\./)*build/lesson/(lesson-[a-z0-9-]+)\.html\)", line):
                if name not in programs:
                    failures.append("%s links %s.html, which no change makes" % (document, name))
                linked.add((name, document, page.case_of(number)))
    for name, places in parts.items():
        for document, case in places:
            if (name, document, case) not in linked:
                failures.append("%s does not link %s.html from %s" % (document, name, case))
    if failures:
        print("The pages of the changes that the learners' pages show:\n"
              + "".join(indented(f, "  ") for f in failures))
        return 1
    print("Each of the pages' %d changes that compile has its page, linked from its part"
          % len(programs))
    return 0

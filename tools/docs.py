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
    docs.py changed-mains --root SOURCE --main main.cpp --out DIR
                          [--changes lesson/changes.txt]
        DIR/NAME/main.cpp for each change page and DIR/pages.json
    docs.py check-changes --root SOURCE --main main.cpp --cxx g++ --work DIR
                          PAGE... [--changes lesson/changes.txt]
        the page.changes test of the PAGES (their paths from SOURCE, with "/")
    docs.py writes OUTPUT.md --main main.cpp
        the lesson.writes test

How a case runs: doccase.py; update-docs: docupdate.py; the change pages:
docchanges.py; the write counts: docwrites.py; commands run and outputs
compared: docrun.py; guards: docguards.py.
"""
from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docpages  # noqa: E402
from docchanges import changed_mains, check_changes  # noqa: E402
from doccase import run_case  # noqa: E402
from docpages import Page, PageError  # noqa: E402
from docrun import Failure  # noqa: E402
from docupdate import update  # noqa: E402
from docwrites import check_writes  # noqa: E402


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
        sub.add_argument("--root", required=True)
        sub.add_argument("--main", required=True)
        sub.add_argument("--changes")
    mains.add_argument("--out", required=True)
    checked.add_argument("pages", nargs="+")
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
    except BrokenPipeError:
        # The reader went away (docs.py list | head): nothing more to say to it.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt:
        print("docs.py %s: stopped (Ctrl-C); no page was written" % args.command, flush=True)
        # At once: the interpreter's exit would join the worker pool's threads.
        os._exit(130)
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
    changes = args.changes or os.path.join(args.root, "lesson", "changes.txt")
    if args.command == "changed-mains":
        return changed_mains(args.root, args.main, args.out, changes)
    return check_changes(args.root, args.pages, args.main, changes, args.cxx, args.work)


if __name__ == "__main__":
    sys.exit(main())

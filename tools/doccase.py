# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""One case of a page run and checked, for docs.py check and update.

How a case runs (docpages.py says what the cases are): on a copy of main.cpp,
in a folder where ./build/stack-demo is the built program. Each command runs
in bash in that folder, from an empty environment but PATH and HOME, with no
standard input (what a reader's fresh terminal gives, whatever the suite runs
under), three times: LANG unset, LANG=C and LANG=C.UTF-8, side by side, each
in a copy of that folder of its own, and must print the same each time,
exactly what the page shows, and succeed. Each step must
succeed without a word; each diff must apply exactly (tools/diffs.py). A case
whose tools are missing or cannot work here prints "skipped: REASON".

For update-docs a diff that no longer applies is rebased here, within the
case's run (docupdate.py says from which main.cpp).
"""
from __future__ import annotations

import concurrent.futures
import os
import re
import shutil
from typing import Dict, List, Optional, Sequence, Tuple

from docguards import CaseRun
from docpages import Page, PageError
from bytediff import difference
from docrun import OUTPUT_LIMIT, STEP_SECONDS, Failure, Skip, _needs, indented, run, stop_all

LOCALES = (None, "C", "C.UTF-8")


def _diffs_module():
    try:
        import diffs
    except ImportError as error:
        raise Failure("tools/diffs.py, which applies the pages' diffs, cannot be loaded: %s"
                      % error) from None
    return diffs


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
    # Each locale plays the steps in a folder of its own, side by side; their
    # results are then judged in the order a reader meets them.
    folders = [_folder(work, "run-%s" % (locale or "unset"), part.main_cpp, program)
               for locale in LOCALES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(LOCALES)) as pool:
        try:
            played = list(pool.map(lambda f, locale: _play(case, texts, f, locale, work),
                                   folders, LOCALES))
        except BaseException:
            # A Ctrl-C reaches this thread alone: end the others' commands too.
            stop_all()
            raise
    outputs: List[bytes] = []
    clean = True
    for index, step in enumerate(case.steps):
        if step.kind == "diff":
            error = played[0][index]
            if error is not None:
                kind, why = error
                if kind == "missing":
                    part.fail("\n  the diff on line %d changes %s, which the copy has not: %s"
                              % (step.line, _target(texts[index]), why))
                else:
                    part.fail("\n  the diff on line %d does not apply exactly to the copy of "
                              "%s: %s" % (step.line, _target(texts[index]), why), True)
                clean = False
                break
            continue
        if step.kind == "sh":
            status, said = played[0][index]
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
        for number, locale in enumerate(LOCALES):
            label = "LANG=" + locale if locale else "LANG unset"
            status, said = played[number][index]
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


def _folder(work: str, name: str, main_cpp: str, program: str) -> str:
    """WORK/NAME, where a reader's commands run: a copy of main.cpp, and the
    built program as build/stack-demo."""
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "build"))
    shutil.copyfile(main_cpp, os.path.join(folder, "main.cpp"))
    os.symlink(os.path.abspath(program), os.path.join(folder, "build", "stack-demo"))
    return folder


def _play(case, texts: List[str], folder: str, locale: Optional[str], work: str) -> list:
    """The case's steps played in FOLDER, a command with LANG as LOCALE has it:
    for each step up to the first that fails, a diff's None or (kind, why), a
    step's or a command's (status, output)."""
    diffs = _diffs_module()
    played: list = []
    for index, step in enumerate(case.steps):
        if step.kind == "diff":
            path = os.path.join(folder, _target(texts[index]))
            try:
                with open(path, encoding="utf-8", errors="surrogateescape") as f:
                    before = f.read()
                after = diffs.apply(texts[index], before)
            except OSError as error:
                played.append(("missing", error.strerror))
                break
            except diffs.DoesNotApply as error:
                played.append(("apply", str(error)))
                break
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(after)
            played.append(None)
            continue
        if step.kind == "sh":
            status, said = run(["bash", "-e", "-c", texts[index]], folder,
                               _environment(work, "C.UTF-8"))
        else:
            status, said = run(["bash", "-c", "exec 2>&1\n" + texts[index]], folder,
                               _environment(work, locale))
        played.append((status, said))
        if status != 0 or (step.kind == "sh" and said) or len(said) > OUTPUT_LIMIT:
            break
    return played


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

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The update-docs target, for docs.py update: every case of the pages run at
once, and each page rewritten whole with what could be mended.

update-docs, for each case: a diff that no longer applies is rebased (from
the newest of main.cpp's last 20 committed versions on which all of the
part's diffs apply exactly) onto main.cpp; the line number that a line guard
names is written from main.cpp; the commands run, and their outputs are
taken; the values that value guards carry are written into the prose from
the new outputs. A part that cannot be mended (a diff that cannot be merged,
a step or a command that fails, locales that disagree, a guard whose meaning
no longer holds, a missing tool) is set aside with its reason, and every
other part is written.
"""
from __future__ import annotations

import concurrent.futures
import os
import shutil
import signal
from typing import Dict, List, Optional, Tuple

from doccase import run_case
from docpages import Page, PageError
from bytediff import difference
from docrun import _worker, run
import wholefile

# update-docs as a whole: the cases take seconds each, a few at a time.
UPDATE_SECONDS = 900


# ---- update-docs ----
def _bases(main_cpp: str) -> Tuple[List[str], str]:
    """main.cpp as its last 20 commits left it, newest first, and a note if none."""
    git = shutil.which("git")
    if not git:
        return [], " (git is not installed: a diff that no longer applies cannot be rebased)"
    folder, name = os.path.split(os.path.abspath(main_cpp))
    status, said = run([git, "-C", folder, "log", "--format=%H", "-n", "20", "--", name],
                       folder, dict(os.environ), 30)
    if status != 0:
        return [], " (not a git checkout: a diff that no longer applies cannot be rebased)"
    bases: List[str] = []
    for commit in said.decode().split():
        status, text = run([git, "-C", folder, "show", "%s:./%s" % (commit, name)], folder,
                           dict(os.environ), 30)
        decoded = text.decode("utf-8", "surrogateescape")
        if status == 0 and decoded not in bases:
            bases.append(decoded)
    return bases, ""


def write_whole(path: str, data: bytes) -> Optional[str]:
    """None once PATH holds DATA, written whole (wholefile.py); else why not."""
    try:
        wholefile.write_whole(path, data)
    except OSError as error:
        return error.strerror or str(error)
    return None


def update(pages: List[str], main_cpp: str, program: str, report: str, work: str,
           jobs: int) -> int:
    bases, note = _bases(main_cpp)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The pages show the report that the fixture holds: a program that prints
    # another (main.cpp changed alone) would put that into every output.
    with open(report, "rb") as f:
        wanted = f.read()
    status, printed = run([os.path.abspath(program)], work, {})
    if status != 0 or printed != wanted:
        print("update-docs: %s prints other than %s (status %s), so no page was written:\n%s"
              "  Change main.cpp and the fixture together (or mend main.cpp), build, then run "
              "update-docs again." % (program, report, status, difference(wanted, printed)))
        return 1
    cases: List[Tuple[str, str]] = []
    parsed: Dict[str, Page] = {}
    failed: List[str] = []
    for path in pages:
        try:
            parsed[path] = Page(path)
            cases += [(path, c) for c in parsed[path].cases() if c != "build"]
        except PageError as error:
            failed.append("%s" % error)
    print("update-docs: running the pages' %d cases, %d at a time" % (len(cases), jobs),
          flush=True)
    results: List[dict] = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, initializer=_worker) as pool:
        futures = {pool.submit(run_case, path, case, main_cpp, program, report,
                               os.path.join(work, os.path.basename(path),
                                            case.replace(":", ".")), True, bases): (path, case)
                   for path, case in cases}
        try:
            for future in concurrent.futures.as_completed(futures, timeout=UPDATE_SECONDS):
                pass
        except concurrent.futures.TimeoutError:
            pass
        except KeyboardInterrupt:
            # Ctrl-C: each worker stops its command and ends on SIGINT (a terminal's
            # Ctrl-C has sent it already); one that has not within a second is killed,
            # or the pool's shutdown would wait for it.
            workers = list(getattr(pool, "_processes", {}).values())
            for process in workers:
                if process.is_alive():
                    os.kill(process.pid, signal.SIGINT)
            for process in workers:
                process.join(1)
                if process.is_alive():
                    process.kill()
            pool.shutdown(wait=False, cancel_futures=True)
            raise
        for future, (path, case) in futures.items():
            if not future.done():
                future.cancel()
                why = "\n  did not end within %d s" % UPDATE_SECONDS
            elif future.exception() is not None:
                why = "\n  its run stopped: %s" % future.exception()
            else:
                results.append(future.result())
                continue
            results.append({"page": path, "case": case, "status": "failed", "why": why})
    order = {key: n for n, key in enumerate(cases)}
    results.sort(key=lambda r: order[(r["page"], r["case"])])
    set_aside = 0
    for result in results:
        label = "%s, %s" % (os.path.basename(result["page"]), result["case"])
        if result["status"] == "skipped":
            failed.append("%s: set aside: cannot be run here: %s" % (label, result["why"]))
        elif result["status"] == "failed":
            failed.append("%s: set aside:%s" % (label, result["why"]))
        elif result["said"]:
            print("update-docs: %s, mended:\n%s" % (label, "".join(result["said"])), end="")
        set_aside += result["status"] != "ok"
    status = 0
    for path, page in parsed.items():
        outputs: Dict[int, str] = {}
        diffs: Dict[int, str] = {}
        lines: Dict[int, str] = {}
        for result in results:
            if result["page"] == path and result["status"] == "ok":
                outputs.update(result["outputs"])
                diffs.update(result["diffs"])
                lines.update(result["lines"])
        new = page.rewrite(outputs, diffs, lines)
        name = os.path.basename(path)
        if new == page.text.encode("utf-8", "surrogateescape"):
            print("update-docs: %s is up to date" % name)
            continue
        why = write_whole(path, new)
        if why:
            failed.append("%s could not be written whole (%s), so it was left as it was"
                          % (name, why))
            status = 1
        else:
            print("update-docs: %s rewritten; git diff shows how" % name)
    if failed:
        print("\n" + "\n\n".join(failed) + "\n")
        print("update-docs: %d of the pages' %d parts were set aside (above)%s; the rest was "
              "written" % (set_aside, len(cases), note))
        status = 1
    return status

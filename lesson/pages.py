# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""Makes the lesson pages: each main.cpp built with the page's settings, run
under gdb with trace.py, and its trace drawn by page.html into one page.

  pages.py all --settings page-settings.json --manifest pages.json [--strict]
  pages.py one --settings page-settings.json SOURCE [--page PAGE] [--dir DIR]
               [--strict] [--gdb GDB] [--time-limit S] [--step-limit N]

`all` (the build's lesson-page target) makes every page of the manifest,
{"pages": [{"name", "source", "page", "dir", "undefined", "answer"}]}, at once, as many
at a time as the build runs jobs (CMAKE_BUILD_PARALLEL_LEVEL, else MAKEFLAGS'
-j, else the cores), all within one deadline: one trace's time bound and
MARGIN. A page whose inputs (its source, the settings, trace.py,
containers.py, page.html, this file) hash as they did when it was last made
or left out is not made again; with --strict (STACK_DEMO_LESSON_PAGE=ON by
name) it fails where a page is not made, but one whose program's behaviour
is undefined, whose crash is one outcome of it. `one` makes one page (page-of.cmake runs it;
PAGE is SOURCE with .html for its suffix, DIR a folder beside the page), and
fails where the page is not made when --strict.

Each page's trace goes to DIR/trace.json and gdb's words to DIR/trace.log.
A page that cannot be made is left out, the old page and trace removed, and
said in one line, "NAME.html not made: CAUSE (details: DIR/trace.log)"; the
run still succeeds. Each run works in a folder of its own under DIR, and
every file is written whole, then renamed into place, so two runs at once
give the page of one. gdb runs in a session of its own, and the program
with it; when a trace ends, every process left in that session is killed,
so a child that the program forked dies with it. Ctrl-C kills them all and
exits with status 130. The compiler's command line is printed only where
the build is verbose (VERBOSE in the environment).
"""
from __future__ import annotations

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from wholefile import write_whole  # noqa: E402  (tools/, beside this folder)

HERE = os.path.dirname(os.path.abspath(__file__))
# What a page is made from, beside its source and the settings.
INPUTS = ("trace.py", "containers.py", "page.html", "pages.py")
# The whole run's deadline is one trace's bound and this much (the compiles,
# the pages that wait for a free job).
MARGIN = 10
# How long gdb has, past its trace's bound, to stop the program and quit.
GRACE = 5
PROGRAM = "stack-demo-traced"


class NotMade(Exception):
    """The page cannot be made: the cause, in words, and the details for the log."""

    def __init__(self, cause, details=""):
        super().__init__(cause)
        self.cause, self.details = cause, details


class Interrupted(Exception):
    pass


# ---- Sessions ----
# Every session this run started (gdb's, a compiler's), by id, to kill on
# Ctrl-C; and whether the run is being stopped.
SESSIONS = set()
LOCK = threading.Lock()
STOPPING = threading.Event()


def session_members(sid):
    """The live processes of a session, from /proc (zombies left out)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command's name: state, ppid, pgrp, session.
        if int(fields[3]) == sid and fields[0] != "Z":
            members.append(int(entry))
    return members


def kill_session(sid):
    """SIGKILL to every process of the session, then a wait (bounded) until none is left."""
    for _ in range(100):
        members = session_members(sid)
        if not members:
            return
        for pid in members:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.02)


def run(command, timeout, **options):
    """Runs COMMAND in a session of its own, with empty standard input, for at most
    TIMEOUT seconds; then kills whatever is left of its session. Its status, or
    None where it ran out of time."""
    if STOPPING.is_set():
        raise Interrupted()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True,
                               **options)
    with LOCK:
        SESSIONS.add(process.pid)
    try:
        status = process.wait(timeout=max(timeout, 0.1))
    except subprocess.TimeoutExpired:
        status = None
    finally:
        kill_session(process.pid)
        process.wait()
        with LOCK:
            SESSIONS.discard(process.pid)
    if STOPPING.is_set():
        raise Interrupted()
    return status


# ---- One page ----

def inputs_hash(settings_text, page):
    digest = hashlib.sha256()
    digest.update(settings_text.encode())
    digest.update(json.dumps([page["page"], bool(page.get("undefined"))]).encode())
    for path in [page["source"]] + [os.path.join(HERE, name) for name in INPUTS]:
        with open(path, "rb") as source:
            digest.update(hashlib.sha256(source.read()).digest())
    return digest.hexdigest()


def clean_earlier(folder, work, settings):
    """Removes the work folders that runs stopped by a kill left, long after their bounds."""
    oldest = settings["time_limit"] * 2 + MARGIN + 60
    now = os.stat(work).st_mtime  # not the clock, which libfaketime may move
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.startswith("run-") and path != work:
            try:
                if now - os.stat(path).st_mtime > oldest:
                    shutil.rmtree(path, ignore_errors=True)
            except OSError:
                pass


def has_python(gdb):
    try:
        return run([gdb, "-batch", "-nx", "-ex", "python import sys"], 10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0
    except OSError:
        return False


def why_gdb_failed(settings, status, errors, limit):
    """The cause, in words, of a run of gdb that wrote no trace."""
    gdb = settings["gdb"]
    said = re.search(r"lesson trace: error: ([^\n]*)", errors)
    refused = (re.search(r"[^\n]*ptrace: Operation not permitted[^\n]*", errors) or
               re.search(r"[^\n]*Could not trace the inferior process[^\n]*", errors))
    if refused:
        return ("ptrace is not permitted here, so gdb cannot trace the program (a container "
                "without CAP_SYS_PTRACE, kernel.yama.ptrace_scope, or gdb itself being traced): "
                + refused.group(0).strip())
    if said:
        return said.group(1)
    if status is None:
        return f"gdb did not finish within {limit + GRACE:.0f} s, and was killed"
    if not has_python(gdb):
        return (f"{gdb} has no Python, which the trace is written in (on Debian: apt-get "
                "install gdb)")
    first = next((line for line in errors.splitlines() if line.strip()), "no words")
    return f"gdb ran trace.py with status {status} and wrote no trace: {first}"


def make_page(page, settings, deadline, verbose):
    """Makes one page; returns what it says, or raises NotMade."""
    folder, source = page["dir"], page["source"]
    os.makedirs(folder, exist_ok=True)
    work = tempfile.mkdtemp(prefix="run-", dir=folder)
    home = program_home(work)
    program = os.path.join(home, PROGRAM)
    log = os.path.join(folder, "trace.log")
    details = []
    try:
        clean_earlier(folder, work, settings)
        if not os.path.isfile(source):
            raise NotMade(f"{source} is not there")
        # ---- The program ----
        command = [settings["compiler"], *settings["flags"], source, "-o", program]
        if verbose:
            # As a build log shows a compiler's line (blhc reads it there).
            print(shlex.join(command), flush=True)
        with open(os.path.join(work, "compile.log"), "wb") as words:
            status = run(command, deadline - time.monotonic(), cwd=work, stdout=words,
                         stderr=subprocess.STDOUT)
        with open(os.path.join(work, "compile.log"), encoding="utf-8", errors="replace") as words:
            compiled = words.read()
        details.append(f"{shlex.join(command)}\n{compiled}")
        if status is None:
            raise NotMade(f"{source} did not build for the trace before the run's deadline")
        if status != 0:
            first = next((line for line in compiled.splitlines() if "error" in line),
                         f"status {status}")
            raise NotMade(f"{source} does not build for the trace: {first}")
        # ---- The run under gdb ----
        limit = min(settings["time_limit"], deadline - time.monotonic())
        if limit < 1:
            raise NotMade("the run's deadline passed before its trace could start (the other "
                          f"pages took the {settings['time_limit'] + MARGIN} s it has)")
        trace = os.path.join(work, "trace.json")
        env = dict(os.environ, LESSON_TRACE=trace, LESSON_OUTPUT="stdout",
                   LESSON_SOURCE=source, LESSON_BUILT_WITH=settings["built_with"],
                   LESSON_TIME_LIMIT=str(int(limit)), LESSON_STEP_LIMIT=str(settings["step_limit"]),
                   LESSON_OUTPUT_LIMIT=str(settings["output_limit"]),
                   LESSON_PAGE_LIMIT=str(settings["page_limit"]), SHELL="/bin/sh")
        # The program by a path without blanks (in /tmp, or relative to gdb's
        # folder), and trace.py by its path in the environment: gdb expands a
        # "~" after a blank in a path.
        env["LESSON_SCRIPT"] = os.path.join(HERE, "trace.py")
        command = [settings["gdb"], "-batch", "-nx", "-iex", "set debuginfod enabled off",
                   "-ex", "python import os, runpy; runpy.run_path(os.environ['LESSON_SCRIPT'], "
                   "run_name='__main__')", program if home != work else f"./{PROGRAM}"]
        with open(os.path.join(work, "gdb.out"), "wb") as out, \
                open(os.path.join(work, "gdb.err"), "wb") as err:
            status = run(command, int(limit) + GRACE, cwd=work, env=env, stdout=out, stderr=err)
        texts = []
        for name in ("gdb.err", "gdb.out"):
            with open(os.path.join(work, name), encoding="utf-8", errors="replace") as words:
                texts.append(words.read())
        errors, output = texts
        details.append(f"gdb's standard error:\n{errors}\ngdb's standard output:\n{output}")
        if status == 130 or "lesson trace: interrupted" in errors:
            raise Interrupted()
        if status != 0 or not os.path.exists(trace):
            raise NotMade(why_gdb_failed(settings, status, errors, limit))
        # ---- The page ----
        with open(os.path.join(HERE, "page.html"), encoding="utf-8") as template:
            text = template.read()
        with open(trace, encoding="utf-8") as data:
            trace_text = data.read()
        with open(trace + ".html", encoding="utf-8") as view:
            text = text.replace("@TEXT@", view.read())
        text = text.replace("@TRACE@", trace_text)
        said = re.search(r"lesson trace: ([0-9]+ steps[^\n]*)", output)
        write_whole(log, "\n".join(details).encode())
        os.replace(trace, os.path.join(folder, "trace.json"))
        write_whole(page["page"], text.encode())
        return said.group(1) if said else "made"
    except NotMade as failure:
        failure.details = "\n".join(details)
        failure.log = log
        write_whole(log, f"{os.path.basename(page['page'])} not made: {failure.cause}\n\n"
                         f"{failure.details}".encode())
        for path in (page["page"], os.path.join(folder, "trace.json")):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if home != work:
            shutil.rmtree(home, ignore_errors=True)


def program_home(work):
    """Where the traced program is built: a folder of this run's own in /tmp, whose
    path has the same length on every machine. A static program's C library keeps
    its folder's name on the heap at start-up, so a path of another length would
    move every block the page draws, and two build folders would give two pages.
    Where /tmp cannot be written, the run's own folder."""
    try:
        return tempfile.mkdtemp(prefix="stack-demo-", dir="/tmp")
    except OSError:
        return work


def not_made_line(page, cause, log):
    name = os.path.basename(page["page"])
    if page.get("undefined") and cause.startswith("the program got SIG"):
        # A crash is one outcome of a program whose behaviour is undefined.
        return sys.stdout, (f"{name} not made: {cause}, one outcome of its undefined behaviour "
                            f"(details: {log})")
    return sys.stderr, f"{name} not made: {cause} (details: {log})"


def one_page(page, settings, settings_text, deadline, verbose, cached):
    """Makes one page (or, where its inputs are as when it was last made, says
    nothing); prints its one line; True where the page is there."""
    stamp = os.path.join(page["dir"], "trace.hash")
    log = os.path.join(page["dir"], "trace.log")
    name = os.path.basename(page["page"])
    if cached and not os.path.isfile(page["source"]):
        # A change that no longer applies: docs.py changed-mains has said why.
        for path in (page["page"], os.path.join(page["dir"], "trace.json")):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
        return False
    try:
        digest = inputs_hash(settings_text, page)
    except OSError:
        digest = None  # a source not there: said below
    if cached and digest:
        try:
            with open(stamp, encoding="ascii") as old:
                same = old.read() == digest
            if same and os.path.exists(page["page"]):
                return True
            if same and not os.path.exists(page["page"]):
                with open(log, encoding="utf-8", errors="replace") as words:
                    first = words.readline().rstrip("\n")
                cause = first.split(" not made: ", 1)[1]
                stream, line = not_made_line(page, cause, log)
                print(line, file=stream, flush=True)
                return False
        except (OSError, IndexError):
            pass
    try:
        said = make_page(page, settings, deadline, verbose)
        print(f"{name}: {said}", flush=True)
        made = True
    except NotMade as failure:
        stream, line = not_made_line(page, failure.cause, log)
        print(line, file=stream, flush=True)
        made = False
    except OSError as error:
        # A folder or file that cannot be written (the disk full, say).
        print(f"{name} not made: {error}", file=sys.stderr, flush=True)
        return False
    if digest:
        write_whole(stamp, digest.encode())
    return made


# ---- The run ----

def parallel_level():
    level = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "")
    if level.isdigit() and int(level) > 0:
        return int(level)
    jobs = re.search(r"(?:^|\s)(?:-j|--jobs=?)\s*([0-9]+)", os.environ.get("MAKEFLAGS", ""))
    if jobs and int(jobs.group(1)) > 0:
        return int(jobs.group(1))
    return os.cpu_count() or 1


def read_settings(path, options):
    with open(path, encoding="utf-8") as text:
        settings_text = text.read()
    settings = json.loads(settings_text)
    for key in ("gdb", "time_limit", "step_limit"):
        if getattr(options, key, None) is not None:
            settings[key] = getattr(options, key)
    return settings, settings_text + json.dumps(settings, sort_keys=True)


def stop_everything():
    STOPPING.set()
    with LOCK:
        sessions = list(SESSIONS)
    for sid in sessions:
        kill_session(sid)


def make_pages(pages, settings, settings_text, jobs, cached):
    """Makes the pages, JOBS at a time; a list of which are there."""
    deadline = time.monotonic() + settings["time_limit"] + MARGIN
    verbose = bool(os.environ.get("VERBOSE"))
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(jobs, len(pages))))
    futures = [pool.submit(one_page, page, settings, settings_text, deadline, verbose, cached)
               for page in pages]
    try:
        # In steps, so that Ctrl-C reaches this thread.
        while not all(future.done() for future in futures):
            concurrent.futures.wait(futures, timeout=0.2)
        return [future.result() for future in futures]
    except (KeyboardInterrupt, Interrupted):
        stop_everything()
        pool.shutdown(wait=False, cancel_futures=True)
        # Each page's worker removes its work folder once its session is dead.
        concurrent.futures.wait(futures, timeout=10)
        raise Interrupted() from None
    finally:
        pool.shutdown(wait=False)


def main(argv):
    parser = argparse.ArgumentParser(prog="pages.py", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    every = commands.add_parser("all", help="every page of a manifest")
    every.add_argument("--manifest", required=True)
    every.add_argument("--strict", action="store_true",
                       help="fail where a page whose program is not undefined is not made")
    single = commands.add_parser("one", help="the page of one main.cpp")
    single.add_argument("source")
    single.add_argument("--page")
    single.add_argument("--dir")
    single.add_argument("--strict", action="store_true")
    single.add_argument("--gdb")
    single.add_argument("--time-limit", dest="time_limit", type=int)
    single.add_argument("--step-limit", dest="step_limit", type=int)
    for command in (every, single):
        command.add_argument("--settings", required=True)
    options = parser.parse_args(argv)
    # The build goes on without its pages where this run has nothing to go by.
    failed = 0 if options.command == "all" else 2
    try:
        settings, settings_text = read_settings(options.settings, options)
    except (OSError, ValueError) as error:
        print(f"lesson pages not made: cannot read the settings {options.settings}: {error}",
              file=sys.stderr)
        return failed
    if options.command == "all":
        try:
            with open(options.manifest, encoding="utf-8") as text:
                pages = json.load(text)["pages"]
        except (OSError, ValueError, KeyError) as error:
            print(f"lesson pages not made: cannot read the manifest {options.manifest}: {error}",
                  file=sys.stderr)
            return failed
        made = make_pages(pages, settings, settings_text, parallel_level(), cached=True)
        # Asked for by name (STACK_DEMO_LESSON_PAGE=ON), every page is part of the build,
        # but one whose program's behaviour is undefined, whose crash is one of its outcomes.
        missing = [os.path.basename(page["page"]) for page, ok in zip(pages, made)
                   if not ok and not page.get("undefined")]
        if options.strict and missing:
            print(f"lesson pages: {', '.join(missing)} not made, and STACK_DEMO_LESSON_PAGE is "
                  "ON: each line above says why", file=sys.stderr)
            return 1
        return 0
    source = os.path.abspath(options.source)
    page = os.path.abspath(options.page or os.path.splitext(source)[0] + ".html")
    folder = os.path.abspath(options.dir or os.path.splitext(page)[0] + ".trace")
    made = make_pages([{"source": source, "page": page, "dir": folder}], settings,
                      settings_text, 1, cached=False)
    return 0 if made[0] or not options.strict else 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (KeyboardInterrupt, Interrupted):
        stop_everything()
        print("lesson pages: interrupted", file=sys.stderr, flush=True)
        os._exit(130)

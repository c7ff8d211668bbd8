# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""A command run as a reader runs it, for docs.py: bounded in time and output,
with the tools it needs found first (bytediff.py tells its output apart from
what a page shows)."""
from __future__ import annotations

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from typing import Dict, List, Optional, Sequence, Set, Tuple

from docpages import Case

# Each command's bound: the slowest (valgrind, gdb) take a few seconds.
STEP_SECONDS = 60
# A transcript shows a screenful or two; more is a runaway.
OUTPUT_LIMIT = 1 << 20
TOOLS = {
    "strace": ["-o", "/dev/null", "true"],
    "valgrind": ["-q", "true"],
    "script": ["-qc", "true", "/dev/null"],
    "gdb": ["-q", "-batch", "-ex", "run", "true"],
    "patch": ["--version"],
}


class Failure(Exception):
    """What a case cannot do, said in words."""


class Skip(Exception):
    """A tool that a case needs is missing or cannot work here."""


def indented(text: str, prefix: str = "    ") -> str:
    return "".join(prefix + line + "\n" for line in text.rstrip("\n").split("\n"))


# ---- Processes, bounded ----
# The process groups of the commands running now (a case runs its locales side
# by side): a Ctrl-C ends them with update-docs' worker, or with docs.py check,
# without a word (each command runs in a session of its own, so the
# terminal's Ctrl-C does not reach it).
_running: Set[int] = set()
_running_lock = threading.Lock()


def stop_all() -> None:
    """Kills every command that run() has running now."""
    with _running_lock:
        groups = list(_running)
    for group in groups:
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass


def _stop_worker(signum, frame) -> None:
    stop_all()
    os._exit(130)


def _worker() -> None:
    signal.signal(signal.SIGINT, _stop_worker)


def run(argv: Sequence[str], cwd: str, env: Dict[str, str],
        seconds: float = STEP_SECONDS) -> Tuple[Optional[int], bytes]:
    """The status (None on a timeout, -1 for too much output) and the output,
    standard error joined, its first OUTPUT_LIMIT + 1 bytes at most. The
    output goes to a file, as a reader's would to a terminal: a command that
    limits its own file size (ulimit -f) limits its shell's messages too, as a
    pipe would not."""
    with tempfile.TemporaryFile() as output:
        try:
            process = subprocess.Popen(list(argv), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        except OSError as error:
            return 127, ("%s: %s\n" % (argv[0], error.strerror)).encode()
        with _running_lock:
            _running.add(process.pid)
        status: Optional[int] = None
        deadline = time.monotonic() + seconds
        pause = 0.005
        try:
            # Until it ends, its time is up, or it has printed more than a
            # transcript can show.
            while status is None and time.monotonic() < deadline \
                    and os.fstat(output.fileno()).st_size <= OUTPUT_LIMIT:
                try:
                    status = process.wait(timeout=min(pause, max(0, deadline - time.monotonic())))
                except subprocess.TimeoutExpired:
                    pause = min(pause * 2, 0.1)
            if status is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                if os.fstat(output.fileno()).st_size > OUTPUT_LIMIT:
                    status = -1
        except BaseException:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise
        finally:
            with _running_lock:
                _running.discard(process.pid)
        output.seek(0)
        return status, output.read(OUTPUT_LIMIT + 1)


# ---- The tools a case needs ----
def _needs(case: Case) -> None:
    commands = "\n".join(step.text for step in case.steps if step.kind != "diff")
    path = os.environ.get("PATH", "")
    for tool, probe in TOOLS.items():
        if not re.search(r"(^|[ \n'|;(])%s " % re.escape(tool), commands):
            continue
        found = shutil.which(tool, path=path)
        if not found:
            raise Skip("%s is not installed" % tool)
        status, said = run([found] + probe, "/", dict(os.environ), 30)
        if status != 0:
            raise Skip("%s cannot run here: %s" % (tool, said.decode(errors="replace").strip()))
    if "-fsanitize=address" in commands:
        why = _probe("g++", ["-fsanitize=address"], "int main() { return 0; }\n")
        if why:
            raise Skip("AddressSanitizer cannot build or run a program here: " + why)
    match = re.search(r"(^|[ \n;&|(])(clang\+\+[-0-9]*) [^\n]*-stdlib=libc\+\+", commands)
    if match:
        compiler = match.group(2)
        source = "#include <list>\n#ifndef _LIBCPP_VERSION\n#error not libc++\n#endif\n"
        wanted = "libc++"
        if "_LIBCPP_HARDENING_MODE" in commands:
            source += ("#if _LIBCPP_VERSION < 180000\n#error libc++ before 18 has no hardening "
                       "mode\n#endif\n")
            wanted = "libc++ 18 or later"
        if not shutil.which(compiler, path=path):
            raise Skip("%s is not installed" % compiler)
        why = _probe(compiler, ["-std=c++17", "-stdlib=libc++"],
                     source + "int main() { return 0; }\n")
        if why:
            raise Skip("%s with %s cannot build or run a program here: %s"
                       % (compiler, wanted, why))


def _probe(compiler: str, flags: List[str], source: str) -> str:
    """"" where the compiler builds the source and the program runs, else why not."""
    found = shutil.which(compiler)
    if not found:
        return "%s is not installed" % compiler
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "probe.cpp"), "w") as f:
            f.write(source)
        status, said = run([found] + flags + ["probe.cpp", "-o", "probe"], folder,
                           dict(os.environ), 60)
        if status == 0:
            status, said = run(["./probe"], folder, {}, 30)
    return "" if status == 0 else "%s (status %s)" % (said.decode(errors="replace").strip(), status)

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""A changed main.cpp never stops, hangs or floods the build:

  check_failures.py --settings page-settings.json --main-cpp main.cpp
                    --page-of page-of.cmake --cmake cmake --work-dir dir

For each case below, main.cpp with some lines added after its last pop (and
headers before its first line) is made into a page by pages.py as the build
runs it (not --strict): each run succeeds within its bound, and either makes
the page or removes the old one and says why in one line, "lesson.html not
made: CAUSE (details: LOG)", where CAUSE holds what the case expects (with
{line}: the number of the line of the changed main.cpp that holds the
case's marker); no work file is left, and no process of the run. Two runs
at once into one page give the page of one alone; page-of.cmake works from
the source folder and from try/ with relative paths. All the runs go at
once; then pages.py all, run thrice, makes the page, does nothing, and makes
it again after its source changed. The time bound is 3 s for the endless
loop and 30 s for the others, the step bound 200, so that the suite waits
little.
"""
from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages.py")

# name: (headers, lines added after the last pop, marker of the line named in
# the cause, gdb ("" the build's), the cause, or "made", or "stopped": made,
# with the trace stopped short by the page's bound)
CASES = {
    "endless_loop": ("", "for (volatile int spin = 0; spin >= 0; spin = 0) {}", "spin >= 0", "",
                     "main did not return within 3 s (stopped at main.cpp:{line}: an endless "
                     "loop?)"),
    "crash": ("", "*static_cast<volatile int*>(nullptr) = 1;", "nullptr", "",
              "the program got SIGSEGV at main.cpp:{line}"),
    "abort": ("#include <cstdlib>", "std::abort();", "abort", "",
              "the program got SIGABRT at main.cpp:{line}"),
    "exit": ("#include <cstdlib>", "std::exit(3);", "", "",
             "the program exited with status 3 before main returned"),
    "many_steps": ("", "for (volatile int i = 0; i < 1000; i = i + 1) {\n        stack.size();\n"
                   "    }", "", "", "main did not return within 200 steps"),
    "much_output": ("", "for (;;) {\n        std::cout << std::string(4096, 'x');\n    }",
                    "4096", "", "the program wrote more than 16384 bytes to standard output "
                    "(stopped at main.cpp:{line})"),
    "no_python": ("", "", "", "gdb-without-python",
                  "{gdb} has no Python, which the trace is written in (on Debian: apt-get "
                  "install gdb)"),
    "ptrace_refused": ("", "", "", "gdb-traced", "ptrace is not permitted here"),
    "no_build": ("", "this is not C++;", "", "", "does not build for the trace: "),
    "reads_input": ("", "std::string line;\n    std::getline(std::cin, line);", "", "", "made"),
    "forks": ("#include <unistd.h>", "if (fork() == 0) {\n        sleep(200);\n        _exit(0);\n"
              "    }", "", "", "made"),
    "big_strings": ("", "std::string big(1 << 20, 'x');\n    for (int i = 0; i < 200; ++i) {\n"
                    "        stack.push_front(big);\n    }", "", "", "stopped"),
    "odd ~/folder#1": ("", "", "", "", "made"),
}


def changed_main(lines, headers, added):
    last_pop = max(n for n, line in enumerate(lines) if line == "    stack.pop_front();")
    before = ([headers] if headers else []) + lines[:last_pop + 1]
    changed = before + (["    " + added] if added else []) + lines[last_pop + 1:]
    return "\n".join(changed).split("\n")


def fake_gdbs(folder, real_gdb):
    """A gdb without Python, as gdb-minimal answers a Python script and a Python
    command, and the real gdb run under strace, which its program cannot then be
    traced under (one tracer a process); or None where there is no strace."""
    made = {"gdb-without-python": "#!/bin/sh\n"
            "echo 'Python scripting is not supported in this copy of GDB.' >&2\nexit 1\n"}
    strace = shutil.which("strace")
    if strace:
        made["gdb-traced"] = f"#!/bin/sh\nexec '{strace}' -f -o /dev/null '{real_gdb}' \"$@\"\n"
    for name, text in made.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as script:
            script.write(text)
        os.chmod(os.path.join(folder, name), 0o755)
    return strace


def left_running(folder):
    """The processes whose command line or folder is inside FOLDER."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as text:
                args = text.read().replace(b"\0", b" ").decode(errors="replace")
            cwd = os.readlink(f"/proc/{entry}/cwd")
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        if folder in args or cwd.startswith(folder):
            found.append(f"{entry} {args} (in {cwd})")
    return found


def judge(name, case, folder, status, seconds, errors, output, problems):
    expected = case[4]
    page = os.path.join(folder, "lesson.html")
    trace = os.path.join(folder, "work", "trace.json")
    left = [f for f in os.listdir(os.path.join(folder, "work")) if f.startswith("run-")]
    left += [f for f in os.listdir(folder) if f.startswith("lesson.html.")]
    problem = ""
    if status != 0:
        problem = f"status {status}"
    elif left:
        problem = f"left behind: {left}"
    elif expected in ("made", "stopped"):
        made = ""
        if os.path.exists(page):
            with open(page, encoding="utf-8") as text:
                made = text.read()
        if errors or made in ("", "an earlier page\n") or not os.path.exists(trace):
            problem = "no page made"
        elif expected == "stopped":
            with open(trace, encoding="utf-8") as text:
                steps = json.load(text)["steps"]
            size = os.path.getsize(page)
            if size > (4 << 20) + 65536:
                problem = f"the page has {size} bytes"
            elif not any("The trace stops here" in note for note in steps[-1]["notes"]):
                problem = "its last step does not say that the trace stops there, and why"
            elif "The trace stops here" not in made:
                problem = "the page does not say that the trace stops"
    elif os.path.exists(page) or os.path.exists(trace):
        problem = "the earlier page or trace is still there"
    else:
        lines = errors.splitlines(keepends=True)
        if (len(lines) != 1 or not lines[0].startswith("lesson.html not made: ") or
                " (details: " not in lines[0] or not lines[0].endswith(")\n")):
            problem = 'not one line "lesson.html not made: CAUSE (details: LOG)"'
        elif expected not in lines[0]:
            problem = "another cause"
    if name == "forks":
        running = left_running(folder)
        if running:
            problem = f"still running after the run: {running}"
        elif seconds > 20:
            problem = "the run waited for the forked child"
    if problem:
        problems.append(f"{name}: {problem}, in {seconds:.1f} s; expected \"{expected}\"; "
                        f"standard error:\n{errors}standard output:\n{output}")
    else:
        print(f"{name}: {seconds:.1f} s: {errors.strip() or output.strip()}")


def check_cached(work, options):
    """pages.py all, as the build runs it: made again where its source changed, and
    nothing done, or said, where nothing did."""
    folder = os.path.join(work, "cached")
    os.makedirs(folder)
    source = os.path.join(folder, "main.cpp")
    shutil.copy(options.main_cpp, source)
    manifest = os.path.join(folder, "pages.json")
    page = os.path.join(folder, "lesson.html")
    with open(manifest, "w", encoding="utf-8") as text:
        json.dump({"pages": [{"name": "lesson", "source": source, "page": page,
                              "dir": folder}]}, text)
    command = [sys.executable, "-B", PAGES, "all", "--settings", options.settings,
               "--manifest", manifest]
    said = []
    for change in ("", "", "// a comment\n"):
        if change:
            with open(source, "a", encoding="utf-8") as text:
                text.write(change)
        ran = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=60)
        made = os.stat(page).st_mtime_ns if os.path.exists(page) else None
        said.append((ran.returncode, ran.stdout + ran.stderr, made))
    (first, words1, made1), (second, words2, made2), (third, words3, made3) = said
    if [first, second, third] != [0, 0, 0] or not made1:
        return [f"cached: statuses {first}, {second}, {third}:\n{words1}{words2}{words3}"]
    if words2 or made2 != made1:
        return [f"cached: a second run with nothing changed made the page again: {words2}"]
    if "lesson.html: " not in words3 or made3 == made1:
        return [f"cached: a run after its source changed did not make the page again: {words3}"]
    print(f"cached: made, then nothing done, then made again after a change: {words3.strip()}")
    return []


def check_path_length(work, options):
    """The same page, byte for byte, from two folders whose paths differ in length:
    a static program's C library keeps its folder's name on the heap, which would
    move every block drawn."""
    with open(options.settings, encoding="utf-8") as text:
        settings = json.load(text)
    settings["flags"] = settings["flags"] + ["-static-pie"]
    variant = os.path.join(work, "static-settings.json")
    with open(variant, "w", encoding="utf-8") as text:
        json.dump(settings, text)
    pages = []
    for folder in ("short", "a-folder-whose-path-is-a-good-deal-longer/than-the-other"):
        folder = os.path.join(work, "path_length", folder)
        os.makedirs(folder)
        page = os.path.join(folder, "lesson.html")
        ran = subprocess.run([sys.executable, "-B", PAGES, "one", options.main_cpp, "--settings",
                              variant, "--page", page, "--dir", os.path.join(folder, "work")],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=90)
        if ran.returncode != 0 or not os.path.exists(page):
            if "does not build" in ran.stdout + ran.stderr:
                print("path_length: skipped: a static program does not build here:",
                      (ran.stdout + ran.stderr).strip().splitlines()[0])
                return []
            return [f"path_length: status {ran.returncode}:\n{ran.stdout}{ran.stderr}"]
        with open(page, "rb") as made:
            pages.append(made.read())
    if pages[0] != pages[1]:
        return ["path_length: a static program's pages from two folders of other path lengths "
                "differ"]
    print("path_length: a static program's page is the same from two path lengths")
    return []


def main(argv):
    parser = argparse.ArgumentParser(prog="check_failures.py")
    parser.add_argument("--settings", required=True)
    parser.add_argument("--main-cpp", dest="main_cpp", required=True)
    parser.add_argument("--page-of", dest="page_of", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--work-dir", dest="work_dir", required=True)
    options = parser.parse_args(argv)
    work = os.path.abspath(options.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(options.settings, encoding="utf-8") as text:
        settings = json.load(text)
    with open(options.main_cpp, encoding="utf-8") as text:
        lines = text.read().splitlines()
    strace = fake_gdbs(work, settings["gdb"])

    runs = {}
    cases = dict(CASES)
    if not strace:
        print("ptrace_refused: skipped: strace is not installed (on Debian: apt-get install "
              "strace), under which gdb may not trace its program")
        del cases["ptrace_refused"]
    for name, (headers, added, marker, gdb, expected) in cases.items():
        folder = os.path.join(work, name)
        os.makedirs(os.path.join(folder, "work"))
        source = changed_main(lines, headers, added)
        line = next((n for n, text in enumerate(source, 1) if marker and marker in text), 0)
        gdb_path = os.path.join(work, gdb) if gdb else ""
        cases[name] = (headers, added, marker, gdb, expected.format(line=line, gdb=gdb_path))
        with open(os.path.join(folder, "main.cpp"), "w", encoding="utf-8") as text:
            text.write("\n".join(source) + "\n")
        # A page of an earlier run, which must not outlive a failed one.
        with open(os.path.join(folder, "lesson.html"), "w", encoding="utf-8") as text:
            text.write("an earlier page\n")
        command = [sys.executable, "-B", PAGES, "one", os.path.join(folder, "main.cpp"),
                   "--settings", options.settings, "--page", os.path.join(folder, "lesson.html"),
                   "--dir", os.path.join(folder, "work"), "--step-limit", "200",
                   "--time-limit", "3" if name == "endless_loop" else "30"]
        if gdb:
            command += ["--gdb", gdb_path]
        runs[name] = command
    # Two runs at once into one page, beside the cases, against one alone after them.
    both = os.path.join(work, "concurrent")
    os.makedirs(both)
    for copy in ("1", "2"):
        runs[f"concurrent{copy}"] = [sys.executable, "-B", PAGES, "one", options.main_cpp,
                                     "--settings", options.settings, "--page",
                                     os.path.join(both, "both.html"), "--dir",
                                     os.path.join(both, "work")]
    # page-of.cmake with relative paths, from a source folder and from its try/.
    source_folder = os.path.join(work, "source")
    os.makedirs(os.path.join(source_folder, "try"))
    shutil.copy(options.main_cpp, os.path.join(source_folder, "try", "main.cpp"))
    os.symlink(os.path.dirname(os.path.dirname(os.path.abspath(options.page_of))),
               os.path.join(source_folder, "build"))
    relative = os.path.join("build", os.path.basename(os.path.dirname(options.page_of)),
                            os.path.basename(options.page_of))
    page_of_runs = {
        "page_of_from_source": ([options.cmake, "-DSOURCE=try/main.cpp", "-P", relative],
                                source_folder, os.path.join(source_folder, "try", "main.html")),
        "page_of_from_try": ([options.cmake, "-DSOURCE=main.cpp", "-DPAGE=other.html",
                              "-P", os.path.join("..", relative)],
                             os.path.join(source_folder, "try"),
                             os.path.join(source_folder, "try", "other.html")),
    }

    started = time.monotonic()
    processes = {}
    for name, command in runs.items():
        processes[name] = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
    for name, (command, cwd, _) in page_of_runs.items():
        processes[name] = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
    results = {}

    def wait(name, process):
        try:
            output, errors = process.communicate(timeout=90)
        except subprocess.TimeoutExpired:
            process.kill()
            output, errors = process.communicate()
        results[name] = (process.returncode, time.monotonic() - started, errors, output)

    waiting = [threading.Thread(target=wait, args=item) for item in processes.items()]
    for thread in waiting:
        thread.start()
    for thread in waiting:
        thread.join()

    problems = []
    for name, case in cases.items():
        status, seconds, errors, output = results[name]
        judge(name, case, os.path.join(work, name), status, seconds, errors, output, problems)
    for name, (_, _, page) in page_of_runs.items():
        status, seconds, errors, output = results[name]
        if status != 0 or not os.path.exists(page):
            problems.append(f"{name}: status {status}, {page} not made:\n{errors}{output}")
        else:
            print(f"{name}: {seconds:.1f} s: {output.strip()}")
    alone = subprocess.run(runs["concurrent1"][:-4] + ["--page", os.path.join(both, "alone.html"),
                                                       "--dir", os.path.join(both, "work")],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    statuses = [results["concurrent1"][0], results["concurrent2"][0], alone.returncode]
    if statuses != [0, 0, 0]:
        problems.append(f"concurrent: statuses {statuses}: {results['concurrent1'][2]}"
                        f"{results['concurrent2'][2]}{alone.stderr}")
    else:
        with open(os.path.join(both, "both.html"), "rb") as one, \
                open(os.path.join(both, "alone.html"), "rb") as other:
            if one.read() != other.read():
                problems.append("concurrent: the page of two runs at once differs from one made "
                                "alone")
    problems += check_cached(work, options)
    problems += check_path_length(work, options)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

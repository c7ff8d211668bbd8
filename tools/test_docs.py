# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""docs.py's command line: a case that it checks skipped with the reason, and
README's commands; and the small main.cpp and page that the tests of
doccase.py, docupdate.py and docchanges.py share."""
from __future__ import annotations

import contextlib
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs  # noqa: E402

MAIN = """// One push and one pop.
#include <list>
#include <string>
int main()
{
    std::list<std::string> stack;
    stack.push_front(std::string("A"));
    stack.pop_front();
    return 0;
}
"""

# A Try-it whose diff adds a push and whose guard says how many pushes that
# makes; one whose prose carries a value of its output and names a line of
# main.cpp in its prose and a command; and prose with what escapes used to
# be made of.
PAGE = """# Page

## Try it

### Push another
<!-- guard: output line "$((pushes + 1))", from "One push more" -->

One push more; <open>, <semicolon>, [ ] ; \\ stay as they are:

```diff
--- main.cpp
+++ main.cpp
@@ -7,2 +7,3 @@
     stack.push_front(std::string("A"));
+    stack.push_front(std::string("B"));
     stack.pop_front();
```

```console
$ grep -c push_front main.cpp
2
```

### Count the returns
<!-- guard: output line "{}", from "there are {} lines with return" -->
<!-- guard: line {} is the first line of main.cpp that holds "return 0" -->

Here there are 1 lines with return, the first on line 9:

```console
$ grep -c return main.cpp
1
$ sed -n "$(echo line 9 | cut -d' ' -f2)p" main.cpp
    return 0;
```
"""

HAVE = all(shutil.which(tool) for tool in ("bash", "git", "grep", "sed"))


def replaced(text, *pairs):
    for old, new in pairs:
        assert text.count(old) == 1, old
        text = text.replace(old, new)
    return text


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.main = self.path("main.cpp", MAIN)
        self.report = self.path("report.txt", "Stack\n")
        self.program = self.path("stack-demo", "#!/bin/sh\necho Stack\n")
        os.chmod(self.program, 0o755)

    def path(self, name, text=None):
        path = os.path.join(self.dir, name)
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        return path


class CommandLine(Folder):
    @unittest.skipUnless(HAVE, "bash, git, grep and sed are needed")
    def test_the_command_line_says_skipped(self):
        page = self.path("page.md", "## Run\n<!-- guard: output line \"x\", from \"x\" -->\n\n"
                         "x\n\n```console\n$ no-such-tool-here --version; strace -V\nx\n```\n")
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        os.symlink(shutil.which("bash"), os.path.join(bin_dir, "bash"))
        output = subprocess.run(
            [sys.executable, "-B", docs.__file__, "check", page, "section:run", "--main",
             self.main, "--program", self.program, "--report", self.report, "--work",
             os.path.join(self.dir, "work")], env={"PATH": bin_dir},
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual((output.returncode, output.stdout),
                         (0, b"skipped: strace is not installed\n"))

    def test_the_users_commands(self):
        page = self.path("README.md", "## Build and run\n\n```sh\nsudo apt-get install g++\n\n"
                         "g++ main.cpp\ncmake -S . -B build\n```\n\n## Run every test\n\n```sh\n"
                         "ctest\n```\n")
        for which, lines in [("install", "sudo apt-get install g++\n"),
                             ("build", "g++ main.cpp\ncmake -S . -B build\n"), ("test", "ctest\n")]:
            with self.subTest(which):
                said = io.StringIO()
                with contextlib.redirect_stdout(said):
                    self.assertEqual(docs.main(["commands", page, which]), 0)
                self.assertEqual(said.getvalue(), lines)

    @unittest.skipUnless(HAVE and sys.platform.startswith("linux"), "bash and /proc are needed")
    def test_ctrl_c_stops_a_check_and_its_commands(self):
        # The three locales' commands run side by side: one Ctrl-C to docs.py
        # check's process group ends them all, each in a session of its own.
        seconds = "58.%06d" % (os.getpid() % 1000000)
        page = self.path("page.md", "## Wait\n<!-- guard: output line \"x\", from \"x\" -->"
                         "\n\nx\n\n```console\n$ sleep %s; echo x\nx\n```\n" % seconds)

        def sleeping():
            count = 0
            for entry in os.listdir("/proc"):
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        count += f.read().split(b"\0")[:2] == [b"sleep", seconds.encode()]
                except OSError:
                    pass
            return count

        process = subprocess.Popen(
            [sys.executable, "-B", docs.__file__, "check", page, "section:wait", "--main",
             self.main, "--program", self.program, "--report", self.report, "--work",
             os.path.join(self.dir, "work")], stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            deadline = time.monotonic() + 30
            while sleeping() < 3 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(sleeping(), 3, "the three locales' commands never ran together")
            os.killpg(process.pid, signal.SIGINT)
            output, _ = process.communicate(timeout=20)
            self.assertEqual(process.returncode, 130, output)
            time.sleep(0.2)
            self.assertEqual(sleeping(), 0, "a locale's command outlived docs.py check")
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()

    def test_a_reader_that_goes_away(self):
        # docs.py list | head: the pipe closed before the listing is written.
        page = self.path("page.md", "".join(
            "## Part %d\n<!-- guard: output line \"x\", from \"x\" -->\n\nx\n\n"
            "```console\n$ echo x\nx\n```\n\n" % n for n in range(2000)))
        read, write = os.pipe()
        os.close(read)
        done = subprocess.run([sys.executable, "-B", docs.__file__, "list", page], stdout=write,
                              stderr=subprocess.PIPE, timeout=60)
        os.close(write)
        self.assertEqual((done.returncode, done.stderr), (1, b""))


if __name__ == "__main__":
    unittest.main()

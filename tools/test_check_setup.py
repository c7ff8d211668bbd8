# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""check_setup.py: the setup page's install lines against README's."""
from __future__ import annotations

import os
import shutil
import tempfile
import unittest

import check_setup

LINE = "sudo apt-get install --no-install-recommends g++ cmake gdb"
README = "# r\n\n## Build and run\n\n```sh\n%s\ng++ main.cpp\n```\n\n## Run every test\n\n" \
         "```sh\nctest\n```\n"


class Faults(unittest.TestCase):
    def test_cases(self):
        def section(title, line):
            return "## %s\n\n```sh\n%s\n```\n\n" % (title, line)
        # case, README's install line, setup.md | the faults said (their starts)
        for case, readme_line, setup, expected in [
            ("same", LINE, section("Linux (Debian)", LINE) + section("Chromebook", LINE), []),
            ("readme_added_a_tool", LINE + " valgrind", section("Linux", LINE),
             ["setup.md, in \"linux\", installs\n  %s\nand README.md installs\n  %s valgrind"
              % (LINE, LINE)]),
            ("chromebook_differs", LINE,
             section("Linux", LINE) + section("Chromebook", LINE.replace(" gdb", "")),
             ["setup.md, in \"chromebook\", installs"]),
            ("no_linux_line", LINE, section("Linux", "uname -a") + section("Chromebook", LINE),
             ["setup.md has no \"sudo apt-get install ...\" line in its Linux section"]),
        ]:
            with self.subTest(case=case):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                readme = os.path.join(folder, "README.md")
                page = os.path.join(folder, "setup.md")
                with open(readme, "w", encoding="utf-8") as f:
                    f.write(README % readme_line)
                with open(page, "w", encoding="utf-8") as f:
                    f.write("# Setup\n\n" + setup)
                said = check_setup.faults(readme, page)
                self.assertEqual(len(said), len(expected), said)
                for fault, start in zip(said, expected):
                    self.assertTrue(fault.startswith(start), fault)

    def test_try_its_named(self):
        chapter = "# The program\n\n## Try it\n\n### Watch the stack\n\nNeeds: a compiler.\n"
        apt = "## Linux\n\n```sh\n%s\n```\n\n" % LINE
        # case, setup.md's words | the faults said (their starts)
        for case, words, expected in [
            ("named", '[program.md](program.md): "Watch the stack".', []),
            ("named_after", '"Watch the stack" in [program.md](program.md) runs online.', []),
            ("renamed_across_lines", '"Watch the\nlist" in\n[program.md](program.md).',
             ['setup.md names the Try-it "Watch the list" of program.md, which has none']),
            ("renamed", '[program.md](program.md): "Watch the list".',
             ['setup.md names the Try-it "Watch the list" of program.md, which has none']),
            ("no_chapter", '"Watch the stack" in [memory.md](memory.md).',
             ['setup.md names the Try-it "Watch the stack" of memory.md, which cannot be read']),
        ]:
            with self.subTest(case=case):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                files = {"README.md": README % LINE, "program.md": chapter,
                         "setup.md": "# Setup\n\n" + apt + "## No install\n\n" + words + "\n"}
                for name, text in files.items():
                    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                        f.write(text)
                said = check_setup.faults(os.path.join(folder, "README.md"),
                                          os.path.join(folder, "setup.md"))
                self.assertEqual(len(said), len(expected), said)
                for fault, start in zip(said, expected):
                    self.assertTrue(fault.startswith(start), fault)


if __name__ == "__main__":
    unittest.main()

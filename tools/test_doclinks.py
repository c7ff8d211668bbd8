# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""doclinks.py on a small documentation folder: links rewritten to resolve there, and checked."""
from __future__ import annotations

import gzip
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import doclinks  # noqa: E402


class DocLinksTest(unittest.TestCase):
    def test_links(self):
        # the link as written | as installed beside lesson.html, OUTPUT.md (shipped as
        # OUTPUT.md.gz), LICENSE (as copyright) and examples/main.cpp
        cases = [
            ("[the page](build/lesson/lesson.html)", "[the page](lesson.html)"),
            ("[`build/lesson/lesson.html`](build/lesson/lesson.html#step=2)",
             "[`build/lesson/lesson.html`](lesson.html#step=2)"),
            ("[not made](build/lesson/lesson-gone.html).", "not made."),
            ("![a picture](build/lesson/gone.png)", "a picture"),
            ("[OUTPUT.md](OUTPUT.md#count-the-writes)", "[OUTPUT.md](OUTPUT.md.gz#count-the-writes)"),
            ("[the license](LICENSE)", "[the license](copyright)"),
            ("[`main.cpp`](main.cpp)", "[`main.cpp`](examples/main.cpp)"),
            ("[HACKING.md](HACKING.md \"guide\") and [x](https://a.test/b)",
             "HACKING.md and [x](https://a.test/b)"),
            ("[a part](#build-and-run)", "[a part](#build-and-run)"),
            ("`[code](HACKING.md)` stays", "`[code](HACKING.md)` stays"),
            ("```sh\n[in a block](HACKING.md)\n```", "```sh\n[in a block](HACKING.md)\n```"),
        ]
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "examples"))
            for name in ("lesson.html", "OUTPUT.md", "LICENSE", "examples/main.cpp"):
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write("x\n")
            readme = os.path.join(work, "README.md")
            with open(readme, "w", encoding="utf-8") as f:
                f.write("\n\n".join(written for written, _ in cases) + "\n")
            os.chmod(readme, 0o644)
            renames = {"OUTPUT.md": "OUTPUT.md.gz", "LICENSE": "copyright"}
            self.assertEqual(doclinks.rewrite_dir(work, renames), ["README.md"])
            with open(readme, encoding="utf-8") as f:
                got = f.read().split("\n\n")
            for (written, expected), line in zip(cases, got):
                with self.subTest(written):
                    self.assertEqual(line.rstrip("\n"), expected)
            self.assertEqual(os.stat(readme).st_mode & 0o777, 0o644)
            # Rewritten again, nothing changes.
            self.assertEqual(doclinks.rewrite_dir(work, renames), [])
            # Shipped as renamed, every link resolves; without copyright, one does not.
            os.rename(os.path.join(work, "LICENSE"), os.path.join(work, "copyright"))
            with open(readme, "rb") as f:
                data = f.read()
            with gzip.open(readme + ".gz", "wb") as f:
                f.write(data)
            os.remove(readme)
            with gzip.open(os.path.join(work, "OUTPUT.md.gz"), "wb") as f:
                f.write(b"[back](README.md.gz)\n")
            os.remove(os.path.join(work, "OUTPUT.md"))
            self.assertEqual(doclinks.unresolved(work), [])
            os.remove(os.path.join(work, "copyright"))
            done = subprocess.run([sys.executable, "-B", os.path.join(HERE, "doclinks.py"),
                                   "--check", work], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertEqual(done.stdout.decode(),
                             "README.md.gz: copyright does not resolve in %s\n" % work)


class SourcePages(unittest.TestCase):
    def test_links_of_the_source_pages(self):
        # a link in course/page.md | what --pages says of it ("" for nothing)
        cases = [
            ("[the next](next.md)", ""),
            ("[the program](../main.cpp) and [up](../README.md#build-and-run)", ""),
            ("[a part](#try-it), [another's](next.md#what-a-push-allocates)", ""),
            ("[its page](../build/lesson/lesson-gone.html)", ""),
            ("`[code](gone.md)` and\n```sh\n[in a block](gone.md)\n```", ""),
            ("[gone](gone.md)", "course/page.md: gone.md (no such file)"),
            ("[up too far](../../README.md)", "course/page.md: ../../README.md (no such file)"),
            ("[no such part](next.md#what-a-pop-frees)",
             "course/page.md: next.md#what-a-pop-frees (no heading #what-a-pop-frees there)"),
            ("[not here](#watch-it-run)",
             "course/page.md: #watch-it-run (no heading #watch-it-run there)"),
        ]
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "course"))
            for name, text in (("README.md", "# Top\n\n## Build and run\n"),
                               ("main.cpp", "int main() {}\n"),
                               ("course/next.md", "# Next\n\n### What a push allocates\n")):
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(text)
            for link, says in cases:
                with self.subTest(link):
                    page = os.path.join(work, "course", "page.md")
                    with open(page, "w", encoding="utf-8") as f:
                        f.write("# Page\n\n## Try it\n\n%s\n" % link)
                    found = [line.replace(work + os.sep, "").replace(os.sep, "/")
                             for line in doclinks.broken([page])]
                    self.assertEqual(found, [says] if says else [])


if __name__ == "__main__":
    unittest.main()

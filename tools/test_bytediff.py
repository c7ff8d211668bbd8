# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""bytediff.py: the difference of two outputs, made readable."""
from __future__ import annotations

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bytediff  # noqa: E402


class Showing(unittest.TestCase):
    def test_differences(self):
        #        expected, actual, what is said
        table = [(b"same\n", b"same\n", ""),
                 (b"a b\n", b"a\tb\n", "expected: \"a\u00b7b\\n\" <end>\n  actual:   \"a\\tb\\n\""),
                 (b"x\r\n", b"x\n", "byte offset 1, line 1, column 2"),
                 (b"one\ntwo\n", b"one\ntwo", "expected 8 bytes, got 7"),
                 (b"\x00\xff\n", b"\x00\xfe\n", "\"\\0\\xff\\n\""),
                 (b"line\n" * 3 + b"x" * 100 + b"\n", b"line\n" * 3 + b"x" * 99 + b"y\n",
                  "line 4, column 100")]
        for expected, actual, said in table:
            with self.subTest(actual):
                shown = bytediff.difference(expected, actual)
                self.assertIn(said, shown)
                if said:
                    self.assertIn("^\n", shown)


if __name__ == "__main__":
    unittest.main()

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""wholefile.write_whole: the new bytes or the old, never a mix or a leftover."""
from __future__ import annotations

import os
import stat
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wholefile  # noqa: E402


class WriteWholeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "page.md")

    def tearDown(self):
        self.folder.cleanup()

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def test_cases(self):
        # (bytes there before or None, mode before, bytes written, written?, mode after)
        cases = [
            (None, None, b"new\n", True, 0o666 & ~wholefile._UMASK),
            (b"old\n", 0o640, b"new\r\n\0", True, 0o640),
            (b"same\n", 0o600, b"same\n", False, 0o600),
            (b"same\n", 0o644, b"same\n plus", True, 0o644),
        ]
        for before, mode, data, written, mode_after in cases:
            with self.subTest(before=before, data=data):
                if os.path.exists(self.path):
                    os.remove(self.path)
                if before is not None:
                    with open(self.path, "wb") as f:
                        f.write(before)
                    os.chmod(self.path, mode)
                self.assertEqual(wholefile.write_whole(self.path, data), written)
                self.assertEqual(self.read(), data)
                self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), mode_after)
                self.assertEqual(os.listdir(self.folder.name), ["page.md"])

    def test_a_failed_write_leaves_the_old_file_and_no_new_one(self):
        with open(self.path, "wb") as f:
            f.write(b"old\n")
        with mock.patch("os.replace", side_effect=OSError("disk full")):
            with self.assertRaises(OSError):
                wholefile.write_whole(self.path, b"new\n")
        self.assertEqual(self.read(), b"old\n")
        self.assertEqual(os.listdir(self.folder.name), ["page.md"])


if __name__ == "__main__":
    unittest.main()

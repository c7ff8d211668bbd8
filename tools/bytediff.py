# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""Two outputs told apart byte by byte, for a person: where they first differ,
and that line in each with blanks, CR and control bytes made visible. For the
pages' commands (docs.py) and the lesson pages' output (check_trace.py)."""
from __future__ import annotations

from typing import Tuple


def _shown(data: bytes) -> Tuple[str, int]:
    text, width = "", 0
    for byte in data:
        piece = {0x20: "\u00b7", 0x5C: "\\\\", 0x0A: "\\n", 0x0D: "\\r", 0x09: "\\t",
                 0x00: "\\0"}.get(byte)
        if piece is None:
            piece = chr(byte) if 32 < byte < 127 else "\\x%02x" % byte
        text += piece
        width += len(piece)
    return text, width


def difference(expected: bytes, actual: bytes) -> str:
    """"" where the two are the same, else their first difference for a person:
    the sizes, the offset, line and column, and the line in each with blanks, CR
    and control bytes made visible."""
    if expected == actual:
        return ""
    offset = 0
    while offset < min(len(expected), len(actual)) and expected[offset] == actual[offset]:
        offset += 1
    line_start = expected.rfind(b"\n", 0, offset) + 1
    line = expected.count(b"\n", 0, offset) + 1

    def show(label: str, data: bytes) -> Tuple[str, int]:
        end = data.find(b"\n", line_start)
        stop = len(data) if end == -1 else end + 1
        start, before, after = line_start, "", ""
        if offset - 40 > start:
            start, before = offset - 40, "..."
        if offset + 40 < stop:
            stop, after = offset + 40, "..."
        elif stop == len(data):
            after = " <end>"
        head, head_width = _shown(data[start:offset])
        tail, _ = _shown(data[offset:stop])
        prefix = "  %s%s\"" % (label, before)
        return "%s%s%s\"%s\n" % (prefix, head, tail, after), len(prefix) + head_width

    want, caret = show("expected: ", expected)
    got, _ = show("actual:   ", actual)
    return ("  expected %d bytes, got %d\n  first difference: byte offset %d, line %d, "
            "column %d\n%s%s%s^\n  (\u00b7 is a space; \\n \\r \\t \\0 \\\\ and \\xNN are bytes "
            "as in C)\n" % (len(expected), len(actual), offset, line, offset - line_start + 1,
                            want, got, " " * caret))

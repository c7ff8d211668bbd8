# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The pages of a PDF file and their sizes in points, read as a printer would:
from the trailer's /Root through the page tree, following the cross-reference
table to each object. Enough of PDF for what a browser prints (a classic
cross-reference table, objects not packed in object streams); anything else is
a PdfError that says what it met."""
from __future__ import annotations

import re
from typing import Dict, List, Tuple, Union

# A4 in points (210 mm x 297 mm at 72 points an inch), and how far a page may
# be from it: browsers round the page size to their own units.
A4 = (595.28, 841.89)
A4_TOLERANCE = 2.0
# A page tree deeper than this is not one a browser wrote.
MAX_DEPTH = 32


class PdfError(Exception):
    pass


class Ref:
    def __init__(self, number: int):
        self.number = number

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Ref) and other.number == self.number

    def __repr__(self) -> str:
        return "Ref(%d)" % self.number


class Name(str):
    pass


_TOKEN = re.compile(rb"\s*(?:%[^\r\n]*\s*)*(<<|>>|\[|\]|/[^\s/\[\]()<>{}%]*|\((?:\\.|[^\\)])*\)|"
                    rb"<[0-9A-Fa-f\s]*>|[-+]?[0-9]*\.?[0-9]+|true|false|null|R|obj|endobj|stream)",
                    re.S)


def _parse(data: bytes, pos: int) -> Tuple[object, int]:
    """The PDF value at pos, and the offset after it."""
    match = _TOKEN.match(data, pos)
    if not match:
        raise PdfError("unreadable bytes at offset %d" % pos)
    token, pos = match.group(1), match.end()
    if token == b"<<":
        result: Dict[str, object] = {}
        while True:
            key, after = _parse(data, pos)
            if key == ">>":
                return result, after
            if not isinstance(key, Name):
                raise PdfError("a dictionary key that is not a name at offset %d" % pos)
            result[str(key)], pos = _parse(data, after)
    if token == b"[":
        items: List[object] = []
        while True:
            item, pos = _parse(data, pos)
            if item == "]":
                return items, pos
            items.append(item)
    if token in (b">>", b"]"):
        return token.decode(), pos
    if token.startswith(b"/"):
        return Name(token[1:].decode("latin-1")), pos
    if token[:1] in (b"(", b"<"):
        return token, pos
    if token in (b"true", b"false"):
        return token == b"true", pos
    if token == b"null":
        return None, pos
    if re.match(rb"[-+]?[0-9]+$", token):
        # "N G R" is a reference to object N.
        ref = re.compile(rb"\s+([0-9]+)\s+R\b").match(data, pos)
        if ref:
            return Ref(int(token)), ref.end()
        return int(token), pos
    if re.match(rb"[-+]?[0-9]*\.?[0-9]+$", token):
        return float(token), pos
    raise PdfError("unexpected %r at offset %d" % (token.decode("latin-1"), match.start(1)))


class Pdf:
    def __init__(self, data: bytes):
        if not data.startswith(b"%PDF-"):
            raise PdfError("it does not start with %PDF-: not a PDF file")
        self.data = data
        start = data.rfind(b"startxref")
        found = re.compile(rb"startxref\s+([0-9]+)").match(data, start) if start >= 0 else None
        if not found:
            raise PdfError("no startxref at its end: the file is cut short")
        self.offsets: Dict[int, int] = {}
        self.trailer = self._xref(int(found.group(1)))

    def _xref(self, offset: int) -> Dict[str, object]:
        data = self.data
        if not data.startswith(b"xref", offset):
            raise PdfError("no cross-reference table at offset %d (a cross-reference stream, "
                           "which this reader does not read?)" % offset)
        pos = offset + 4
        section = re.compile(rb"\s*([0-9]+)\s+([0-9]+)[ \t]*\r?\n?")
        while True:
            head = section.match(data, pos)
            if not head:
                break
            first, count = int(head.group(1)), int(head.group(2))
            pos = head.end()
            for number in range(first, first + count):
                entry = re.compile(rb"\s*([0-9]{10}) ([0-9]{5}) ([nf])").match(data, pos)
                if not entry:
                    raise PdfError("a broken cross-reference entry at offset %d" % pos)
                if entry.group(3) == b"n":
                    self.offsets.setdefault(number, int(entry.group(1)))
                pos = entry.end()
        trailer = re.compile(rb"\s*trailer").match(data, pos)
        if not trailer:
            raise PdfError("no trailer after the cross-reference table at offset %d" % offset)
        value, _ = _parse(data, trailer.end())
        if not isinstance(value, dict):
            raise PdfError("its trailer is not a dictionary")
        return value

    def get(self, value: object) -> object:
        """The value itself: an object that a reference names, read where the table says."""
        if not isinstance(value, Ref):
            return value
        offset = self.offsets.get(value.number)
        if offset is None:
            raise PdfError("object %d is not in the cross-reference table" % value.number)
        head = re.compile(rb"\s*([0-9]+)\s+[0-9]+\s+obj\b").match(self.data, offset)
        if not head or int(head.group(1)) != value.number:
            raise PdfError("object %d is not at offset %d, where the table puts it"
                           % (value.number, offset))
        result, _ = _parse(self.data, head.end())
        return result

    def pages(self) -> List[Tuple[float, float]]:
        """Each page's width and height in points, in order."""
        root = self.get(self.trailer.get("Root"))
        if not isinstance(root, dict) or "Pages" not in root:
            raise PdfError("its catalog (/Root) names no page tree")
        found: List[Tuple[float, float]] = []
        self._walk(root["Pages"], None, found, 0)
        return found

    def _walk(self, node_ref: object, box: Union[list, None], found: list, depth: int) -> None:
        if depth > MAX_DEPTH:
            raise PdfError("its page tree is deeper than %d, or loops" % MAX_DEPTH)
        node = self.get(node_ref)
        if not isinstance(node, dict):
            raise PdfError("a node of its page tree is not a dictionary")
        box = self.get(node.get("MediaBox", box))  # inherited from the tree above
        if node.get("Type") == "Page":
            if not (isinstance(box, list) and len(box) == 4
                    and all(isinstance(n, (int, float)) for n in box)):
                raise PdfError("a page has no MediaBox of four numbers")
            found.append((abs(box[2] - box[0]), abs(box[3] - box[1])))
            return
        kids = self.get(node.get("Kids"))
        if node.get("Type") != "Pages" or not isinstance(kids, list):
            raise PdfError("a node of its page tree is neither /Page nor /Pages with /Kids")
        for kid in kids:
            self._walk(kid, box, found, depth + 1)


def pages(data: bytes) -> List[Tuple[float, float]]:
    """The sizes of the pages of the PDF file's bytes, in points, in order."""
    return Pdf(data).pages()


def is_a4(size: Tuple[float, float]) -> bool:
    return all(abs(got - want) <= A4_TOLERANCE for got, want in zip(size, A4))

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""pdfpages.py: the pages of a PDF and their sizes, on small PDFs made here."""
from __future__ import annotations

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfpages  # noqa: E402

A4_BOX = b"[0 0 594.95996 841.91998]"
LETTER_BOX = b"[0 0 612 792]"


def pdf(objects: dict, root: int = 1, xref_at: int = -1) -> bytes:
    """A PDF of these objects (number: body) with its cross-reference table and trailer."""
    data = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(data)
        data += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    size = max(objects) + 1
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        used = b"n" if number in offsets else b"f"
        data += b"%010d 00000 %s \n" % (offsets.get(number, 0), used)
    data += b"trailer\n<</Size %d\n/Root %d 0 R\n/ID [<00ff> <00FF>]>>\n" % (size, root)
    data += b"startxref\n%d\n%%%%EOF\n" % (xref if xref_at < 0 else xref_at)
    return data


def pages_of(count: int, box: bytes = A4_BOX) -> dict:
    kids = b" ".join(b"%d 0 R" % (3 + n) for n in range(count))
    objects = {1: b"<</Type /Catalog\n/Pages 2 0 R>>",
               2: b"<</Type /Pages\n/Kids [%s]\n/Count %d>>" % (kids, count)}
    for n in range(count):
        objects[3 + n] = (b"<</Type /Page\n/MediaBox %s\n/Parent 2 0 R\n/Contents %d 0 R>>"
                          % (box, 10 + n))
        objects[10 + n] = b"<</Filter /FlateDecode\n/Length 3>> stream\nx\x9c\x03\nendstream"
    return objects


class Pages(unittest.TestCase):
    def test_sizes(self):
        nested = {1: b"<</Type /Catalog /Pages 2 0 R>>",
                  # The size set once, at the tree's root, for each page under it.
                  2: b"<</Type /Pages /MediaBox %s /Kids [3 0 R 5 0 R] /Count 3>>" % A4_BOX,
                  3: b"<</Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /Parent 2 0 R>>",
                  4: b"<</Type /Page /Parent 3 0 R % a comment\n/Annots [(a \\) b)]>>",
                  5: b"<</Type /Page /Parent 2 0 R /MediaBox %s>>" % LETTER_BOX,
                  6: b"<</Type /Page /Parent 3 0 R>>"}
        a4, letter = (594.95996, 841.91998), (612, 792)
        #        what, the PDF, its pages
        table = [("one page", pdf(pages_of(1)), [a4]),
                 ("two pages", pdf(pages_of(2)), [a4, a4]),
                 ("letter", pdf(pages_of(1, LETTER_BOX)), [letter]),
                 ("a tree, a size inherited", pdf(nested), [a4, a4, letter])]
        for what, data, sizes in table:
            with self.subTest(what):
                self.assertEqual(pdfpages.pages(data), sizes)

    def test_unreadable(self):
        good = pdf(pages_of(1))
        no_box = pages_of(1)
        no_box[3] = b"<</Type /Page /Parent 2 0 R>>"
        loop = pages_of(1)
        loop[2] = b"<</Type /Pages /Kids [2 0 R] /Count 1>>"
        #        what, the bytes, what is said
        table = [("not a PDF", b"<html>", "not a PDF file"),
                 ("cut short", good[:len(good) // 2], "no startxref"),
                 ("a cross-reference stream", pdf(pages_of(1), xref_at=9),
                  "no cross-reference table at offset 9"),
                 ("a missing object", pdf(pages_of(1), root=7), "object 7 is not in the"),
                 ("no page size", pdf(no_box), "no MediaBox"),
                 ("a loop", pdf(loop), "deeper than")]
        for what, data, said in table:
            with self.subTest(what):
                with self.assertRaises(pdfpages.PdfError) as caught:
                    pdfpages.pages(data)
                self.assertIn(said, str(caught.exception))

    def test_a4(self):
        for size, a4 in [((594.96, 841.92), True), ((595.28, 841.89), True),
                         ((612, 792), False), ((841.92, 594.96), False), ((590, 841.9), False)]:
            with self.subTest(size):
                self.assertEqual(pdfpages.is_a4(size), a4)


if __name__ == "__main__":
    unittest.main()

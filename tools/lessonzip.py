# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The lesson pages as one zip that opens offline: every page the build made,
in one folder with an index.html that lists them by title and carries their
licence line.

    lessonzip.py make --manifest build/lesson/pages.json --out FILE.zip --folder NAME
    lessonzip.py check --archive FILE.zip --log BUILD.log --changes lesson/changes.txt

make reads the build's manifest and packs each page that is there, in its
order, but the model answers' (the teachers', which students do not get); a
page that was not made is left out, said in one line, and where no
page is there (or the pages cannot be read) the zip is not made and the old
one removed, said in one line: make never fails a build. The zip is written
whole, its entries in the manifest's order, dated 1980-01-01 (the first date a
zip can hold) and readable by all, so that two builds of the same pages give
the same bytes.

check is the release's: the zip holds FOLDER/index.html and each page that the
build's log says was made ("NAME.html: ..."), but those that changes.txt marks
"answer PAGE", and nothing else; each link and
source of each page resolves to a file in the zip or to a place in a page, and
no page names a network address (an XML namespace name, which a browser never
fetches, aside). It prints each fault in one line and exits 1.
"""
from __future__ import annotations

import argparse
import html
import html.parser
import io
import json
import os
import posixpath
import re
import sys
import zipfile
from typing import Dict, List, Optional, Sequence, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from docchanges import read_changes  # noqa: E402
from docrun import Failure  # noqa: E402
from wholefile import write_whole  # noqa: E402

# What a zip of the pages may hold: 16 pages of 4 MiB (pages.py's bound) fit.
SIZE_LIMIT = 64 * 1024 * 1024
DATE = (1980, 1, 1, 0, 0, 0)
# Names that look like addresses but are only names: a browser fetches none.
NAMESPACES = ("http://www.w3.org/2000/svg", "http://www.w3.org/1999/xhtml",
              "http://www.w3.org/1999/xlink", "http://www.w3.org/XML/1998/namespace")
ADDRESS = re.compile(r"\b[A-Za-z][A-Za-z0-9+.-]*://[^\s\"'<>)]*")
LICENCE = re.compile(r'<p id="licence">.*?</p>', re.S)


def title(name: str) -> str:
    """The index's title of the page NAME.html: lesson.html is main.cpp as it
    stands; lesson-stack-over-deque.html is "Stack over deque"."""
    if name == "lesson":
        return "main.cpp as it stands"
    words = name[len("lesson-"):] if name.startswith("lesson-") else name
    words = words.replace("-", " ")
    return words[:1].upper() + words[1:]


def licence_line(page: str) -> Optional[str]:
    """The page's licence paragraph, as the page has it, or None."""
    found = LICENCE.search(page)
    return found.group(0) if found else None


def index_html(pages: List[str], licence: str) -> str:
    """index.html: a link to each NAME.html of pages, by its title, then licence."""
    items = "".join('<li><a href="%s.html">%s</a></li>\n'
                    % (html.escape(name), html.escape(title(name))) for name in pages)
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>stack-demo: the lesson pages</title>\n"
            "<style>body { font-family: sans-serif; max-width: 40em; margin: 2em auto; "
            "padding: 0 1em; line-height: 1.5; }</style>\n</head>\n<body>\n"
            "<h1>stack-demo: the lesson pages</h1>\n"
            "<p>Each page is main.cpp, or main.cpp after one change of the course, run "
            "line by line under gdb: press Next to take a step. The pages need no "
            "network: open them straight from this folder.</p>\n"
            "<ul>\n%s</ul>\n%s\n</body>\n</html>\n" % (items, licence))


def pack(folder: str, files: List[Tuple[str, bytes]]) -> bytes:
    """The zip of files (name, bytes) in folder/, in that order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files:
            entry = zipfile.ZipInfo(folder + "/" + name, DATE)
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    return buffer.getvalue()


def make(manifest: str, out: str, folder: str) -> int:
    """Packs the manifest's pages that are there into out, or removes out,
    saying why in one line; 0 either way."""
    zip_name = os.path.basename(out)

    def left_out(why: str) -> int:
        try:
            os.remove(out)
        except OSError:
            pass
        print("%s not made: %s" % (zip_name, why), flush=True)
        return 0

    try:
        with open(manifest, encoding="utf-8") as f:
            entries = json.load(f)["pages"]
        listed = [(entry["name"], entry["page"]) for entry in entries
                  if not entry.get("answer", False)]
    except (OSError, ValueError, KeyError, TypeError) as error:
        return left_out("cannot read the pages' manifest %s: %s" % (manifest, error))
    files: List[Tuple[str, bytes]] = []
    names: List[str] = []
    missing: List[str] = []
    total = 0
    for name, path in listed:
        try:
            size = os.path.getsize(path)
            if total + size > SIZE_LIMIT:
                return left_out("the pages are more than %d MiB" % (SIZE_LIMIT >> 20))
            with open(path, "rb") as f:
                data = f.read(SIZE_LIMIT + 1)
        except FileNotFoundError:
            missing.append(name + ".html")
            continue
        except OSError as error:
            return left_out("cannot read %s: %s" % (path, error))
        total += len(data)
        files.append((name + ".html", data))
        names.append(name)
    if not files:
        return left_out("no lesson page was made")
    licence = licence_line(files[0][1].decode("utf-8", "replace"))
    if licence is None:
        return left_out("%s has no licence line (<p id=\"licence\">)" % files[0][0])
    files.insert(0, ("index.html", index_html(names, licence).encode("utf-8")))
    try:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        write_whole(out, pack(folder, files))
    except OSError as error:
        return left_out("cannot write it: %s" % error)
    said = "%s: index.html and %d pages" % (zip_name, len(names))
    if missing:
        said += ", without %s (not made)" % ", ".join(missing)
    print(said, flush=True)
    return 0


class _References(html.parser.HTMLParser):
    """Each href and src of a page."""

    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.found: List[str] = []

    def handle_starttag(self, tag, attrs) -> None:
        self.found.extend(value or "" for key, value in attrs if key in ("href", "src"))


def faults(files: Dict[str, bytes], folder: str, made: List[str],
           answers: Sequence[str] = ()) -> List[str]:
    """What is wrong with a zip holding files (its names: bytes), in folder/,
    of a build that made the pages made (NAME.html), the model answers'
    (answers: NAME) among them."""
    said: List[str] = []
    answer_pages = [folder + "/" + name + ".html" for name in answers]
    expected = sorted([folder + "/index.html"] + [folder + "/" + page for page in made
                                                  if folder + "/" + page not in answer_pages])
    if sorted(files) != expected:
        for name in sorted(set(expected) - set(files)):
            said.append("%s is not in the zip" % name)
        for name in sorted(set(files) - set(expected)):
            if name in answer_pages:
                said.append("%s is in the zip, and is a model answer's page, which students "
                            "do not get" % name)
            else:
                said.append("%s is in the zip, and is not a page that the build made" % name)
    for name in sorted(files):
        text = files[name].decode("utf-8", "replace")
        for address in ADDRESS.findall(text):
            if address not in NAMESPACES:
                said.append("%s names the network address %s" % (name, address))
        parser = _References()
        parser.feed(text)
        parser.close()
        for reference in parser.found:
            target = reference.split("#", 1)[0]
            if target == "" or ADDRESS.match(reference):
                continue  # a place in the page itself, or an address: said above
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(name), target))
            if resolved not in files:
                said.append("%s links to %s, which is not in the zip" % (name, reference))
    return said


def made_pages(log: str) -> List[str]:
    """The pages that a build's log says were made: its lines "NAME.html: ..."."""
    return re.findall(r"^([A-Za-z0-9_.-]+\.html): ", log, re.M)


def check(archive: str, log_path: str, changes: str) -> int:
    folder = os.path.basename(archive)
    folder = folder[:-len(".zip")] if folder.endswith(".zip") else folder
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            made = made_pages(f.read())
        answers = read_changes(changes)[1]["answer"]
        with zipfile.ZipFile(archive) as opened:
            if sum(entry.file_size for entry in opened.infolist()) > SIZE_LIMIT:
                print("%s unpacks to more than %d MiB" % (archive, SIZE_LIMIT >> 20))
                return 1
            files = {entry.filename: opened.read(entry) for entry in opened.infolist()}
    except (OSError, zipfile.BadZipFile, Failure) as error:
        print("%s cannot be checked: %s" % (archive, error))
        return 1
    if not made:
        print("%s names no lesson page made (\"NAME.html: ...\")" % log_path)
        return 1
    said = faults(files, folder, made, answers)
    for line in said:
        print(line)
    if said:
        return 1
    held = [page for page in made if page[:-len(".html")] not in answers]
    print("%s: index.html and %d pages: %s" % (os.path.basename(archive), len(held),
                                              ", ".join(held)))
    return 0


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    making = commands.add_parser("make")
    making.add_argument("--manifest", required=True)
    making.add_argument("--out", required=True)
    making.add_argument("--folder", required=True)
    checking = commands.add_parser("check")
    checking.add_argument("--archive", required=True)
    checking.add_argument("--log", required=True)
    checking.add_argument("--changes", required=True)
    args = parser.parse_args(argv)
    try:
        if args.command == "make":
            return make(args.manifest, args.out, args.folder)
        return check(args.archive, args.log, args.changes)
    except KeyboardInterrupt:
        print("lessonzip.py: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main())

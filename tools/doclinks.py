# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The links of installed Markdown documents, made to resolve where they are installed.

    python3 tools/doclinks.py DIR [OLD=NEW...]
        rewrites each Markdown file in DIR (*.md) so that every relative link
        resolves in DIR: a target that DIR holds stays; one that DIR holds
        under another folder (build/lesson/lesson.html, main.cpp) points
        there (lesson.html, examples/main.cpp); OLD=NEW says that the file
        OLD is shipped as NEW (README.md=README.md.gz, LICENSE=copyright),
        and a link to OLD points to NEW; a link to anything else is left
        out, its text kept. Only the link targets change.
    python3 tools/doclinks.py --check DIR
        lists each relative link of DIR's Markdown files (*.md, *.md.gz) whose
        target DIR does not hold, and fails if there is one
    python3 tools/doclinks.py --pages PAGE...
        lists each relative link of the source tree's PAGES whose target is
        not there from the page's folder, or whose #part is no heading of a
        Markdown target (its slug as a forge makes it: lower case, blanks
        as "-", other punctuation gone), and fails if there is one; a link
        into a build folder (build/...), which the build makes, is not
        looked for

Links are Markdown's inline ones, [text](target) and ![text](target),
outside code blocks and code spans; a target with a scheme (https:, mailto:)
or only a fragment (#part) is not a file's. Files are written whole.
"""
from __future__ import annotations

import gzip
import os
import re
import sys
from typing import Callable, Dict, List, Optional

from wholefile import write_whole

MAX_BYTES = 4 * 1024 * 1024
FENCE = re.compile(r"^ {0,3}(```|~~~)")
# A code span, or an inline link: [text](target "title").
INLINE = re.compile(r"(`+)(?:.*?)\1|(!?\[(?:[^\]\\]|\\.)*\])\(([^()\s]+)((?:\s+\"[^\"]*\")?)\)")


class DocError(Exception):
    """What cannot be done, in words."""


def _is_file_target(target: str) -> bool:
    return not re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target) and not target.startswith("#")


def _rewrite(text: str, resolve: Callable[[str, str], Optional[str]],
             own_parts: bool = False) -> str:
    """text with each link's target given by resolve(path, #part) (None: the link
    left out); with own_parts, a link to a part of the page itself too, as
    resolve("", part)."""
    out: List[str] = []
    fenced = None
    for line in text.split("\n"):
        fence = FENCE.match(line)
        if fenced:
            if fence and fence.group(1) == fenced:
                fenced = None
            out.append(line)
            continue
        if fence:
            fenced = fence.group(1)
            out.append(line)
            continue

        def link(match: "re.Match[str]") -> str:
            if match.group(1):
                return match.group(0)
            label, target, title = match.group(2), match.group(3), match.group(4)
            if not _is_file_target(target) and not (own_parts and target.startswith("#")):
                return match.group(0)
            path, hash_, fragment = target.partition("#")
            new = resolve(path, fragment)
            if new is None:
                return label[2:-1] if label.startswith("!") else label[1:-1]
            return "%s(%s%s%s%s)" % (label, new, hash_, fragment, title)

        out.append(INLINE.sub(link, line))
    return "\n".join(out)


def _read(path: str) -> str:
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read(MAX_BYTES + 1)
    if len(data) > MAX_BYTES:
        raise DocError("%s is larger than %d bytes" % (path, MAX_BYTES))
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        raise DocError("%s is not UTF-8" % path) from None


def _files(directory: str) -> List[str]:
    found = []
    for root, _, names in os.walk(directory):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), directory).replace(os.sep, "/"))
    return sorted(found)


def rewrite_dir(directory: str, renames: Dict[str, str]) -> List[str]:
    """Rewrites DIR's *.md files; returns the files written."""
    files = _files(directory)
    shipped = set(files) | set(renames.values())

    def resolve(path: str, fragment: str) -> Optional[str]:
        path = os.path.normpath(path).replace(os.sep, "/") if path else path
        if path in renames:
            return renames[path]
        if path in shipped:
            return path
        # Installed in another folder of DIR: the one file of that name.
        base = path.rsplit("/", 1)[-1]
        elsewhere = [f for f in files if f.rsplit("/", 1)[-1] == base]
        if len(elsewhere) == 1:
            return renames.get(elsewhere[0], elsewhere[0])
        return None

    written = []
    for name in files:
        if "/" in name or not name.endswith(".md"):
            continue
        path = os.path.join(directory, name)
        text = _read(path)
        new = _rewrite(text, resolve)
        if new != text:
            write_whole(path, new.encode("utf-8"))
            written.append(name)
    return written


def unresolved(directory: str) -> List[str]:
    """Each link of DIR's *.md and *.md.gz whose target DIR does not hold."""
    files = set(_files(directory))
    missing: List[str] = []
    for name in sorted(files):
        if "/" in name or not re.search(r"\.md(\.gz)?$", name):
            continue

        def resolve(path: str, fragment: str) -> Optional[str]:
            if os.path.normpath(path).replace(os.sep, "/") not in files:
                missing.append("%s: %s" % (name, path))
            return path

        _rewrite(_read(os.path.join(directory, name)), resolve)
    return missing


def _anchor(heading: str) -> str:
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def broken(pages: List[str]) -> List[str]:
    """Each link of the source PAGES that does not resolve, "PAGE: TARGET (why)"."""
    found: List[str] = []
    for page in pages:
        folder = os.path.dirname(page)

        def resolve(target: str, part: str, page: str = page, folder: str = folder) -> str:
            if "build" in target.split("/"):
                return target  # made by the build
            path = os.path.normpath(os.path.join(folder, target)) if target else page
            link = target + ("#" + part if part else "")
            if not os.path.exists(path):
                found.append("%s: %s (no such file)" % (page, link))
            elif part and path.endswith(".md"):
                headings = re.findall(r"^#+ (.*)$", _read(path), re.M)
                if part not in {_anchor(h) for h in headings}:
                    found.append("%s: %s (no heading #%s there)" % (page, link, part))
            return target

        _rewrite(_read(page), resolve, own_parts=True)
    return found


def main(argv: List[str]) -> int:
    usage = ("usage: doclinks.py DIR [OLD=NEW...]\n"
             "       doclinks.py --check DIR\n"
             "       doclinks.py --pages PAGE...\n")
    try:
        if len(argv) >= 2 and argv[0] == "--pages":
            missing = broken(argv[1:])
            for line in missing:
                sys.stdout.write("%s\n" % line)
            return 1 if missing else 0
        if len(argv) == 2 and argv[0] == "--check":
            missing = unresolved(argv[1])
            for line in missing:
                sys.stdout.write("%s does not resolve in %s\n" % (line, argv[1]))
            return 1 if missing else 0
        if not argv or argv[0].startswith("-") or any("=" not in a for a in argv[1:]):
            sys.stderr.write(usage)
            return 2
        rewrite_dir(argv[0], dict(a.split("=", 1) for a in argv[1:]))
        return 0
    except DocError as error:
        sys.stderr.write("doclinks.py: %s\n" % error)
    except OSError as error:
        sys.stderr.write("doclinks.py: %s\n" % error)
    except KeyboardInterrupt:
        sys.stderr.write("doclinks.py: interrupted\n")
        return 130
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

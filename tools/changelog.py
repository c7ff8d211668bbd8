# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""CHANGELOG.md's entries, and the Debian changelog made from them.

    python3 tools/changelog.py json CHANGELOG.md
        the entries, newest first, as JSON: each one's heading, version
        ("Unreleased" for that one), date ("" if none) and line
    python3 tools/changelog.py date CHANGELOG.md VERSION
        the date of VERSION's entry
    python3 tools/changelog.py debian CHANGELOG.md PACKAGE MAINTAINER OUTPUT
        the Debian changelog: each dated entry ("## [VERSION] - YYYY-MM-DD")
        becomes an entry, its "### Kind" headings items with its list items
        below them; an entry without a date, such as [Unreleased], is left out

CHANGELOG.md gives days only. A Debian entry is dated at midnight UTC plus
one second for each older entry of the same day, so that two releases on one
day keep their order and the newest entry is newer than the one before, as
dpkg and lintian (latest-changelog-entry-without-new-date) need; the day
stays the one CHANGELOG.md gives.
"""
from __future__ import annotations

import datetime
import email.utils
import json
import os
import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

# A heading "## [VERSION]" or "## [VERSION] - YYYY-MM-DD"; anything may follow.
HEADING = re.compile(r"## \[([^\]]+)\](?: - ([0-9]+-[0-9]+-[0-9]+))?")
LINK = re.compile(r"\[([^\]]+)\]: *(\S+)")
# Lintian's limit for a line of a Debian changelog.
DEBIAN_WIDTH = 80
MAX_BYTES = 4 * 1024 * 1024


class ChangelogError(Exception):
    """What is wrong with a changelog, in words, naming its line."""


@dataclass
class Section:
    kind: str                  # "Added", "Changed"...
    bullets: List[List[str]] = field(default_factory=list)  # each item's lines, unindented


@dataclass
class Entry:
    heading: str     # the line as written, "## [1.0.0] - 2026-12-21"
    version: str     # "1.0.0", or "Unreleased"
    date: str        # "2026-12-21", or "" where the heading has none
    line: int        # the heading's line number
    sections: List[Section] = field(default_factory=list)

    @property
    def unreleased(self) -> bool:
        return self.version == "Unreleased"


@dataclass
class Changelog:
    entries: List[Entry]
    links: List[Tuple[str, str]]  # "[1.0.0]: URL" lines at the end, as (label, URL)

    def entry(self, version: str) -> Optional[Entry]:
        return next((e for e in self.entries if e.version == version), None)


def parse(text: str, name: str = "CHANGELOG.md") -> Changelog:
    entries: List[Entry] = []
    links: List[Tuple[str, str]] = []
    seen = {}
    bullet: Optional[List[str]] = None
    for number, line in enumerate(text.split("\n"), 1):
        heading = HEADING.match(line)
        if heading:
            version, day = heading.group(1), heading.group(2) or ""
            if version in seen:
                raise ChangelogError("%s line %d: [%s] has an entry already, at line %d: "
                                     "give each version one" % (name, number, version,
                                                                seen[version]))
            seen[version] = number
            entries.append(Entry(line, version, day, number))
            bullet = None
            continue
        link = LINK.match(line)
        if link:
            links.append((link.group(1), link.group(2)))
            continue
        if line.startswith("## "):
            # Another level-two heading ends the entries' lists.
            entries.append(Entry(line, "", "", number))
            bullet = None
            continue
        if not entries:
            continue
        entry = entries[-1]
        kind = re.match(r"### (.+)$", line)
        item = re.match(r"[-*] (.+)$", line)
        more = re.match(r"  +(.+)$", line)
        if kind:
            entry.sections.append(Section(kind.group(1)))
            bullet = None
        elif item:
            if not entry.sections:
                entry.sections.append(Section(""))
            bullet = [item.group(1)]
            entry.sections[-1].bullets.append(bullet)
        elif more and bullet is not None:
            bullet.append(more.group(1))
        elif more:
            # Indented text with no item before it still goes below its heading.
            if not entry.sections:
                entry.sections.append(Section(""))
            bullet = ["", more.group(1)]
            entry.sections[-1].bullets.append(bullet)
    return Changelog([e for e in entries if e.version], links)


def read(path: str) -> Changelog:
    with open(path, "rb") as f:
        data = f.read(MAX_BYTES + 1)
    if len(data) > MAX_BYTES:
        raise ChangelogError("%s is larger than %d bytes" % (path, MAX_BYTES))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ChangelogError("%s line %d is not UTF-8" % (
            path, data[:error.start].count(b"\n") + 1)) from None
    return parse(text, os.path.basename(path))


def _day(entry: Entry) -> datetime.datetime:
    try:
        return datetime.datetime.strptime(entry.date, "%Y-%m-%d").replace(
            tzinfo=datetime.timezone.utc)
    except ValueError:
        raise ChangelogError("line %d: [%s] has the date %s, which is no day of the calendar "
                             "(YYYY-MM-DD)" % (entry.line, entry.version, entry.date)) from None


def _wrapped(first: str, indent: str, text: str) -> List[str]:
    """text after first, then at indent, in lines of at most DEBIAN_WIDTH where blanks allow."""
    out: List[str] = []
    line = first + text
    while len(line) > DEBIAN_WIDTH:
        cut = line.rfind(" ", len(indent) + 1, DEBIAN_WIDTH + 1)
        if cut <= len(first.rstrip()) or cut < 0:
            break
        out.append(line[:cut].rstrip())
        line = indent + line[cut + 1:].lstrip()
    out.append(line)
    return out


def debian(changelog: Changelog, package: str, maintainer: str) -> str:
    dated = [e for e in changelog.entries if e.date]
    out = []
    for index, entry in enumerate(dated):
        # Older entries of the same day: that many seconds past midnight.
        seconds = sum(1 for older in dated[index + 1:] if older.date == entry.date)
        stamp = email.utils.format_datetime(_day(entry) + datetime.timedelta(seconds=seconds))
        lines = ["%s (%s) unstable; urgency=medium" % (package, entry.version)]
        for section in entry.sections:
            if section.kind:
                lines += ["", "  * %s:" % section.kind]
            for bullet in section.bullets:
                first, rest = bullet[0], bullet[1:]
                if first:
                    lines += _wrapped("    - ", "      ", first)
                for more in rest:
                    lines += _wrapped("      ", "      ", more)
        lines += ["", " -- %s  %s" % (maintainer, stamp)]
        out.append("\n".join(lines) + "\n")
    return "\n".join(out)


def write_whole(path: str, data: bytes) -> None:
    """Write a file whole: a new file beside it, then renamed over it."""
    temporary = "%s.%d.new" % (path, os.getpid())
    try:
        with open(temporary, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def main(argv: List[str]) -> int:
    usage = ("usage: changelog.py json CHANGELOG.md\n"
             "       changelog.py date CHANGELOG.md VERSION\n"
             "       changelog.py debian CHANGELOG.md PACKAGE MAINTAINER OUTPUT\n")
    counts = {"json": 2, "date": 3, "debian": 5}
    if not argv or counts.get(argv[0]) != len(argv):
        sys.stderr.write(usage)
        return 2
    try:
        changelog = read(argv[1])
        if argv[0] == "json":
            entries = [{"heading": e.heading, "version": e.version, "date": e.date,
                        "line": e.line} for e in changelog.entries]
            sys.stdout.write(json.dumps(entries, ensure_ascii=False) + "\n")
        elif argv[0] == "date":
            entry = changelog.entry(argv[2])
            if entry is None or not entry.date:
                raise ChangelogError("%s has no entry \"## [%s] - YYYY-MM-DD\""
                                     % (argv[1], argv[2]))
            _day(entry)
            sys.stdout.write(entry.date + "\n")
        else:
            text = debian(changelog, argv[2], argv[3])
            write_whole(argv[4], text.encode("utf-8"))
        return 0
    except ChangelogError as error:
        message = str(error)
        if message.startswith("line "):
            message = "%s %s" % (argv[1], message)
        sys.stderr.write("changelog.py: %s\n" % message)
    except OSError as error:
        sys.stderr.write("changelog.py: %s\n" % error)
    except KeyboardInterrupt:
        sys.stderr.write("changelog.py: interrupted\n")
        return 130
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""CHANGELOG.md's entries, and the Debian changelog made from them.

    python3 tools/changelog.py json CHANGELOG.md
        the entries, newest first, as JSON: each one's heading, version
        ("Unreleased" for that one), date ("" if none) and line
    python3 tools/changelog.py date CHANGELOG.md VERSION
        the date of VERSION's entry
    python3 tools/changelog.py next CHANGELOG.md VERSION
        the version the release of the top entry takes: VERSION, unless an
        entry below the top has it already (it is released); then the next
        minor version after the newest that no entry has
    python3 tools/changelog.py debian CHANGELOG.md PACKAGE MAINTAINER OUTPUT [VERSION DATE]
        the Debian changelog: each dated entry ("## [VERSION] - YYYY-MM-DD")
        becomes an entry, its "### Kind" headings items with its list items
        below them; an entry without a date, such as [Unreleased], is left
        out, but with VERSION and DATE [Unreleased] is that release's entry
        (what a dry run of the next release checks). A line that cannot be
        wrapped within lintian's 80 columns (no blank to break it at) stops it.
    python3 tools/changelog.py bump SOURCE_DIR VERSION DATE
        the next release in SOURCE_DIR, as a maintainer makes it: CHANGELOG.md's
        "## [Unreleased]" heading renamed "## [VERSION] - DATE", and VERSION set
        in CMakeLists.txt's project() call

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

from wholefile import write_whole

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
    numbers: List[List[int]] = field(default_factory=list)  # their line numbers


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


def parse(text: str, name: str = "CHANGELOG.md", strict: bool = True) -> Changelog:
    """The entries; strict, a version given two entries stops it."""
    entries: List[Entry] = []
    links: List[Tuple[str, str]] = []
    seen = {}
    bullet: Optional[List[str]] = None
    for number, line in enumerate(text.split("\n"), 1):
        heading = HEADING.match(line)
        if heading:
            version, day = heading.group(1), heading.group(2) or ""
            if version in seen and strict:
                raise ChangelogError("%s line %d: [%s] has an entry already, at line %d: "
                                     "give each version one" % (name, number, version,
                                                                seen[version]))
            seen.setdefault(version, number)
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
            entry.sections[-1].numbers.append([number])
        elif more and bullet is not None:
            bullet.append(more.group(1))
            entry.sections[-1].numbers[-1].append(number)
        elif more:
            # Indented text with no item before it still goes below its heading.
            if not entry.sections:
                entry.sections.append(Section(""))
            bullet = ["", more.group(1)]
            entry.sections[-1].bullets.append(bullet)
            entry.sections[-1].numbers.append([number, number])
    return Changelog([e for e in entries if e.version], links)


def read(path: str, strict: bool = True) -> Changelog:
    with open(path, "rb") as f:
        data = f.read(MAX_BYTES + 1)
    if len(data) > MAX_BYTES:
        raise ChangelogError("%s is larger than %d bytes" % (path, MAX_BYTES))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ChangelogError("%s line %d is not UTF-8" % (
            path, data[:error.start].count(b"\n") + 1)) from None
    return parse(text, os.path.basename(path), strict)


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


def _version_key(version: str) -> Tuple[int, ...]:
    return tuple(int(part) for part in re.findall(r"[0-9]+", version))


def next_version(changelog: Changelog, version: str) -> str:
    """The version a release of the top entry takes (the module's docstring says how)."""
    taken = {e.version for e in changelog.entries[1:] if not e.unreleased}
    if version not in taken:
        return version
    newest = max([version] + [v for v in taken if re.fullmatch(r"[0-9]+(\.[0-9]+)*", v)],
                 key=_version_key)
    parts = list(_version_key(newest)) + [0, 0]
    major, minor = parts[0], parts[1] + 1
    while "%d.%d.0" % (major, minor) in taken:
        minor += 1
    return "%d.%d.0" % (major, minor)


def debian(changelog: Changelog, package: str, maintainer: str,
           unreleased_as: Optional[Tuple[str, str]] = None) -> str:
    entries = changelog.entries
    if unreleased_as:
        # [Unreleased] as the release of VERSION on DATE would have it.
        entries = [Entry(e.heading, unreleased_as[0], unreleased_as[1], e.line, e.sections)
                   if e.unreleased else e for e in entries]
    dated = [e for e in entries if e.date and not e.unreleased]
    out = []
    for index, entry in enumerate(dated):
        # Older entries of the same day: that many seconds past midnight.
        seconds = sum(1 for older in dated[index + 1:] if older.date == entry.date)
        stamp = email.utils.format_datetime(_day(entry) + datetime.timedelta(seconds=seconds))
        lines = ["%s (%s) unstable; urgency=medium" % (package, entry.version)]
        for section in entry.sections:
            if section.kind:
                lines += ["", "  * %s:" % section.kind]
            for bullet, numbers in zip(section.bullets, section.numbers):
                for index, text in enumerate(bullet):
                    if not text:
                        continue
                    made = _wrapped("    - " if index == 0 else "      ", "      ", text)
                    long = next((line for line in made if len(line) > DEBIAN_WIDTH), None)
                    if long is not None:
                        raise ChangelogError(
                            "line %d: [%s] gives the Debian changelog a line of %d characters, "
                            "more than lintian's %d, with no blank to wrap it at: \"%s\"; "
                            "break it" % (numbers[index], HEADING.match(entry.heading).group(1),
                                          len(long),
                                          DEBIAN_WIDTH, long.strip()))
                    lines += made
        lines += ["", " -- %s  %s" % (maintainer, stamp)]
        out.append("\n".join(lines) + "\n")
    return "\n".join(out)


def bump(source_dir: str, version: str, date: str) -> None:
    """CHANGELOG.md's [Unreleased] renamed VERSION - DATE, VERSION in CMakeLists.txt."""
    changes = []
    for name, pattern, replacement in (
            ("CHANGELOG.md", r"^## \[Unreleased\][^\n]*$", "## [%s] - %s" % (version, date)),
            ("CMakeLists.txt", r"(project\([^)]*?\bVERSION\s+)[0-9][0-9.]*",
             r"\g<1>%s" % version)):
        path = os.path.join(source_dir, name)
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
        new, count = re.subn(pattern, replacement, text, count=1, flags=re.M)
        if count != 1:
            raise ChangelogError("%s has no %s to set to %s" % (
                path, "\"## [Unreleased]\" heading" if name == "CHANGELOG.md"
                else "project(... VERSION ...)", version))
        changes.append((path, new.encode("utf-8")))
    for path, data in changes:
        write_whole(path, data)


def main(argv: List[str]) -> int:
    usage = ("usage: changelog.py json CHANGELOG.md\n"
             "       changelog.py date CHANGELOG.md VERSION\n"
             "       changelog.py next CHANGELOG.md VERSION\n"
             "       changelog.py debian CHANGELOG.md PACKAGE MAINTAINER OUTPUT [VERSION DATE]\n"
             "       changelog.py bump SOURCE_DIR VERSION DATE\n")
    counts = {"json": (2,), "date": (3,), "next": (3,), "debian": (5, 7), "bump": (4,)}
    if not argv or len(argv) not in counts.get(argv[0], ()):
        sys.stderr.write(usage)
        return 2
    try:
        if argv[0] == "bump":
            bump(argv[1], argv[2], argv[3])
            return 0
        # The entries as they are, a version given twice included: the
        # release's checks name that one themselves.
        changelog = read(argv[1], strict=argv[0] not in ("json", "next"))
        if argv[0] == "next":
            sys.stdout.write(next_version(changelog, argv[2]) + "\n")
        elif argv[0] == "json":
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
            unreleased_as = (argv[5], argv[6]) if len(argv) == 7 else None
            text = debian(changelog, argv[2], argv[3], unreleased_as)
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

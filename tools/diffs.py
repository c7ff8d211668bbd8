# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""The lesson's unified diffs of main.cpp: applied exactly, rebased, made.

apply(diff, text) applies as `patch --fuzz=0` does, at the lines the hunks
name and nowhere else. rebase(diff, base, new) moves a diff made against
base onto new, with context lines taken from new; rebase_all does it for a
sequence of diffs, each on top of the one before. make(old, new, context)
writes a fresh diff in the pages' form.

Text is handled as str with its line ends as they are: lines end at '\\n'
only, and a CR before it is part of the line. The command line reads and
writes bytes (UTF-8, undecodable bytes kept), so a file's bytes survive.

    python3 diffs.py apply DIFF FILE       writes FILE with DIFF applied
    python3 diffs.py rebase DIFF BASE NEW  prints DIFF moved from BASE to NEW
"""
from __future__ import annotations

import difflib
import os
import re
import sys
from typing import List, NamedTuple, Optional, Tuple

from wholefile import write_whole

__all__ = ["DoesNotApply", "Conflict", "apply", "rebase", "rebase_all", "make"]


class DoesNotApply(Exception):
    """The diff cannot be read, or a hunk does not match the text at its line."""


class Conflict(Exception):
    """A hunk cannot be moved onto the new text without guessing."""


NO_NEWLINE = "\\ No newline at end of file\n"
# The line matcher's time grows with the square of a file's repeated lines (8000 alike
# take seconds): files longer than this are refused. main.cpp has under a hundred.
MOST_LINES = 5000
_HEADER = re.compile(r"@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@")


class _Edit(NamedTuple):
    """Lines [start, end) of the old text replaced by `added`."""
    start: int
    end: int
    added: Tuple[str, ...]


class _Hunk(NamedTuple):
    number: int             # 1-based, in the diff
    shown: Tuple[str, ...]  # the hunk's lines as the diff has them
    old_start: int          # the header's numbers
    old_count: int
    new_start: int
    new_count: int
    old: Tuple[str, ...]    # its old side and new side, line ends included
    new: Tuple[str, ...]
    edits: Tuple[_Edit, ...]  # relative to the hunk's first old line
    lead: int               # context lines before its first change
    trail: int              # and after its last


class _Diff(NamedTuple):
    headers: Tuple[str, str]  # the --- and +++ lines, as they are
    name: str
    hunks: Tuple[_Hunk, ...]


def _lines(text: str) -> List[str]:
    """text's lines, each with its '\\n' (the last one may lack it)."""
    lines = text.split("\n")
    last = lines.pop()
    lines = [line + "\n" for line in lines]
    if last:
        lines.append(last)
    return lines


def _visible(line: str) -> str:
    """A line for a message: its end dropped, control bytes (tabs aside) and bytes that are
    not UTF-8 written as escapes."""
    if line.endswith("\n"):
        line = line[:-1]
    return "".join(c if c == "\t" or c.isprintable() else
                   "\\x%02x" % (ord(c) - 0xdc00) if "\udc80" <= c <= "\udcff" else
                   repr(c)[1:-1] for c in line)


def _indented(lines) -> str:
    return "".join("    " + _visible(line) + "\n" for line in lines)


def _numbered(lines, first: int) -> str:
    """Lines of a file for a message, each after its 1-based number."""
    return "".join("    %d: %s\n" % (first + k, _visible(line)) for k, line in enumerate(lines))


def _span(start: int, count: int) -> str:
    """A header's start,count as diff writes it: ',1' left out."""
    return str(start) if count == 1 else "%d,%d" % (start, count)


# ---- Reading a diff ----

def _parse(diff: str) -> _Diff:
    lines = _lines(diff)
    if not lines or not lines[-1].endswith("\n"):
        lines[-1:] = [line + "\n" for line in lines[-1:]]
    if not lines:
        raise DoesNotApply("the diff is empty")
    if len(lines) < 2 or not lines[0].startswith("--- ") or not lines[1].startswith("+++ "):
        raise DoesNotApply("the diff does not start with its two header lines, '--- NAME' "
                           "and '+++ NAME'; it starts:\n" + _indented(lines[:2]))
    name = lines[1][4:].rstrip("\r\n").split("\t")[0] or "the file"
    hunks = []
    at = 2
    while at < len(lines):
        if not lines[at].strip("\r\n") and all(not s.strip("\r\n") for s in lines[at:]):
            break  # blank lines after the last hunk
        hunk, at = _parse_hunk(lines, at, len(hunks) + 1, name)
        if hunks and hunks[-1].new and not hunks[-1].new[-1].endswith("\n"):
            raise DoesNotApply("hunk %d of the diff comes after one that ends the file "
                               "without a newline" % hunk.number)
        hunks.append(hunk)
    if not hunks:
        raise DoesNotApply("the diff has no hunk: no '@@ -N,N +N,N @@' line after its headers")
    return _Diff((lines[0], lines[1]), name, tuple(hunks))


def _parse_hunk(lines: List[str], at: int, number: int, name: str) -> Tuple[_Hunk, int]:
    match = _HEADER.match(lines[at])
    if not match:
        what = "after hunk %d" % (number - 1) if number > 1 else "after the headers"
        raise DoesNotApply("line %d of the diff, %s, is not a hunk header '@@ -N,N +N,N @@':\n%s"
                           % (at + 1, what, _indented(lines[at:at + 1])))
    a, b, c, d = (int(g) if g is not None else 1 for g in match.groups())
    start = at
    at += 1
    old: List[str] = []
    new: List[str] = []
    edits: List[_Edit] = []
    kinds = ""  # ' ', '-', '+' for each line read
    while at < len(lines) and (len(old) < b or len(new) < d or lines[at].startswith("\\")):
        line = lines[at]
        kind = line[0] if line[0] in " -+\\" else (" " if not line.strip("\r\n") else "")
        if kind == "\\":
            if not kinds:
                break
            # The line before lacks its newline: it ends its side(s) of the file.
            for side, sides in ((old, " -"), (new, " +")):
                if kinds[-1] in sides:
                    side[-1] = side[-1][:-1]
            at += 1
            continue
        if not kind:
            break
        text = line[1:] if line[0] in " -+" else line
        for side, sides in ((old, " -"), (new, " +")):
            if kind in sides:
                if side and not side[-1].endswith("\n"):
                    raise DoesNotApply("hunk %d of the diff has a line after the one marked "
                                       "'\\ No newline at end of file'.\n  The hunk, as the "
                                       "diff shows it:\n%s"
                                       % (number, _indented(lines[start:at + 1])))
                side.append(text)
        kinds += kind
        at += 1
    shown = tuple(lines[start:at])
    extra = at < len(lines) and not lines[at].startswith("@@") and any(
        s.strip("\r\n") for s in lines[at:])
    if len(old) != b or len(new) != d or extra:
        raise DoesNotApply("hunk %d of the diff does not have the lines its header counts: "
                           "the header says %d old and %d new, the hunk has %d and %d%s.\n"
                           "  The hunk, as the diff shows it:\n%s"
                           % (number, b, d, len(old), len(new),
                              ", then more lines" if extra else "",
                              _indented(lines[start:at + 1] if extra else shown)))
    # Each run of - and + lines is one edit of the old side.
    o = n = 0
    run: Optional[Tuple[int, int]] = None  # where the edit being read starts, old and new
    for kind in kinds + " ":
        if kind != " ":
            run = run or (o, n)
            o += kind == "-"
            n += kind == "+"
            continue
        if run:
            edits.append(_Edit(run[0], o, tuple(new[run[1]:n])))
            run = None
        o += 1
        n += 1
    lead = len(kinds) - len(kinds.lstrip(" "))
    trail = len(kinds) - len(kinds.rstrip(" "))
    return _Hunk(number, shown, a, b, c, d, tuple(old), tuple(new), tuple(edits),
                 lead, trail), at


# ---- Applying ----

def _place(diff: _Diff, lines: List[str]) -> List[Tuple[_Hunk, List[_Edit]]]:
    """Each hunk with its edits in lines' numbering, once every hunk matches at its line."""
    placed: List[Tuple[_Hunk, List[_Edit]]] = []
    done = 0     # lines of `lines` that earlier hunks covered
    shift = 0    # new minus old lines, so far
    for hunk in diff.hunks:
        at = hunk.old_start - 1 if hunk.old_count else hunk.old_start
        where = "hunk %d of %d (at line %d)" % (hunk.number, len(diff.hunks), hunk.old_start)

        def refuse(why: str) -> DoesNotApply:
            return DoesNotApply("%s does not apply to %s: %s.\n  The hunk, as the diff shows "
                                "it:\n%s" % (where, diff.name, why, _indented(hunk.shown)))
        if at < done:
            raise refuse("it starts before the end of the hunk before it, at line %d; the hunks "
                         "must follow each other down the file" % done)
        if at > len(lines):
            raise refuse("it inserts after line %d, and the file has %d lines" % (at, len(lines)))
        if lines[at:at + len(hunk.old)] != list(hunk.old):
            raise refuse(_mismatch(hunk, lines, at))
        expected = at + shift + (1 if hunk.new_count else 0)
        if hunk.new_start != expected:
            raise refuse("its header names line %d of the new file, where its change lands at "
                         "line %d; write +%s in its header" % (
                             hunk.new_start, expected, _span(expected, hunk.new_count)))
        if hunk.new and not hunk.new[-1].endswith("\n") and at + len(hunk.old) < len(lines):
            raise refuse("it ends the file without a newline, and the file goes on after it, "
                         "at line %d" % (at + len(hunk.old) + 1))
        placed.append((hunk, [_Edit(at + e.start, at + e.end, e.added) for e in hunk.edits]))
        done = at + len(hunk.old)
        shift += len(hunk.new) - len(hunk.old)
    return placed


def _mismatch(hunk: _Hunk, lines: List[str], at: int) -> str:
    """Why hunk's old side is not lines[at:], in words."""
    old = list(hunk.old)
    fits = [k for k in range(len(lines) - len(old) + 1) if lines[k:k + len(old)] == old]
    if fits:
        k = min(fits, key=lambda k: abs(k - at))
        return ("its lines are at line %d, %d line%s %s, and a hunk applies only at the line "
                "its header names; rebase the diff onto the file as it is now" % (
                    k + 1, abs(k - at), "s"[:abs(k - at) != 1], "later" if k > at else "earlier"))
    if lines[at:at + len(hunk.new)] == list(hunk.new):
        return "the lines at line %d are the hunk's new side: the change is made already" % (at + 1)
    if at + len(old) > len(lines):
        return "the file has %d lines, and the hunk's %d old lines would end at line %d" % (
            len(lines), len(old), at + len(old))
    k = next(k for k in range(len(old)) if lines[at + k] != old[k])
    ends = ""
    if lines[at + k].rstrip("\r\n") == old[k].rstrip("\r\n"):
        ends = " (they differ in their line ends only)"
    return "line %d is `%s`, where the hunk has `%s`%s" % (
        at + k + 1, _visible(lines[at + k]), _visible(old[k]), ends)


def _edited(lines: List[str], edits: List[_Edit]) -> List[str]:
    out: List[str] = []
    done = 0
    for edit in edits:
        out += lines[done:edit.start]
        out += edit.added
        done = edit.end
    return out + lines[done:]


def apply(diff: str, text: str) -> str:
    """text with diff applied; DoesNotApply unless every hunk matches at its named line."""
    lines = _lines(text)
    return "".join(_edited(lines, [e for _, edits in _place(_parse(diff), lines) for e in edits]))


# ---- Rebasing ----

def _matched(a: List[str], b: List[str], fails) -> List[Tuple[str, int, int, int, int]]:
    """SequenceMatcher's opcodes of a -> b, lines as they are and none junk; fails(why)
    is raised for files too long to match in bounded time."""
    if max(len(a), len(b)) > MOST_LINES:
        raise fails("the files have %d and %d lines, and only files of up to %d lines are "
                    "matched line by line" % (len(a), len(b), MOST_LINES))
    return difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()


class _Map:
    """Where base's lines and the spots between them are in new."""

    def __init__(self, base: List[str], new: List[str]):
        self.base, self.new = base, new
        self.ops = _matched(base, new, Conflict)
        self.kept = {j for tag, i1, i2, j1, j2 in self.ops if tag == "equal" for j in range(j1, j2)}

    def line(self, k: int) -> Tuple[str, int, int]:
        """Base line k in new: ("equal", j, j + 1); ("changed", j, j + 1) for a line
        reworded in place (one of a run replaced by as many); else ("gone", lo, hi) with
        the lines that new has where its run was."""
        for tag, i1, i2, j1, j2 in self.ops:
            if i1 <= k < i2:
                if tag == "equal" or (tag == "replace" and i2 - i1 == j2 - j1):
                    j = j1 + k - i1
                    return ("equal" if tag == "equal" else "changed"), j, j + 1
                return "gone", j1, j2
        raise IndexError(k)

    def spot(self, t: int) -> Tuple[int, int]:
        """The lines [lo, hi) of new that lie between base lines t-1 and t: none (lo == hi)
        unless new inserted lines there, or rewrote a run of other length across it."""
        for tag, i1, i2, j1, j2 in self.ops:
            if tag == "insert" and i1 == t:
                return j1, j2
            if i1 < t < i2:
                if tag == "replace" and i2 - i1 != j2 - j1:
                    return j1, j2
                at = j1 if tag == "delete" else j1 + t - i1
                return at, at
            if i1 == t and tag != "insert":
                return j1, j1
        return len(self.new), len(self.new)

    def moved(self, k: int) -> Optional[int]:
        """Where new has base line k's text among the lines it did not keep, if anywhere."""
        spots = [j for j, line in enumerate(self.new)
                 if line == self.base[k] and j not in self.kept]
        return spots[0] if spots else None


def _move(edit: _Edit, hunk: _Hunk, count: int, name: str, lines: _Map) -> _Edit:
    """edit, made on base, made on new instead; Conflict where that is a guess."""
    def conflict(why: str, lo: int, hi: int) -> Conflict:
        if hi > lo:
            way = "  The lines of the new %s in the way:\n%s" % (name, _numbered(
                lines.new[lo:hi], lo + 1))
        else:
            way = "  The new %s there, around the spot:\n%s" % (name, _numbered(
                lines.new[max(lo - 1, 0):lo + 1], max(lo - 1, 0) + 1))
        return Conflict("hunk %d of %d (at line %d) cannot be moved onto the new %s: %s.\n%s"
                        "  The hunk, as the diff shows it:\n%s  To do: write the diff again "
                        "against the new %s.\n" % (hunk.number, count, hunk.old_start, name, why,
                                                    way, _indented(hunk.shown), name))
    if edit.start == edit.end:
        lo, hi = lines.spot(edit.start)
        if hi > lo:
            after = "the start of the old " + name
            if edit.start:
                after = "line %d of the old %s, `%s`" % (edit.start, name,
                                                        _visible(lines.base[edit.start - 1]))
            why = ("it inserts lines after %s, and the new %s has lines of its own inserted "
                   "or rewritten at that very spot" % (after, name))
            if tuple(lines.new[lo:hi]) == edit.added:
                why += ", the hunk's: the new %s holds this change already" % name
            raise conflict(why, lo, hi)
        if lo == len(lines.new) and lo and not lines.new[-1].endswith("\n"):
            raise conflict("it adds lines after the old %s's last line, and the new %s ends "
                           "without a newline there" % (name, name), lo - 1, lo)
        return _Edit(lo, lo, edit.added)
    does = "replaces" if edit.added else "removes"
    for k in range(edit.start, edit.end):
        tag, lo, hi = lines.line(k)
        what = "it %s line %d of the old %s, `%s`, which the new %s " % (
            does, k + 1, name, _visible(lines.base[k]), name)
        if tag == "changed":
            ends = lines.new[lo].rstrip("\r\n") == lines.base[k].rstrip("\r\n")
            raise conflict(what + ("changed in its line end only" if ends else "changed"), lo, hi)
        if tag == "gone":
            moved = lines.moved(k)
            if moved is not None:
                raise conflict(what + "moved to its line %d" % (moved + 1), moved, moved + 1)
            what += "removed" if lo == hi else "rewrote"
            if edit.added and tuple(lines.new[lo:hi]) == edit.added:
                what += " as the hunk does: the new %s holds this change already" % name
            raise conflict(what, lo, hi)
    for t in range(edit.start + 1, edit.end):
        lo, hi = lines.spot(t)
        if hi > lo:
            raise conflict("it %s lines %d to %d of the old %s, and the new %s has lines "
                           "inserted among them" % (does, edit.start + 1, edit.end, name, name),
                           lo, hi)
    for t, side in ((edit.start, "before"), (edit.end, "after")):
        lo, hi = lines.spot(t)
        if edit.added and hi > lo:
            raise conflict("it replaces lines %d to %d of the old %s, and the new %s has lines "
                           "inserted right %s them, where the hunk's own would go" % (
                               edit.start + 1, edit.end, name, name, side), lo, hi)
    at = lines.line(edit.start)[1]
    return _Edit(at, at + edit.end - edit.start, edit.added)


def _context(diff: _Diff) -> int:
    """The context lines the diff was made with: the most a hunk has on either side."""
    return max((max(h.lead, h.trail) for h in diff.hunks if h.edits), default=0)


def rebase(diff: str, base: str, new: str) -> str:
    """diff, which applies exactly to base, made again to apply exactly to new.

    The change is the same; the headers are diff's; the hunks are those a fresh diff with
    diff's context would have, line numbers and context lines from new. Conflict when new
    changed, removed or moved a line that a hunk removes or replaces, or inserted lines
    at the spot where a hunk inserts its own. A changed context line is no conflict."""
    parsed = _parse(diff)
    old = _lines(base)
    lines = _Map(old, _lines(new))
    moved = [_move(e, hunk, len(parsed.hunks), parsed.name, lines)
             for hunk, edits in _place(parsed, old) for e in edits]
    return _format(parsed.headers, lines.new, moved, _context(parsed))


def rebase_all(diffs: List[str], base: str, new: str) -> List[str]:
    """A sequence of diffs, each on top of the one before, rebased from base onto new."""
    rebased: List[str] = []
    for k, diff in enumerate(diffs):
        try:
            rebased.append(rebase(diff, base, new))
        except (DoesNotApply, Conflict) as e:
            raise type(e)("diff %d of %d: %s" % (k + 1, len(diffs), e)) from None
        base, new = apply(diff, base), apply(rebased[-1], new)
    return rebased


# ---- Writing a diff ----

def _format(headers: Tuple[str, str], lines: List[str], edits: List[_Edit], context: int) -> str:
    """A unified diff of lines with edits made, hunks grouped as diff -U<context> does."""
    joined: List[_Edit] = []
    for edit in edits:
        if joined and joined[-1].end == edit.start:
            edit = _Edit(joined[-1].start, edit.end, joined[-1].added + edit.added)
            joined.pop()
        if edit.start < edit.end or edit.added:
            joined.append(edit)
    groups: List[List[_Edit]] = []
    for edit in joined:
        if groups and edit.start - groups[-1][-1].end <= 2 * context:
            groups[-1].append(edit)
        else:
            groups.append([edit])
    out = list(headers)
    shift = 0
    for group in groups:
        lo = max(0, group[0].start - context)
        hi = min(len(lines), group[-1].end + context)
        grown = sum(len(e.added) - (e.end - e.start) for e in group)
        old_count, new_count = hi - lo, hi - lo + grown
        out.append("@@ -%s +%s @@\n" % (_span(lo + (old_count > 0), old_count),
                                       _span(lo + shift + (new_count > 0), new_count)))
        at = lo
        for edit in group:
            out += [" " + line for line in lines[at:edit.start]]
            out += ["-" + line for line in lines[edit.start:edit.end]]
            out += ["+" + line for line in edit.added]
            at = edit.end
        out += [" " + line for line in lines[at:hi]]
        shift += grown
    return "".join(line if line.endswith("\n") else line + "\n" + NO_NEWLINE for line in out)


def make(old: str, new: str, context: int, name: str = "main.cpp") -> str:
    """A unified diff of old -> new, with --- name / +++ name headers and no dates;
    ValueError for files of over MOST_LINES lines."""
    a, b = _lines(old), _lines(new)
    edits = [_Edit(i1, i2, tuple(b[j1:j2]))
             for tag, i1, i2, j1, j2 in _matched(a, b, ValueError) if tag != "equal"]
    return _format(("--- %s\n" % name, "+++ %s\n" % name), a, edits, context)


# ---- Command line ----

_USAGE = ("usage: diffs.py apply DIFF FILE      (writes FILE with DIFF applied)\n"
          "       diffs.py rebase DIFF BASE NEW (prints DIFF, made for BASE, rebased onto NEW)\n")
_MOST = 1 << 20  # bytes: the lesson's files are a few kilobytes; bounds the matcher's time


def _read(path: str) -> str:
    with open(path, "rb") as f:
        data = f.read(_MOST + 1)
    if len(data) > _MOST:
        raise OSError("%s: bigger than %d MiB, which is not a diff or a source file of the "
                      "lesson" % (path, _MOST >> 20))
    return data.decode("utf-8", "surrogateescape")


def main(argv: List[str]) -> int:
    if not ((len(argv) == 3 and argv[0] == "apply") or (len(argv) == 4 and argv[0] == "rebase")):
        sys.stderr.write(_USAGE)
        return 2
    try:
        texts = [_read(path) for path in argv[1:]]
        if argv[0] == "apply":
            write_whole(argv[2], apply(texts[0], texts[1]).encode("utf-8", "surrogateescape"))
        else:
            sys.stdout.buffer.write(rebase(*texts).encode("utf-8", "surrogateescape"))
            sys.stdout.flush()
    except (DoesNotApply, Conflict) as e:
        sys.stderr.write("diffs.py %s: %s: %s\n" % (argv[0], argv[1], str(e).rstrip("\n")))
        return 1
    except OSError as e:
        sys.stderr.write("diffs.py %s: %s\n" % (argv[0], e.strerror and "%s: %s" % (
            e.filename, e.strerror) or e))
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("diffs.py %s: interrupted\n" % argv[0])
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

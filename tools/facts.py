# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""What a run of main.cpp does to its stack, read from the source, and the
words that the manual page, the package's description and the prose use.

    python3 tools/facts.py json MAIN_CPP REPORT
    python3 tools/facts.py fill MAIN_CPP REPORT TEMPLATE OUTPUT [NAME=VALUE...]

The source is read as C++ tokens (comments and string literals, raw ones
too, are not code), so a push in a comment or in a text is no push. The
stack is main's variable `stack`; each statement `stack.push...(...)` or
`stack.emplace...(...)` pushes its text literal (or, with none, the last one
before it: a named string's), `stack.pop...()` pops, and
`std::move(stack.front())` (or top) leaves an empty string on top. What
cannot be read for sure (two changes of the stack on one line, one in a loop
or under a condition, a push without a text of its own, any other change) is
said in `unreadable`, naming the line; the words then say "(unknown)".
"""
from __future__ import annotations

import json
import os
import re
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple, Union

from wholefile import write_whole

PUSHES = ("push", "push_front", "push_back", "emplace", "emplace_front", "emplace_back")
POPS = ("pop", "pop_front", "pop_back")
# Members that read the stack and leave it as it is.
READERS = ("size", "empty", "front", "back", "top", "begin", "end", "cbegin", "cend",
           "rbegin", "rend", "crbegin", "crend", "max_size", "get_allocator", "capacity")
UNKNOWN = "(unknown)"
NUMBER_WORDS = ("one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten")
# A main.cpp larger than this is not a lesson's program.
MAX_SOURCE_BYTES = 4 * 1024 * 1024


@dataclass
class Facts:
    pushes: List[str] = field(default_factory=list)
    pops: int = 0
    states: List[List[str]] = field(default_factory=lambda: [[]])
    unreadable: str = ""
    source: str = field(default="", repr=False)
    # What made each state after the first: (line, kind, member), kind "push",
    # "pop" or "move" (std::move of the top), member the one it called.
    steps: List[Tuple[int, str, str]] = field(default_factory=list)
    # Each reference bound to the top, `T& NAME = stack.front();`: (NAME, line).
    references: List[Tuple[str, int]] = field(default_factory=list)

    def lines_of(self, text: str) -> List[int]:
        """The 1-based numbers of the lines of main.cpp that hold text."""
        return [n for n, line in enumerate(self.source.split("\n"), 1) if text in line]

    def line_of(self, text: str) -> int:
        """The 1-based number of the one line of main.cpp that holds text."""
        found = self.lines_of(text)
        if not found:
            raise LookupError("no line of main.cpp holds %r" % text)
        if len(found) > 1:
            raise LookupError("%d lines of main.cpp hold %r (lines %s), not one"
                              % (len(found), text, ", ".join(map(str, found))))
        return found[0]


# ---- Tokens ----
@dataclass
class Token:
    kind: str   # "name", "text" (a string literal), "char", "number", "punct"
    value: str  # the name, the literal's text (escapes decoded), or the punctuation
    line: int


_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", "\"": "\"", "'": "'",
            "a": "\a", "b": "\b", "f": "\f", "v": "\v", "?": "?"}
_NAME = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[A-Za-z_0-9.']|)*")
_PREFIX = re.compile(r"(?:u8|u|U|L)?R?(?=[\"'])")
_PUNCT3 = ("<<=", ">>=", "...", "->*", "<=>")
_PUNCT2 = ("::", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
           "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*", "##")


def _decode(body: str) -> str:
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            e = body[i + 1]
            if e == "x":
                m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
                if m:
                    out.append(chr(int(m.group(), 16)))
                    i += 2 + len(m.group())
                    continue
            elif e in "01234567":
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(chr(int(m.group(), 8)))
                i += 1 + len(m.group())
                continue
            out.append(_ESCAPES.get(e, e))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def tokens(source: str) -> List[Token]:
    """C++ tokens, without comments and preprocessor lines."""
    out: List[Token] = []
    i, line, n = 0, 1, len(source)
    line_start = True  # only blanks so far on this line: a '#' starts a directive
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
            line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if source.startswith("//", i):
            while i < n and source[i] != "\n":
                # A backslash at the end of a line continues the comment.
                if source.startswith("\\\n", i):
                    line += 1
                    i += 1
                i += 1
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
            continue
        if c == "#" and line_start:
            while i < n and source[i] != "\n":
                if source.startswith("\\\n", i):
                    line += 1
                    i += 1
                elif source.startswith("/*", i):
                    end = source.find("*/", i + 2)
                    end = n if end < 0 else end + 2
                    line += source.count("\n", i, end)
                    i = end
                    continue
                i += 1
            continue
        line_start = False
        prefix = _PREFIX.match(source, i)
        if prefix and prefix.end() < n:
            quote = source[prefix.end()]
            start = prefix.end() + 1
            if prefix.group().endswith("R") and quote == "\"":
                open_paren = source.find("(", start)
                delimiter = source[start:open_paren] if open_paren >= 0 else ""
                close = source.find(")" + delimiter + "\"", open_paren + 1)
                close = n if open_paren < 0 or close < 0 else close
                body = source[open_paren + 1:close]
                out.append(Token("text", body, line))
                line += body.count("\n")
                i = close + len(delimiter) + 2
                continue
            j = start
            while j < n and source[j] != quote and source[j] != "\n":
                j += 2 if source[j] == "\\" else 1
            out.append(Token("text" if quote == "\"" else "char", _decode(source[start:j]), line))
            i = j + 1
            continue
        m = _NAME.match(source, i)
        if m:
            out.append(Token("name", m.group(), line))
            i = m.end()
            continue
        m = _NUMBER.match(source, i)
        if m:
            out.append(Token("number", m.group(), line))
            i = m.end()
            continue
        for length, group in ((3, _PUNCT3), (2, _PUNCT2)):
            if source[i:i + length] in group:
                out.append(Token("punct", source[i:i + length], line))
                i += length
                break
        else:
            out.append(Token("punct", c, line))
            i += 1
    return out


# ---- The statements that change the stack ----
_CONTROL = {"for": "in a loop", "while": "in a loop", "do": "in a loop",
            "if": "under a condition", "else": "under a condition",
            "switch": "under a condition", "case": "under a condition"}


@dataclass
class _Change:
    line: int
    kind: str                 # "push", "pop", "move", or "other"
    member: str               # the member called, or what else changes the stack
    texts: List[str]          # the text literals in a push's arguments
    last_text: Optional[str]  # the last text literal before it
    where: str                # "" or why it may run other than once


def _matching(toks: List[Token], i: int) -> int:
    """The index of the bracket that closes toks[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opening, closing = toks[i].value, pairs[toks[i].value]
    depth = 0
    for j in range(i, len(toks)):
        if toks[j].kind != "punct":
            continue
        if toks[j].value == opening:
            depth += 1
        elif toks[j].value == closing:
            depth -= 1
            if depth == 0:
                return j
    return len(toks) - 1


def _is_stack(toks: List[Token], i: int) -> bool:
    """Whether toks[i] names main's variable `stack` (not std::stack, not a member)."""
    return toks[i].kind == "name" and toks[i].value == "stack" and i + 1 < len(toks) and (
        i == 0 or toks[i - 1].value not in (".", "->", "::"))


def _use(toks: List[Token], i: int, where: str,
         last_text: Optional[str]) -> Tuple[Optional[_Change], int]:
    """The change that the use of `stack` at toks[i] makes, if any, and where to go on."""
    t, nxt = toks[i], toks[i + 1].value
    if nxt == "." and i + 3 < len(toks) and toks[i + 2].kind == "name" \
            and toks[i + 3].value == "(":
        member = toks[i + 2].value
        close = _matching(toks, i + 3)
        change: Optional[_Change] = None
        if member in PUSHES:
            texts = [toks[k].value for k in range(i + 4, close) if toks[k].kind == "text"]
            change = _Change(t.line, "push", member, texts, last_text, where)
        elif member in POPS:
            change = _Change(t.line, "pop", member, [], None, where)
        elif member in ("front", "top") and i >= 4 and toks[i - 1].value == "(" \
                and toks[i - 2].value == "move" and toks[i - 3].value == "::" \
                and toks[i - 4].value == "std":
            change = _Change(t.line, "move", member, [], None, where)
        elif member not in READERS:
            change = _Change(t.line, "other", "stack.%s()" % member, [], None, where)
        # The arguments are read on, for their texts and their own uses of the stack.
        return change, i + 4
    if nxt in ("=", "+=", "[") or (nxt in ("{", "(") and toks[i + 2].value not in ("}", ")")):
        what = {"=": "an assignment", "+=": "an assignment", "[": "an index"}.get(
            nxt, "contents given where it is declared")
        return _Change(t.line, "other", what, [], None, where), i + 1
    return None, i + 1


def _changes(toks: List[Token]) -> Tuple[List[_Change], bool]:
    """Each use of `stack` that changes it, in order, and whether main was found."""
    changes: List[_Change] = []
    # Open braces: each with why its statements may run other than once, and
    # whether it is a function's body (main's is named "main").
    braces: List[Tuple[str, str]] = []
    pending: List[str] = []  # control words before the statement that starts next
    last_text: Optional[str] = None
    found_main = False
    i = 0
    while i < len(toks):
        t = toks[i]
        v = t.value if t.kind == "punct" else None
        if t.kind == "text":
            last_text = t.value
        if t.kind == "name" and t.value in _CONTROL:
            pending.append(_CONTROL[t.value])
            if t.value in ("for", "while", "if", "switch") and i + 1 < len(toks) \
                    and toks[i + 1].value == "(":
                # The header's own texts still count as texts before what follows.
                close = _matching(toks, i + 1)
                k = i + 2
                while k < close:
                    if toks[k].kind == "text":
                        last_text = toks[k].value
                    if _is_stack(toks, k):
                        change, k = _use(toks, k, _CONTROL[t.value], last_text)
                        if change:
                            changes.append(change)
                        continue
                    k += 1
                i = close + 1
                continue
            if t.value == "case":
                pending.pop()  # a case label: its statements are the switch's
            i += 1
            continue
        if v == "{":
            # A function's body (or a lambda's) follows ")" or a qualifier after it.
            k = i - 1
            while k >= 0 and toks[k].kind == "name" and toks[k].value in (
                    "const", "noexcept", "override", "final", "mutable"):
                k -= 1
            body = ""
            if k >= 0 and toks[k].value == ")" and not pending:
                opening = k
                depth = 0
                while opening >= 0:
                    if toks[opening].value == ")":
                        depth += 1
                    elif toks[opening].value == "(":
                        depth -= 1
                        if depth == 0:
                            break
                    opening -= 1
                name = toks[opening - 1].value if opening > 0 else ""
                if name == "]":
                    body = "a lambda"
                else:
                    body = "main" if name == "main" and not braces else "function " + name
                if body == "main":
                    found_main = True
            elif k >= 0 and toks[k].value == "]" and not pending:
                body = "a lambda"
            why = ""
            if pending:
                why = pending[0]
            elif braces and braces[-1][0]:
                why = braces[-1][0]
            if body and body != "main":
                why = "in %s, not in main itself" % body if body != "a lambda" else "in a lambda"
            braces.append((why, body))
            pending = []
            i += 1
            continue
        if v == "}":
            if braces:
                braces.pop()
            pending = []
            i += 1
            continue
        if v == ";":
            pending = []
            i += 1
            continue
        if _is_stack(toks, i):
            where = pending[0] if pending else (braces[-1][0] if braces else "")
            if not where and not any(body == "main" for _, body in braces):
                where = "outside main"
            change, i = _use(toks, i, where, last_text)
            if change:
                changes.append(change)
            continue
        i += 1
    return changes, found_main


# ---- Reading ----
def _references(toks: List[Token]) -> List[Tuple[str, int]]:
    """Each `& NAME = stack.front();` or `.top()`: a reference bound to the top."""
    found = []
    shape = ("&", None, "=", "stack", ".", None, "(", ")", ";")
    for i in range(len(toks) - len(shape) + 1):
        window = toks[i:i + len(shape)]
        if all(want is None or t.value == want for want, t in zip(shape, window)) \
                and window[1].kind == "name" and window[5].value in ("front", "top"):
            found.append((window[1].value, window[1].line))
    return found


def read(path_or_text: Union[str, os.PathLike]) -> Facts:
    """The facts of main.cpp: a path to it, or its text (a str holding a newline)."""
    if isinstance(path_or_text, str) and "\n" in path_or_text:
        source, name = path_or_text, "main.cpp"
    else:
        name = os.path.basename(os.fspath(path_or_text))
        with open(path_or_text, "rb") as f:
            data = f.read(MAX_SOURCE_BYTES + 1)
        if len(data) > MAX_SOURCE_BYTES:
            return Facts(unreadable="%s is larger than %d bytes: no lesson's program"
                         % (name, MAX_SOURCE_BYTES))
        try:
            source = data.decode("utf-8")
        except UnicodeDecodeError as error:
            line = data[:error.start].count(b"\n") + 1
            return Facts(unreadable="%s line %d is not UTF-8 (byte 0x%02x)"
                         % (name, line, data[error.start]))
    if source.startswith("\ufeff"):
        source = source[1:]
    toks = tokens(source)
    changes, found_main = _changes(toks)
    facts = Facts(source=source)
    reasons: List[str] = []
    state: List[str] = []
    by_line: Dict[int, int] = {}
    for change in changes:
        by_line[change.line] = by_line.get(change.line, 0) + 1
    for change in changes:
        said = "%s line %d" % (name, change.line)
        call = change.member if change.kind == "other" else "stack.%s()" % change.member
        if change.where:
            reasons.append("%s changes the stack %s (%s), so how often it runs is not read"
                           % (said, change.where, call))
        if by_line[change.line] > 1:
            reasons.append("%s changes the stack %d times, and each change is read on a line "
                           "of its own" % (said, by_line[change.line]))
            by_line[change.line] = 0  # said once
        if change.kind == "push":
            if len(change.texts) == 1:
                text = change.texts[0]
            else:
                if not change.texts:
                    reasons.append("%s pushes no text literal of its own (%s of a named "
                                   "string?), so its text is not read for sure" % (said, call))
                else:
                    reasons.append("%s pushes an expression of %d text literals, so its text "
                                   "is not read for sure" % (said, len(change.texts)))
                text = change.texts[0] if change.texts else (change.last_text or "")
            facts.pushes.append(text)
            state.insert(0, text)
        elif change.kind == "pop":
            if not state:
                reasons.append("%s pops an empty stack, whose behaviour is undefined" % said)
            else:
                state.pop(0)
            facts.pops += 1
        elif change.kind == "move":
            if state:
                state[0] = ""
        else:
            reasons.append("%s changes the stack by %s, which is not read" % (said, call))
            continue
        facts.states.append(list(state))
        facts.steps.append((change.line, change.kind, change.member))
    facts.references = _references(toks)
    ends = {c.member.rsplit("_", 1)[1] for c in changes
            if c.kind in ("push", "pop") and "_" in c.member}
    if len(ends) > 1:
        reasons.append("%s changes the stack at both its front and its back, so which end "
                       "is the top is not read" % name)
    # Without main or a push, that alone is said: the rest follows from it.
    if not found_main:
        reasons = ["%s has no function main" % name]
    elif not facts.pushes:
        reasons = ["%s has no push onto main's `stack` (stack.push_front(...) or the like)"
                   % name]
    facts.unreadable = "; ".join(reasons)
    return facts


# ---- Words ----
def number_word(n: int) -> str:
    """One to ten in words, other numbers in digits."""
    return NUMBER_WORDS[n - 1] if 1 <= n <= 10 else str(n)


def _joined(items: List[str]) -> str:
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + " and " + items[-1]


def roff_example(report: str) -> str:
    """The report as roff's .EX shows it: a backslash and a hyphen escaped, a blank at a
    line's end kept, a line that starts with a control character protected."""
    text = report.replace("\\", "\\e").replace("-", "\\-").replace(" \n", "\\ \n")
    text = re.sub(r"(^|\n)([.'])", r"\1\\&\2", text)
    return text[:-1] if text.endswith("\n") else text


def words(facts: Facts, report_bytes: bytes) -> Dict[str, str]:
    """Every word that the manual page, the package's description and the prose use."""
    lines = report_bytes.count(b"\n")
    if facts.unreadable:
        pushes = code = count = pops = times = UNKNOWN
        # Words that no page may ship with: the package checks look for them.
        pushes = code = "\"%s\"" % UNKNOWN
    else:
        pushes = _joined(facts.pushes)
        code = _joined(["`%s`" % p for p in facts.pushes])
        count = number_word(len(facts.pushes))
        pops = number_word(facts.pops)
        times = {1: "once", 2: "twice"}.get(facts.pops, "%s times" % pops)
    return {
        "STACK_DEMO_PUSHES": pushes,
        "STACK_DEMO_PUSHES_CODE": code,
        "STACK_DEMO_PUSH_COUNT": count,
        "STACK_DEMO_POPS": pops,
        "STACK_DEMO_POPS_TIMES": times,
        "STACK_DEMO_PUSH_NUMBER": str(len(facts.pushes)),
        "STACK_DEMO_POP_NUMBER": str(facts.pops),
        "STACK_DEMO_STATES": ", ".join("`[%s]`" % " ".join(s) for s in facts.states),
        "STACK_DEMO_REPORT_LINES": number_word(lines),
        "STACK_DEMO_REPORT_SIZE": str(len(report_bytes)),
        "STACK_DEMO_REPORT_SIZE_CRLF": str(len(report_bytes) + lines),
        "STACK_DEMO_REPORT": roff_example(report_bytes.decode("utf-8", "replace")),
        "STACK_DEMO_FACTS_UNREADABLE": facts.unreadable,
    }


def fill(template: str, values: Dict[str, str]) -> str:
    """The template with each @NAME@ replaced; a name without a value is an error."""
    missing = sorted({m.group(1) for m in re.finditer(r"@([A-Z_][A-Z_0-9]*)@", template)
                      if m.group(1) not in values})
    if missing:
        raise KeyError("no value for %s" % ", ".join("@%s@" % m for m in missing))
    return re.sub(r"@([A-Z_][A-Z_0-9]*)@", lambda m: values[m.group(1)], template)


# ---- Command line ----
def _read_report(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read(MAX_SOURCE_BYTES)


def main(argv: List[str]) -> int:
    usage = ("usage: facts.py json MAIN_CPP REPORT\n"
             "       facts.py fill MAIN_CPP REPORT TEMPLATE OUTPUT [NAME=VALUE...]\n")
    if len(argv) < 3 or argv[0] not in ("json", "fill") or (argv[0] == "json" and len(argv) != 3) \
            or (argv[0] == "fill" and len(argv) < 5):
        sys.stderr.write(usage)
        return 2
    try:
        facts = read(argv[1])
        values = words(facts, _read_report(argv[2]))
        if argv[0] == "json":
            out = {"pushes": facts.pushes, "pops": facts.pops, "states": facts.states,
                   "unreadable": facts.unreadable, "words": values}
            sys.stdout.write(json.dumps(out, ensure_ascii=False, indent=1) + "\n")
            return 0
        for pair in argv[5:]:
            name, equals, value = pair.partition("=")
            if not equals:
                sys.stderr.write("facts.py: %r is not NAME=VALUE\n" % pair)
                return 2
            values[name] = value
        with open(argv[3], "rb") as f:
            template = f.read(MAX_SOURCE_BYTES).decode("utf-8")
        write_whole(argv[4], fill(template, values).encode("utf-8"))
        return 0
    except KeyError as error:
        sys.stderr.write("facts.py: %s: %s\n" % (argv[3], error.args[0]))
    except (OSError, UnicodeDecodeError) as error:
        sys.stderr.write("facts.py: %s\n" % error)
    except KeyboardInterrupt:
        sys.stderr.write("facts.py: interrupted\n")
        return 130
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

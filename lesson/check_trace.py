# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""What a lesson page's trace means, whatever its exact stops:

  check_trace.py --trace trace.json --main-cpp main.cpp
                 (--program stack-demo | --cxx c++) --work-dir dir [--undefined]

(--undefined: the program's behaviour is undefined; a page that the build
left out because the program crashed, or a plain run that a signal ended,
is a skip, not a failure.) main's
container `stack` (a std::list, std::forward_list, std::vector, std::deque
or a std::stack over one) holds [] once constructed and then, in order, what
each of MAIN_CPP's pushes and pops leaves in it: a line "stack.push...(...)"
pushes its text literal (or, with none, the last one before it: a named
string's), "stack.pop...()" pops, and "std::move(stack.front())" (or top)
leaves the top an empty string, as tools/facts.py reads them; every other
stop shows one of those states again. The strings are read from the drawing
itself: along the nodes' links from the container's box, or from the buffer
or the map's blocks that it points to, and they must be what the box says it
holds. A list's ring is whole at every stop. Each push's node is marked new
once, and a node freed by a pop is drawn as freed, with the pop that freed
it, and at the end those left by the container's destructor. A vector's
capacity is 1, 2, 4, 8... as it fills, and each growth shows the new buffer
and the old one freed, its strings moved out (empty). A reference "NAME =
stack.front();" (or top) links to the top's string, and, after the next pop,
to that string in a freed block. The output at the last stop is byte for
byte a plain run's of PROGRAM (or of MAIN_CPP built with CXX).
"""
from __future__ import annotations

import argparse
import json
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import facts  # noqa: E402  (tools/, beside this folder)
from bytediff import difference  # noqa: E402


class Failure(Exception):
    pass


class Skipped(Exception):
    """What the check cannot judge here, and why."""


def what_main_does(path, lines):
    """The stack's states, as tools/facts.py reads them from main.cpp's own pushes
    and pops, and what the other checks need: each push's text, each pop's member
    and text, the depths, the references to the top (name, line, text) and the
    strings left at the end."""
    read = facts.read(path)
    states = read.states
    if len(states) < 2:
        raise Failure(f"tools/facts.py reads no change of the stack in {path}: "
                      f"{read.unreadable or 'none'}")
    # A pop of an empty stack (undefined) frees nothing that a box could show.
    pops = [(member, before[0]) for (_, kind, member), before in zip(read.steps, states)
            if kind == "pop" and before]
    # Each reference with the text of the top it was bound to: the state before the
    # first change after its line.
    references = []
    for name, number in read.references:
        before = sum(1 for line, _, _ in read.steps if line < number)
        references.append((name, number, states[before][0] if states[before] else ""))
    pop_lines = [line for line, kind, _ in read.steps if kind == "pop"]
    return {"states": states, "depths": [len(state) for state in states[1:]],
            "pushed": read.pushes, "pops": pops, "pop_lines": pop_lines,
            "references": references, "left": states[-1]}


def field(box, name):
    """A box's field by name: (value, link)."""
    for item in box.get("fields", []):
        if item["name"] == name:
            return item["value"], item.get("link", "")
    return "", ""


def strings(box):
    return [item["value"] for item in box.get("fields", []) if item.get("string")]


def show(values):
    return "[" + " ".join(f'"{value}"' for value in values) + "]"


def check_steps(trace, does, lines):
    seen, ghost_ids, ghosts, new, capacities = [], set(), [], [], []
    container = stack_type = stack_kind = ""
    previous_buffer, last_capacity = "", None
    freed_buffers = set()
    references_checked = set()
    live_ids = []
    for i, step in enumerate(trace["steps"]):
        line = step["line"]
        where = f"step {i} (line {line})"
        boxes, live_ids, references, stack = {}, [], {}, None
        for box in step["boxes"]:
            box_id, kind, state = box["id"], box["kind"], box.get("state", "")
            boxes[box_id] = box
            if box_id.startswith("&"):
                references[box_id[1:]] = box
            if state == "freed":
                if box_id not in ghost_ids:
                    ghost_ids.add(box_id)
                    if kind == "node":
                        ghosts.append((box["by"], " ".join(f'"{v}"' for v in strings(box))))
                    if kind == "buffer":
                        freed_buffers.add((i, box_id))
            elif state in ("", "new"):
                live_ids.append(box_id)
                if state == "new" and kind == "node":
                    new.append(strings(box)[0])
                if box["title"] == "stack" and kind != "absent":
                    stack = box
        if stack is None:
            continue
        container, stack_type = stack["holds"]["container"], stack["holds"]["type"]
        stack_kind = stack["kind"]
        prefix = "c." if stack_kind == "stack" else ""
        values = []
        if container.endswith("list"):
            from_id, source = stack["id"], stack
            step_name = prefix + ("head" if container == "forward_list" else "next")
            walked = 0
            while True:
                to_id = field(source, step_name)[1]
                step_name = "next"
                if not to_id or to_id == stack["id"]:
                    break
                if to_id not in live_ids:
                    raise Failure(f"{where}: {from_id}'s next, {to_id}, is no box drawn")
                target = boxes[to_id]
                if container == "list" and field(target, "prev")[1] != from_id:
                    raise Failure(f"{where}: broken ring: {from_id}'s next is {to_id}, whose "
                                  f"prev is {field(target, 'prev')[1]}")
                values.append(strings(target)[0])
                walked += 1
                if walked > 1000:
                    raise Failure(f"{where}: the nodes' links go round without an end")
                from_id, source = to_id, target
            if container == "list" and field(stack, prefix + "prev")[1] != from_id:
                raise Failure(f"{where}: broken ring: the header's prev is "
                              f"{field(stack, prefix + 'prev')[1]}, not the last node {from_id}")
        elif container == "vector":
            buffer = field(stack, prefix + "start")[1]
            if buffer:
                values = strings(boxes[buffer])
                capacity = len(boxes[buffer]["fields"])
                if previous_buffer and buffer != previous_buffer:
                    if (i, previous_buffer) not in freed_buffers:
                        raise Failure(f"{where}: the vector's buffer moved from {previous_buffer} "
                                      f"to {buffer}, and the old one is not shown freed here")
                    moved = [v for v in strings(boxes[previous_buffer]) if v]
                    if moved:
                        raise Failure(f"{where}: the vector's old buffer, freed, still holds "
                                      f"{show(moved)}: its strings are not shown moved out")
                previous_buffer = buffer
                held = int(stack["holds"]["capacity"])
                if held != capacity:
                    raise Failure(f"{where}: the buffer drawn has room for {capacity}, the "
                                  f"vector's capacity is {held}")
                if capacity != last_capacity:
                    capacities.append(capacity)
                    last_capacity = capacity
        elif container == "deque":
            deque_map = field(stack, prefix + "map")[1]
            if deque_map:
                for slot in boxes[deque_map]["fields"]:
                    if slot.get("link"):
                        values += strings(boxes[slot["link"]])
        held = list(stack["holds"]["values"])
        if stack_kind == "stack" and container in ("vector", "deque", "list"):
            values.reverse()
        if values != held:
            raise Failure(f"{where}: the boxes drawn hold {show(values)}, the stack's box says "
                          f"{show(held)}")
        if not seen or values != seen[-1]:
            seen.append(values)
        # A reference to the top: on its string while the node lives, on it freed after a pop.
        for name, defined, text in does["references"]:
            if name not in references:
                continue
            target = field(references[name], "to")[1]
            if not target or target not in boxes:
                raise Failure(f"{where}: {name} links to no box drawn")
            target_state = boxes[target].get("state", "")
            popped_since = any(defined <= number < (line or 0) for number in does["pop_lines"])
            if text not in strings(boxes[target]):
                raise Failure(f'{where}: {name} does not link to a box holding "{text}"')
            if popped_since and target_state != "freed":
                raise Failure(f"{where}: {name} refers into {target}, which a pop has freed, "
                              f"yet it is drawn as {target_state}")
            if not popped_since and target_state not in ("", "new"):
                raise Failure(f"{where}: {name} refers to the top, drawn as {target_state}")
            references_checked.add((name, popped_since))
    if seen != does["states"]:
        raise Failure(f"The stack went through {' '.join(map(show, seen))}\n"
                      f"expected {' '.join(map(show, does['states']))}")
    for name, _, _ in does["references"]:
        if (name, True) not in references_checked:
            raise Failure(f"No step shows {name} after the pop that frees what it refers to")
    if container.endswith("list") and new != does["pushed"]:
        raise Failure(f"The nodes marked new are {show(new)}\nexpected {show(does['pushed'])}")
    if container.endswith("list"):
        # Each pop's top, by that pop, then at the end the nodes left, by the
        # container's destructor, from its front: the stack's bottom where
        # std::stack keeps its top at the back.
        destructor = re.sub(r"^std::([a-z_]+)<.*$", r"~\1", stack_type)
        left = list(does["left"])
        if stack_kind == "stack":
            left.reverse()
        expected = [(member, f'"{text}"') for member, text in does["pops"]]
        expected += [(destructor, f'"{text}"') for text in left]
        if ghosts != expected:
            said = lambda pairs: " ".join(f"{by}:{texts}" for by, texts in pairs)  # noqa: E731
            raise Failure(f"The freed nodes shown are {said(ghosts)}\nexpected {said(expected)}")
    if container == "vector":
        expected, capacity = [], 0
        for depth in does["depths"]:
            while depth > capacity:
                capacity = capacity * 2 if capacity else 1
                expected.append(capacity)
        if capacities != expected:
            raise Failure(f"The vector's capacity went through {capacities}, expected {expected}")
    if live_ids:
        raise Failure(f"After main returned, {' '.join(live_ids)} are still drawn as in memory")
    return container


def check_output(trace, options):
    """At every stop, what was written and then what waits in stdout's buffer are
    the start of a plain run's output, and at the last stop its whole output."""
    os.makedirs(options.work_dir, exist_ok=True)
    program = options.program
    if not program:
        program = os.path.join(options.work_dir, "plain")
        built = subprocess.run([options.cxx, "-std=c++17", options.main_cpp, "-o", program],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=120)
        if built.returncode != 0:
            raise Failure(f"{options.main_cpp} does not build:\n{built.stderr}")
    ran = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    if ran.returncode < 0 and options.undefined:
        # One outcome of undefined behaviour: the traced run lived, the plain one did not.
        raise Skipped(f"its behaviour is undefined, and its plain run here got "
                      f"{signal.Signals(-ran.returncode).name}")
    if ran.returncode != 0:
        raise Failure(f"{program} exited with status {ran.returncode}")
    plain = ran.stdout
    waiting = False
    for i, step in enumerate(trace["steps"]):
        shown = (step["output"] + step["buffered"]).encode()
        if not plain.startswith(shown):
            raise Failure(f"step {i}: what was written, then what waits in stdout's buffer, is "
                          f"not the start of a plain run's output:\n{step['output']}"
                          f"[buffered:]{step['buffered']}")
        waiting = waiting or bool(step["buffered"])
    if not waiting:
        raise Failure("No step shows a line waiting in stdout's buffer, yet main.cpp writes one "
                      "that waits for a flush")
    said = difference(plain, trace["steps"][-1]["output"].encode())
    if said:
        raise Failure("The output at the last stop is not a plain run's (expected: the plain "
                      f"run, actual: the trace):\n{said}")


def main(argv):
    parser = argparse.ArgumentParser(prog="check_trace.py")
    parser.add_argument("--trace", required=True)
    parser.add_argument("--main-cpp", dest="main_cpp", required=True)
    parser.add_argument("--program")
    parser.add_argument("--cxx")
    parser.add_argument("--work-dir", dest="work_dir", required=True)
    parser.add_argument("--undefined", action="store_true")
    options = parser.parse_args(argv)
    with open(options.main_cpp, encoding="utf-8") as source:
        lines = source.read().splitlines()
    if not os.path.exists(options.trace):
        # The build left the page out; its log says why, first.
        log = os.path.join(os.path.dirname(options.trace), "trace.log")
        why = ""
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as words:
                why = words.readline().rstrip("\n")
        if options.undefined and "not made: the program got SIG" in why:
            print(f"page.trace: skipped: {why}: its behaviour is undefined, and here it crashed")
            return 0
        raise Failure(f"{options.trace} was not made: {why}")
    does = what_main_does(options.main_cpp, lines)
    with open(options.trace, encoding="utf-8") as text:
        trace = json.load(text)
    if not trace["steps"]:
        raise Failure(f"{options.trace} has no steps")
    container = check_steps(trace, does, lines)
    check_output(trace, options)
    print(f"The trace's {len(trace['steps'])} steps hold {container} as expected, with its freed "
          "blocks and stdout's buffer, and its output is a plain run's")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Skipped as skipped:
        print(f"page.trace: skipped: {skipped}")
        sys.exit(0)
    except Failure as failure:
        print(f"page.trace: {failure}", file=sys.stderr)
        sys.exit(1)
    except (OSError, ValueError, KeyError, subprocess.TimeoutExpired) as error:
        print(f"page.trace: {type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Steps through main of a -g -O0 build under gdb and records, at every stop,
# the line that runs next, the standard output so far and the std::list that
# main keeps, read from libstdc++'s own fields (no pretty printer): the
# header in main's frame, every node on the heap, their links and strings.
# The ring is checked at every stop. Run by trace.cmake:
#
#   gdb -batch -nx -x trace.py PROGRAM
#
# with LESSON_TRACE (the JSON file to write), LESSON_OUTPUT (where the
# program's standard output goes) and LESSON_BUILT_WITH (the compiler and
# flags, for the page) in gdb's environment; the program gets an empty one. On any failure it writes nothing,
# says why on standard error and quits gdb with status 1.
import json
import os
import re
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import containers  # noqa: E402  (beside this script, which gdb runs by its path)


class TraceError(Exception):
    pass


def field(value, name):
    """value.name, or a TraceError that names the missing field."""
    try:
        return value[name]
    except gdb.error:
        raise TraceError(f"{value.type} has no field {name}: this is not the libstdc++ layout "
                         "the trace reads (the C++11 ABI's std::list and std::string)") from None


def read_string(string):
    """The text of a std::string, and whether it sits in the string's own buffer."""
    data = int(field(field(string, "_M_dataplus"), "_M_p"))
    length = int(field(string, "_M_string_length"))
    local = data == int(field(string, "_M_local_buf").address)
    text = gdb.selected_inferior().read_memory(data, length).tobytes()
    return text.decode("utf-8", "backslashreplace"), local, data


def read_list(stack, node_type, element_type):
    """The list's header and nodes, top first; the ring is checked on the way."""
    header = field(field(stack, "_M_impl"), "_M_node")
    start = int(header.address)
    size = int(field(header, "_M_size"))
    nodes = []
    here = header
    while True:
        following = field(here, "_M_next")
        if int(field(following.dereference(), "_M_prev")) != int(here.address):
            raise TraceError(f"broken ring: the node after {int(here.address):#x} does not "
                             "link back to it")
        if int(following) == start:
            break
        if len(nodes) > size:
            raise TraceError(f"broken ring: more than the stored count ({size}) of nodes "
                             "before the header comes round again")
        node = following.cast(node_type.pointer()).dereference()
        storage = field(node, "_M_storage").address.cast(element_type.pointer())
        text, local, data = read_string(storage.dereference())
        nodes.append({"address": f"{int(following):#x}",
                      "next": f"{int(field(node, '_M_next')):#x}",
                      "prev": f"{int(field(node, '_M_prev')):#x}",
                      "value": text, "in_own_buffer": local, "data": f"{data:#x}"})
        here = following.dereference()
    if len(nodes) != size:
        raise TraceError(f"broken ring: {len(nodes)} nodes, but the stored count is {size}")
    return {"address": f"{start:#x}", "next": f"{int(field(header, '_M_next')):#x}",
            "prev": f"{int(field(header, '_M_prev')):#x}", "size": size, "nodes": nodes}


class Lifetime(gdb.Breakpoint):
    """Marks the list alive when main constructs it and gone when main destroys it;
    never stops, so that `next` goes on over the line."""

    def __init__(self, location, state, alive):
        super().__init__(location, internal=True)
        self.state, self.alive = state, alive

    def stop(self):
        frame = gdb.selected_frame()
        caller = frame.older()
        this = int(frame.read_var("this"))
        if caller is not None and caller.name() == "main" and this == self.state["address"]:
            self.state["alive"] = self.alive
            self.state["seen"] = True
        return False


def find_container(frame):
    """main's first container local (or std::stack): its symbol and type."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    for symbol in block:
        kind = symbol.type.strip_typedefs()
        if symbol.is_variable and containers.container_kind(kind):
            return symbol, kind
    raise TraceError("main has no std::list, std::forward_list, std::vector, std::deque or "
                     "std::stack among its locals")


class Deallocation(gdb.Breakpoint):
    """Tells the memory which blocks the containers' allocators give back; never stops."""

    def __init__(self, location, memory):
        super().__init__(location, internal=True)
        self.memory = memory

    def stop(self):
        try:
            self.memory.deallocated(int(gdb.selected_frame().read_var("__p")))
        except (gdb.error, containers.ReadError):
            pass
        return False


def watch_deallocations(memory):
    """A breakpoint on each allocator's deallocate that the program has."""
    found = gdb.execute("info functions -q new_allocator<.*>::deallocate", to_string=True)
    made = 0
    for line in found.splitlines():
        match = re.match(r"^\d+:\s+void (.*::deallocate\(.*\));$", line)
        if match:
            Deallocation(match.group(1), memory)
            made += 1
    return made


def trace(output_path, built_with):
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    # The environment and the program's path lie at the top of its stack, so
    # the program starts with an empty environment (it reads none), from its
    # own folder as ./NAME: where it was built then moves no address.
    gdb.execute("unset environment")
    gdb.execute("set exec-wrapper /bin/sh -c "
                "'cd \"${0%/*}\" && unset OLDPWD PWD SHLVL && exec \"./${0##*/}\"'")
    gdb.execute("break main", to_string=True)
    quoted = "'" + output_path.replace("'", "'\\''") + "'"
    gdb.execute(f"run > {quoted}", to_string=True)
    frame = gdb.selected_frame()
    if frame.name() != "main":
        raise TraceError("the program did not stop in main")
    source = frame.find_sal().symtab
    symbol, container_type = find_container(frame)
    state = {"address": int(symbol.value(frame).address), "alive": False, "seen": False}
    base = re.match(r"^(?:\w+::)*(\w+)<", str(container_type.name)).group(1)
    Lifetime(f"{container_type.name}::{base}", state, True)
    Lifetime(f"{container_type.name}::~{base}", state, False)
    # The step's "list", as the page has drawn it so far, for a std::list.
    is_list = containers.container_kind(container_type) == "list"
    if is_list:
        element_type = container_type.template_argument(0)
        try:
            node_type = gdb.lookup_type(f"std::_List_node<{element_type}>")
        except gdb.error:
            raise TraceError(f"no type std::_List_node<{element_type}> in the debugging "
                             "information") from None
    memory = containers.Memory()
    notes = []
    if not watch_deallocations(memory):
        notes.append("No allocator's deallocate is in the program's debugging information, "
                     "so freed blocks are not drawn.")
    passed = set()

    def alive(local):
        return local.name != symbol.name or local.line != symbol.line or state["alive"]
    info = gdb.execute("info source", to_string=True)
    producer = re.search(r"^Producer is (.*?)\.?$", info, re.M)

    steps = []
    for _ in range(10000):
        # main's own frame, under any frames of code inlined into it.
        newest = frame = gdb.selected_frame()
        while frame.type() == gdb.INLINE_FRAME:
            frame = frame.older()
        if frame.name() != "main":
            break
        sal = newest.find_sal()
        # Code of other files inlined into main (g++ 10 stops in basic_string.h).
        if sal.symtab is not None and sal.symtab.fullname() == source.fullname() and sal.line:
            with open(output_path, encoding="utf-8", errors="backslashreplace",
                      newline="") as out:
                written = out.read()
            step = {"line": sal.line, "output": written, "list": None,
                    "list_state": "alive" if state["alive"] else
                    ("destroyed" if state["seen"] else "not yet constructed")}
            try:
                boxes, held, unread = containers.read_main(frame, sal.line, passed, memory, alive)
            except containers.ReadError as error:
                raise TraceError(f"line {sal.line}: {error}") from None
            step.update(boxes=boxes, containers=held, notes=unread)
            if state["alive"] and is_list:
                step["list"] = read_list(symbol.value(frame), node_type, element_type)
            steps.append(step)
        gdb.execute("next", to_string=True)
    else:
        raise TraceError("main did not return within 10000 stops")
    if not state["seen"] or state["alive"]:
        raise TraceError(f"{symbol.name}'s constructor and destructor were not both seen")
    gdb.execute("continue", to_string=True)
    with open(source.fullname(), encoding="utf-8") as text:
        lines = text.read().splitlines()
    return {"source": lines, "source_name": os.path.basename(source.filename),
            "built_with": built_with, "producer": producer.group(1) if producer else "",
            "gdb": gdb.VERSION, "list_name": symbol.name, "container_name": symbol.name,
            "notes": notes, "steps": steps}


def main():
    trace_path = os.environ.get("LESSON_TRACE")
    if not trace_path:
        raise TraceError("LESSON_TRACE is not set")
    result = trace(os.environ.get("LESSON_OUTPUT", trace_path + ".stdout"),
                   os.environ.get("LESSON_BUILT_WITH", ""))
    # Safe inside the page's <script> element: "</" never appears.
    text = json.dumps(result, ensure_ascii=False, separators=(",", ":")).replace("</", "<\\/")
    with open(trace_path + ".new", "w", encoding="utf-8") as out:
        out.write(text + "\n")
    os.replace(trace_path + ".new", trace_path)
    print(f"lesson trace: {len(result['steps'])} steps written to {trace_path}")


try:
    main()
except Exception as error:  # gdb itself would exit 0 after a Python error
    kind = "" if isinstance(error, TraceError) else f"{type(error).__name__}: "
    print(f"lesson trace: error: {kind}{error}", file=sys.stderr)
    sys.stderr.flush()
    if gdb.selected_inferior().pid:
        gdb.execute("kill", to_string=True)
    os._exit(1)

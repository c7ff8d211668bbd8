# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""Steps through main of a -g -O0 build under gdb and records, at every stop,
what the lesson page draws, read from the real run. Run by pages.py:

  gdb -batch -nx -x trace.py ./PROGRAM

with LESSON_TRACE (the JSON file to write), LESSON_OUTPUT (where the
program's standard output goes), LESSON_SOURCE (the source file as
built), LESSON_BUILT_WITH (the compiler and flags, for the page) and
LESSON_TIME_LIMIT, LESSON_STEP_LIMIT, LESSON_OUTPUT_LIMIT and
LESSON_PAGE_LIMIT (seconds, stops, bytes of output and bytes of the trace
with its text view) in gdb's environment; the program gets an empty one and
empty standard input. Where the trace would pass LESSON_PAGE_LIMIT, it stops
at the last step that fits, which says so in its notes (and the trace in
"stopped"), and the program is killed there. It also writes
LESSON_TRACE.html, the page's view without JavaScript. On any failure it
writes nothing, says why, first, on standard error ("lesson trace: error:
...") and quits gdb with status 1; on Ctrl-C it kills the program and
quits with status 130.

The trace, one JSON object:

  source, source_name   main.cpp's lines and its file name
  built_with, producer, gdb   how it was recorded
  steps                 one per stop, then one after main has returned:
    line      the line that runs next (null at the end step)
    ran       the line that just ran (null at the first step)
    output    what the program has written to standard output so far
    buffered  what waits in C's stdout buffer, not yet written: the bytes
              between stdout->_IO_write_base and _IO_write_ptr
    boxes     what is in memory, each one object or block:
      id      its address, "0x..."; links name boxes by it
      area    "frame" (main's locals) or "heap"
      kind    what reads it ("list", "node"; "absent" for a local not
              constructed yet or destroyed); the page may style by it
      title   a short heading ("stack", "node"); label, its name in
              words for links ("the header", "node A")
      place   its column in its area, the same at every step
      state   absent while alive and unchanged; "new" (allocated or
              constructed by the line that ran), "freed" (heap) or
              "destroyed" (frame): gone by that line, shown this one
              step, with "by", the function that freed it ("pop_front",
              "~list"); "not yet constructed" (frame, no fields)
      fields  in order, each {name, value}: value is the text shown;
              "link": the id it points to, for a pointer; "string":
              true when value is a string's text, with "note" on where
              its characters are; "changed": true when the line that
              ran changed it; "at": the field of the linked box that
              the pointer points at, when it points inside the box
      size    its bytes; holds, on a container's box in main's frame:
              {container, values (its strings, the stack's top first),
              size, capacity (where it keeps them)}
    notes     what the page does not draw at this stop, and why

Readers turn a local of main into boxes: containers.py holds one for each
container (std::list, std::forward_list, std::vector, std::deque, and
std::stack over them), and those of main's strings, references, pointers,
iterators and numbers. A list's ring is checked at every stop. A freed
block stays drawn, as its memory holds it now, while a local points into it.
"""
import html
import json
import os
import re
import signal
import sys
import threading
import time

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import containers  # noqa: E402  (beside this script, which gdb runs by its path)
import wholefile  # noqa: E402  (tools/, beside this folder)


class TraceError(Exception):
    pass


class Interrupted(Exception):
    """Ctrl-C: the build is being stopped."""


# The run's bounds (page-settings.json): a program that runs past the time,
# step or output bound is stopped, and the page is left out naming the bound;
# a trace that would make the page bigger than PAGE_LIMIT stops short.
TIME_LIMIT = float(os.environ.get("LESSON_TIME_LIMIT", "30"))
STEP_LIMIT = int(os.environ.get("LESSON_STEP_LIMIT", "2000"))
OUTPUT_LIMIT = int(os.environ.get("LESSON_OUTPUT_LIMIT", "16384"))
PAGE_LIMIT = int(os.environ.get("LESSON_PAGE_LIMIT", str(4 << 20)))
STOPPED = (f"The trace stops here: recorded further, the page would pass {PAGE_LIMIT >> 20} MiB, "
           "the bound of its size, so the program was stopped at this step.")


class Watch:
    """What stopped the program last, and a watchdog thread that interrupts it
    past the time limit and kills it if the build that started gdb is gone."""

    def __init__(self):
        self.signal = None
        self.exit_code = None
        self.timed_out = False
        self.pid = None
        self.parent = os.getppid()
        gdb.events.stop.connect(self.stopped)
        gdb.events.exited.connect(self.exited)

    def stopped(self, event):
        if isinstance(event, gdb.SignalEvent):
            self.signal = event.stop_signal

    def exited(self, event):
        self.exit_code = getattr(event, "exit_code", None)

    def start(self, pid):
        self.pid = pid
        self.deadline = time.monotonic() + TIME_LIMIT
        threading.Thread(target=self.watch, daemon=True).start()

    def watch(self):
        while self.pid is not None:
            time.sleep(0.05)
            if os.getppid() != self.parent:
                os.kill(self.pid, signal.SIGKILL)
                os._exit(1)
            if not self.timed_out and time.monotonic() > self.deadline:
                self.timed_out = True
                os.kill(self.pid, signal.SIGINT)

    def check(self, source, returned=False):
        """After a command that ran the program: why it stopped, where that is not
        a step. Once main has returned, the program is meant to exit."""
        stopped, self.signal = self.signal, None
        if returned and stopped is None:
            self.pid = None
            return
        if self.exit_code is not None:
            raise TraceError(f"the program exited with status {self.exit_code} before main "
                             "returned")
        if stopped is None:
            return
        where = ""
        frame = gdb.selected_frame()
        while frame is not None:
            sal = frame.find_sal()
            if sal.symtab is not None and sal.symtab.fullname() == source.fullname():
                where = f" at {os.path.basename(source.filename)}:{sal.line}"
                break
            frame = frame.older()
        if stopped == "SIGINT" and self.timed_out:
            raise TraceError(f"main did not return within {TIME_LIMIT:.0f} s (stopped{where}: "
                             "an endless loop?)")
        if stopped == "SIGINT":
            raise Interrupted()
        if stopped == "SIGXFSZ":
            raise TraceError(f"the program wrote more than {OUTPUT_LIMIT} bytes to standard "
                             f"output (stopped{where})")
        raise TraceError(f"the program got {stopped}{where}")


def start(output_path, watch):
    """Runs the program to main, with standard input empty and standard output
    bounded, in a process whose address space is laid out as in every run."""
    quoted = "'" + output_path.replace("'", "'\\''") + "'"
    try:
        # Not to a string: what gdb's child says where ptrace is refused goes
        # to gdb's standard error, for the cause.
        gdb.execute(f"run > {quoted} < /dev/null")
    except gdb.error as error:
        text = str(error)
        if "ptrace" in text or "not permitted" in text:
            raise TraceError("ptrace is refused here, so gdb cannot run the program (a "
                             "container without CAP_SYS_PTRACE, or kernel.yama.ptrace_scope): "
                             f"{text}") from None
        raise TraceError(f"gdb could not start the program: {text}") from None
    if watch.exit_code is not None:
        raise TraceError(f"the program exited with status {watch.exit_code} before main")
    if watch.signal is not None:
        raise TraceError(f"the program got {watch.signal} before main")
    pid = gdb.selected_inferior().pid
    with open(f"/proc/{pid}/personality", encoding="ascii") as personality:
        if not int(personality.read(), 16) & 0x0040000:  # ADDR_NO_RANDOMIZE
            raise TraceError("address randomisation cannot be turned off here (personality(2) "
                             "refused), so the page's addresses would differ from run to run")
    # libc++ keeps its containers in std::__1, in a layout of its own.
    block = gdb.selected_frame().block()
    while block is not None and block.function is None:
        block = block.superblock
    for symbol in block or []:
        if symbol.is_variable and "std::__1::" in str(symbol.type.strip_typedefs()):
            raise TraceError(f"main's {symbol.name} is libc++'s ({symbol.type}), whose layout "
                             "the trace does not read: build with libstdc++")
    watch.start(pid)


def field(value, name):
    """value.name, or a TraceError that names the missing field."""
    try:
        return value[name]
    except gdb.error:
        raise TraceError(f"{value.type} has no field {name}: this is not the libstdc++ layout "
                         "the trace reads (the C++11 ABI's std::list and std::string)") from None


def hex_id(address):
    return f"{int(address):#x}"


def read_string(string):
    """The text of a std::string, and where its characters are."""
    data = int(field(field(string, "_M_dataplus"), "_M_p"))
    length = int(field(string, "_M_string_length"))
    local = data == int(field(string, "_M_local_buf").address)
    # gdb 16 refuses a read of no bytes; an empty (or moved-from) string has none.
    text = gdb.selected_inferior().read_memory(data, length).tobytes() if length else b""
    note = "in its small buffer" if local else f"on the heap at {data:#x}"
    return text.decode("utf-8", "backslashreplace"), note


def link(name, address):
    return {"name": name, "value": hex_id(address), "link": hex_id(address)}


def read_container(name, value, types):
    try:
        return containers.read_container(name, value)
    except containers.ReadError as error:
        raise TraceError(str(error)) from None


# (pattern of a local's type, its types' lookup, its reader): the containers
# and std::stack, in containers.py.
READERS = [(containers.CONTAINER.pattern, lambda kind: None, read_container)]


def short_name(function):
    """"pop_front" for std::__cxx11::list<...>::pop_front(), "~list" for its destructor."""
    while True:
        shorter = re.sub(r"<[^<>]*>", "", function)
        if shorter == function:
            break
        function = shorter
    return re.sub(r"\(.*$", "", function).split("::")[-1]


def called_from_main(frame):
    """The frame of the call made by main that is running now, or None."""
    while frame is not None:
        caller = frame.older()
        while caller is not None and caller.type() == gdb.INLINE_FRAME:
            caller = caller.older()
        if caller is not None and caller.name() == "main":
            return frame
        frame = caller
    return None


class Lifetime(gdb.Breakpoint):
    """Marks a local alive when main constructs it and gone when main destroys it;
    never stops, so that `next` goes on over the line."""

    def __init__(self, location, local, alive):
        super().__init__(location, internal=True)
        self.local, self.alive = local, alive

    def stop(self):
        frame = gdb.selected_frame()
        caller = frame.older()
        this = int(frame.read_var("this"))
        if caller is not None and caller.name() == "main" and this == self.local["address"]:
            self.local["alive"] = self.alive
            self.local["seen"] = True
        return False


class Frees(gdb.Breakpoint):
    """Records every block that an allocator's deallocate frees, with the call
    of main's that freed it (pop_front, ~list); never stops."""

    def __init__(self, freed, on_free=None):
        super().__init__("deallocate", internal=True)
        self.freed, self.on_free = freed, on_free

    def stop(self):
        frame = gdb.selected_frame()
        try:
            # The block's pointer argument; `this` is the allocator (or, at a
            # call inlined into _M_put_node, the list), not the block.
            pointer = next((s for s in frame.block() if s.is_argument and s.name != "this" and
                            s.type.strip_typedefs().code == gdb.TYPE_CODE_PTR), None)
        except RuntimeError:  # no debugging information for this one
            return False
        call = called_from_main(frame)
        if pointer is not None and call is not None:
            self.freed[hex_id(pointer.value(frame))] = short_name(call.name() or "")
            if self.on_free is not None:
                self.on_free(hex_id(pointer.value(frame)))
        return False


def find_locals(frame):
    """main's locals that a reader knows: their symbols, types and readers."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    found = []
    for symbol in block:
        kind = symbol.type.strip_typedefs()
        for pattern, types, reader in READERS:
            if symbol.is_variable and re.match(pattern, str(kind.name)):
                found.append({"symbol": symbol, "kind": kind, "types": types(kind),
                              "reader": reader, "alive": False, "seen": False})
    if not found:
        raise TraceError("main has no std::list, std::forward_list, std::vector, std::deque or "
                         "std::stack among its locals")
    return found


def read_buffered():
    """What waits in C's stdout buffer: the bytes that fflush would write."""
    try:
        stream = gdb.parse_and_eval("stdout")
    except gdb.error:
        # Stopped in a static C library without debugging information: its
        # stdout is a bare symbol, typed by the cast (FILE is main.cpp's).
        stream = gdb.parse_and_eval("(FILE *) stdout")
    if int(stream) == 0:
        return ""
    base = int(stream.dereference()["_IO_write_base"])
    end = int(stream.dereference()["_IO_write_ptr"])
    if base == 0 or end <= base:
        return ""
    if end - base > 1 << 20:
        raise TraceError(f"stdout's buffer holds {end - base} bytes: not glibc's FILE layout")
    data = gdb.selected_inferior().read_memory(base, end - base).tobytes()
    return data.decode("utf-8", "backslashreplace")


def read_boxes(frame, found, line, passed, memory):
    """What main holds: its containers (while alive), then its other locals in
    scope, each pointer linked to the box that holds its address. Also the
    notes on what the page does not draw."""
    boxes, notes = [], []
    readers = {(local["symbol"].name, local["symbol"].line) for local in found}
    for local in found:
        symbol = local["symbol"]
        if local["alive"]:
            boxes += local["reader"](symbol.name, symbol.value(frame), local["types"])
        else:
            state = "destroyed" if local["seen"] else "not yet constructed"
            boxes.append({"id": hex_id(local["address"]), "area": "frame", "kind": "absent",
                          "title": symbol.name, "label": symbol.name, "fields": [],
                          "state": state})
    for symbol in containers.visible(frame, line, passed):
        if (symbol.name, symbol.line) in readers:
            continue
        try:
            made = containers.read_other(symbol.name, symbol, symbol.value(frame))
        except (gdb.error, gdb.MemoryError, containers.ReadError) as error:
            notes.append(f"{symbol.name} cannot be read here: {error}")
            continue
        if made is None:
            notes.append(f"{symbol.name} ({containers.short(symbol.type)}) is not drawn: the "
                         "page draws containers, strings, references, pointers, iterators "
                         "and numbers")
            continue
        boxes += made
    return memory.resolve(boxes, notes), notes


def changes(steps, frees, kept=None):
    """Marks each step's boxes against the step before: new boxes, changed
    fields, and the boxes gone since then as ghosts, shown that one step;
    frees[n] maps each block freed before step n to the call that freed it,
    and kept[n] holds some of them as they were when freed (a vector's old
    buffer, its strings moved out)."""
    before = {}
    for step, freed, snapshots in zip(steps, frees, kept or [{}] * len(steps)):
        now = {box["id"]: box for box in step["boxes"] if box.get("state") is None}
        for box in now.values():
            old = before.get(box["id"])
            if old is None:
                if step is not steps[0]:
                    box["state"] = "new"
                continue
            values = {f["name"]: f["value"] for f in old["fields"]}
            for item in box["fields"]:
                if values.get(item["name"]) != item["value"]:
                    item["changed"] = True
        drawn = {box["id"] for box in step["boxes"]}
        for box_id, old in before.items():
            if box_id not in now and box_id not in drawn:
                ghost = {key: value for key, value in old.items() if key != "state"}
                ghost["fields"] = [{k: v for k, v in f.items() if k != "changed"}
                                   for f in old["fields"]]
                ghost["state"] = "freed" if old["area"] == "heap" else "destroyed"
                ghost["by"] = freed.get(box_id, "")
                if box_id in snapshots:
                    ghost["fields"] = snapshots[box_id]
                # In place of any box the reader drew for it now.
                step["boxes"] = [b for b in step["boxes"] if b["id"] != box_id] + [ghost]
        before = now


def places(steps):
    """Each box's column in its area, the same at every step: a box first seen
    goes just before the next box, in its reader's order, that has a column."""
    order = {}
    for step in steps:
        for area in ("frame", "heap"):
            columns = order.setdefault(area, [])
            ids = [box["id"] for box in step["boxes"] if box["area"] == area]
            for n, box_id in enumerate(ids):
                if box_id in columns:
                    continue
                after = next((i for i in ids[n + 1:] if i in columns), None)
                columns.insert(columns.index(after) if after else len(columns), box_id)
    for step in steps:
        for box in step["boxes"]:
            box["place"] = order[box["area"]].index(box["id"])
        step["boxes"].sort(key=lambda box: (box["area"] != "frame", box["place"]))


def drawn_with(words):
    """A compiler line as the page says it: the compiler, and the flags that shape what the
    page draws (the last -O, -g, -std=, -stdlib=, -m32/-m64, -fstandalone-debug); no
    packager's flags, which may hold the build's paths."""
    kept, level = [], None
    for word in words.split():
        if not word.startswith("-"):
            if not kept or not kept[-1].startswith("-"):
                kept.append(word)
        elif re.match(r"^-O", word):
            level = word
        elif re.match(r"^-(g\w*|std=\S+|stdlib=\S+|m32|m64|fstandalone-debug)$", word) and word not in kept:
            kept.append(word)
    flags = [level] if level else []
    return " ".join([w for w in kept if not w.startswith("-")] + flags + [w for w in kept if w.startswith("-")])


def trace(output_path, built_with):
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    # The environment and the program's path lie at the top of its stack, so
    # the program starts with an empty environment (it reads none), from its
    # own folder as ./NAME: where it was built then moves no address.
    gdb.execute("unset environment")
    # ulimit -f counts blocks of 512 bytes; past it the program gets SIGXFSZ.
    gdb.execute("set exec-wrapper /bin/sh -c "
                f"'ulimit -f {(OUTPUT_LIMIT + 511) // 512} && "
                "cd \"${0%/*}\" && unset OLDPWD PWD SHLVL && exec \"./${0##*/}\"'")
    gdb.execute("break main", to_string=True)
    watch = Watch()
    start(output_path, watch)
    frame = gdb.selected_frame()
    if frame.name() != "main":
        raise TraceError("the program did not stop in main")
    source = frame.find_sal().symtab
    found = find_locals(frame)
    for local in found:
        local["address"] = int(local["symbol"].value(frame).address)
        name = local["kind"].name
        short = short_name(name)
        Lifetime(f"{name}::{short}", local, True)
        Lifetime(f"{name}::~{short}", local, False)
    freed = {}
    memory = containers.Memory()
    Frees(freed, memory.on_free)
    kept = []
    passed = set()
    info = gdb.execute("info source", to_string=True)
    producer = re.search(r"^Producer is (.*?)\.?$", info, re.M)

    def read_output():
        with open(output_path, encoding="utf-8", errors="backslashreplace", newline="") as out:
            return out.read()

    steps = []
    frees = []
    # Bytes recorded so far: each step's JSON, and as much again for its text view.
    size = 0
    stopped = False
    for _ in range(STEP_LIMIT):
        # main's own frame, under any frames of code inlined into it.
        newest = frame = gdb.selected_frame()
        while frame.type() == gdb.INLINE_FRAME:
            frame = frame.older()
        if frame.name() != "main":
            break
        sal = newest.find_sal()
        # Code of other files inlined into main (g++ 10 stops in basic_string.h).
        if sal.symtab is not None and sal.symtab.fullname() == source.fullname() and sal.line:
            memory.add_freed(freed)
            boxes, notes = read_boxes(frame, found, sal.line, passed, memory)
            steps.append({"line": sal.line, "ran": steps[-1]["line"] if steps else None,
                          "output": read_output(), "buffered": read_buffered(),
                          "boxes": boxes, "notes": notes})
            frees.append(dict(freed))
            kept.append(memory.take_snapshots())
            freed.clear()
            size += 2 * len(json.dumps(steps[-1], ensure_ascii=False).encode())
            if size > PAGE_LIMIT:
                stopped = True
                break
        gdb.execute("next", to_string=True)
        watch.check(source)
    else:
        raise TraceError(f"main did not return within {STEP_LIMIT} steps")
    if stopped:
        gdb.execute("kill", to_string=True)
        watch.pid = None
    elif any(not local["seen"] or local["alive"] for local in found):
        raise TraceError("the constructor and destructor of "
                         + " and ".join(local["symbol"].name for local in found)
                         + " were not all seen")
    if not stopped:
        # main has returned: its locals are destroyed, and what they held freed.
        steps.append({"line": None, "ran": steps[-1]["line"] if steps else None,
                      "output": read_output(), "buffered": read_buffered(), "boxes": [],
                      "notes": []})
        frees.append(dict(freed))
        kept.append(memory.take_snapshots())
        gdb.execute("continue", to_string=True)
        watch.check(source, returned=True)
    changes(steps, frees, kept)
    places(steps)
    # The file as built: its path in the debugging information may be mapped.
    with open(os.environ.get("LESSON_SOURCE") or source.fullname(), encoding="utf-8") as text:
        lines = text.read().splitlines()
    return {"source": lines, "source_name": os.path.basename(source.filename),
            "built_with": drawn_with(built_with),
            "producer": drawn_with(producer.group(1)) if producer else "",
            "gdb": gdb.VERSION, "steps": steps, **({"stopped": STOPPED} if stopped else {})}


def text_view(result):
    """The page without JavaScript: main.cpp, then every step's state as text."""
    def words(step, box):
        if box.get("state") in (None, "new"):
            fields = ", ".join(f"{f['name']} {f['value']}" +
                               (f" ({labels.get(f['link'], f['link'])})" if f.get("link") else "")
                               for f in box["fields"])
            return f"{box['label']} at {box['id']}{' (new)' if box.get('state') else ''}: {fields}"
        by = f" by {box['by']}" if box.get("by") else ""
        return f"{box['label']}: {box['state']}{by}"

    source = "\n".join(f"{n:3} {line}" for n, line in enumerate(result["source"], 1))
    items = []
    for n, step in enumerate(result["steps"], 1):
        labels = {b["id"]: b["label"] for b in step["boxes"] if b.get("state") in (None, "new")}
        head = (f"Line {step['line']} runs next: {result['source'][step['line'] - 1].strip()}"
                if step["line"] else "main has returned.")
        memory = "".join(f"<li>{html.escape(words(step, box))}</li>" for box in step["boxes"])
        items.append(f"<li id=\"text-step-{n}\"><p>{html.escape(head)}</p><ul>{memory}</ul>"
                     f"<p>Output so far:</p><pre>{html.escape(step['output'])}</pre>"
                     f"<p>Waiting in stdout's buffer:</p><pre>{html.escape(step['buffered'])}</pre></li>")
    recorded = (f"Made from a real run of {result['source_name']}, built with "
                f"{result['built_with']}, stepped line by line with gdb {result['gdb']}.")
    return (f"<p>{html.escape(recorded)}</p>"
            f"<h2>{html.escape(result['source_name'])}</h2><pre>{html.escape(source)}</pre>"
            f"<h2>The run, step by step</h2><ol>{''.join(items)}</ol>"
            + (f"<p>{html.escape(result['stopped'])}</p>" if "stopped" in result else "")
            ).replace("@", "&#64;")


def main():
    trace_path = os.environ.get("LESSON_TRACE")
    if not trace_path:
        raise TraceError("LESSON_TRACE is not set")
    result = trace(os.environ.get("LESSON_OUTPUT", trace_path + ".stdout"),
                   os.environ.get("LESSON_BUILT_WITH", ""))
    while True:
        # Safe inside the page's <script> element, whatever main.cpp holds:
        # no "<" at all, so no "</script" and no "<!--".
        text = json.dumps(result, ensure_ascii=False, separators=(",", ":")).replace("<", "\\u003c")
        view = text_view(result)
        # (Room kept for the note that says where it stops.)
        if len(text.encode()) + len(view.encode()) <= PAGE_LIMIT - 4096:
            break
        # Past the bound: the last step goes, and the one before says why.
        if len(result["steps"]) < 2:
            raise TraceError(f"the trace's first step alone passes {PAGE_LIMIT >> 20} MiB, the "
                             "bound of a page's size")
        result["steps"].pop()
        result["stopped"] = STOPPED
    if "stopped" in result and STOPPED not in result["steps"][-1]["notes"]:
        result["steps"][-1]["notes"].append(STOPPED)
        text = json.dumps(result, ensure_ascii=False, separators=(",", ":")).replace("<", "\\u003c")
        view = text_view(result)
    for path, content in ((trace_path + ".html", view), (trace_path, text)):
        wholefile.write_whole(path, (content + "\n").encode("utf-8"))
    stops = ", stopped short: its page would pass its bound" if "stopped" in result else ""
    print(f"lesson trace: {len(result['steps'])} steps{stops}")


try:
    main()
except (Interrupted, KeyboardInterrupt):
    if gdb.selected_inferior().pid:
        os.kill(gdb.selected_inferior().pid, signal.SIGKILL)
    print("lesson trace: interrupted", file=sys.stderr)
    sys.stderr.flush()
    os._exit(130)
except Exception as error:  # gdb itself would exit 0 after a Python error
    kind = "" if isinstance(error, TraceError) else f"{type(error).__name__}: "
    print(f"lesson trace: error: {kind}{error}", file=sys.stderr)
    sys.stderr.flush()
    if gdb.selected_inferior().pid:
        gdb.execute("kill", to_string=True)
    os._exit(1)

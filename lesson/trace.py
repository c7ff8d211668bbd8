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
# program's standard output goes), LESSON_SOURCE (the source file as
# built), LESSON_BUILT_WITH (the compiler and flags, for the page) and
# LESSON_TIME_LIMIT, LESSON_STEP_LIMIT and LESSON_OUTPUT_LIMIT (seconds, stops and bytes) in gdb's environment; the
# program gets an empty one and empty standard input. On any failure it
# writes nothing, says why, first, on standard error ("lesson trace: error:
# ...") and quits gdb with status 1; on Ctrl-C it kills the program and
# quits with status 130.
import json
import os
import re
import signal
import sys
import threading
import time

import gdb


class TraceError(Exception):
    pass


class Interrupted(Exception):
    """Ctrl-C: the build is being stopped."""


# The run's bounds (lesson/page.cmake): a program that runs past them is
# stopped, and the page is left out naming the bound.
TIME_LIMIT = float(os.environ.get("LESSON_TIME_LIMIT", "30"))
STEP_LIMIT = int(os.environ.get("LESSON_STEP_LIMIT", "2000"))
OUTPUT_LIMIT = int(os.environ.get("LESSON_OUTPUT_LIMIT", "16384"))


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
            raise TraceError(f"main did not return within {TIME_LIMIT:g} s (stopped{where}: "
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
        gdb.execute(f"run > {quoted} < /dev/null", to_string=True)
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


def find_list(frame):
    """main's std::list local: its symbol and type."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    for symbol in block:
        kind = symbol.type.strip_typedefs()
        if symbol.is_variable and re.match(r"std::(__cxx11::)?list<", str(kind.name)):
            return symbol, kind
    raise TraceError("main has no std::list among its locals")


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
    symbol, list_type = find_list(frame)
    element_type = list_type.template_argument(0)
    node_name = f"std::_List_node<{element_type}>"
    try:
        node_type = gdb.lookup_type(node_name)
    except gdb.error:
        raise TraceError(f"no type {node_name} in the debugging information") from None
    state = {"address": int(symbol.value(frame).address), "alive": False, "seen": False}
    Lifetime(f"{list_type.name}::list", state, True)
    Lifetime(f"{list_type.name}::~list", state, False)
    info = gdb.execute("info source", to_string=True)
    producer = re.search(r"^Producer is (.*?)\.?$", info, re.M)

    steps = []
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
            with open(output_path, encoding="utf-8", errors="backslashreplace",
                      newline="") as out:
                written = out.read()
            step = {"line": sal.line, "output": written, "list": None,
                    "list_state": "alive" if state["alive"] else
                    ("destroyed" if state["seen"] else "not yet constructed")}
            if state["alive"]:
                value = symbol.value(frame)
                step["list"] = read_list(value, node_type, element_type)
            steps.append(step)
        gdb.execute("next", to_string=True)
        watch.check(source)
    else:
        raise TraceError(f"main did not return within {STEP_LIMIT} steps")
    if not state["seen"] or state["alive"]:
        raise TraceError("the list's constructor and destructor were not both seen")
    gdb.execute("continue", to_string=True)
    watch.check(source, returned=True)
    # The file as built: its path in the debugging information may be mapped.
    with open(os.environ.get("LESSON_SOURCE") or source.fullname(), encoding="utf-8") as text:
        lines = text.read().splitlines()
    return {"source": lines, "source_name": os.path.basename(source.filename),
            "built_with": built_with, "producer": producer.group(1) if producer else "",
            "gdb": gdb.VERSION, "list_name": symbol.name, "steps": steps}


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

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# What main holds, read by trace.py at every stop from libstdc++'s own
# fields (no pretty printer): each container local and the heap blocks it
# owns, the strings in them (with their text's block when it is on the
# heap), and main's references, pointers and iterators, as boxes whose
# fields may point at an address. One reader a container; each gives
#
#   {"boxes": [box, ...], "values": [text, ...] (top of the stack first),
#    "facts": {"size": n, "capacity": n, ...}}
#
# and a box is
#
#   {"address": "0x..", "size": bytes, "where": "frame" | "heap",
#    "kind": "list" | "node" | "buffer" | ..., "title": text,
#    "fields": [{"name": text, "text": text, "address"?: "0x..", "to"?: "0x.."}]}
#
# where "to" is the address a field points at, drawn as an arrow to the box
# (or the field of a box) that holds it.
import re

import gdb


class ReadError(Exception):
    pass


def hexa(number):
    return f"{int(number):#x}"


def field(value, name):
    """value.name, or a ReadError that names the missing field."""
    try:
        return value[name]
    except gdb.error:
        raise ReadError(f"{value.type} has no field {name}: this is not the libstdc++ layout "
                        "the trace reads (the C++11 ABI's containers and std::string)") from None


def short(type_name):
    """A type's name as the source writes it: std::string, no default allocators."""
    name = str(type_name)
    name = re.sub(r"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> ?>",
                  "std::string", name)
    name = name.replace("std::__cxx11::", "std::")
    previous = None
    while previous != name:
        previous = name
        name = re.sub(r", std::allocator<std::string ?> ?>", ">", name)
        name = re.sub(r", std::deque<std::string> ?>", ">", name)
    return name.replace("> >", ">>")


def size_of(value_type):
    return int(value_type.strip_typedefs().sizeof)


# ---- Strings ----

STRING = {}  # the std::string type, once read

def string_value(address, string_type):
    return gdb.Value(address).cast(string_type.pointer()).dereference()


def read_string(string):
    """A std::string's text, where its text lies, and the heap block it uses, if any."""
    data = int(field(field(string, "_M_dataplus"), "_M_p"))
    length = int(field(string, "_M_string_length"))
    local = data == int(field(string, "_M_local_buf").address)
    if length > 1 << 20:
        raise ReadError(f"a string at {hexa(string.address)} claims {length} bytes")
    text = gdb.selected_inferior().read_memory(data, length).tobytes()
    text = text.decode("utf-8", "backslashreplace")
    fields = [{"name": "text", "text": text}]
    blocks = []
    if local:
        fields.append({"name": "in", "text": "its own small buffer"})
    else:
        fields.append({"name": "data", "text": hexa(data), "to": hexa(data)})
        blocks.append({"address": hexa(data), "size": length + 1, "where": "heap",
                       "kind": "text", "title": "text", "fields": [{"name": "bytes", "text": text}]})
    return text, fields, blocks


def string_field(name, address, string_type):
    """A field for a string inside a box, and the text's block if it is on the heap."""
    text, fields, blocks = read_string(string_value(address, string_type))
    STRING["type"] = string_type
    made = {"name": name, "text": text, "address": hexa(address), "string": True}
    for extra in fields:
        if "to" in extra:
            made["to"] = extra["to"]
    return made, blocks


# ---- Containers ----

def read_list(value, element, address):
    """std::list: the header (next, prev, size) and the ring of nodes, checked."""
    header = field(field(value, "_M_impl"), "_M_node")
    start = int(header.address)
    size = int(field(header, "_M_size"))
    node_type = lookup(f"std::_List_node<{element}>")
    boxes, values = [], []
    frame_box = {"kind": "list", "fields": [
        {"name": "next", "text": hexa(field(header, "_M_next")), "to": hexa(field(header, "_M_next"))},
        {"name": "prev", "text": hexa(field(header, "_M_prev")), "to": hexa(field(header, "_M_prev"))},
        {"name": "size", "text": str(size)}]}
    here = header
    while True:
        following = field(here, "_M_next")
        if int(field(following.dereference(), "_M_prev")) != int(here.address):
            raise ReadError(f"broken ring: the node after {hexa(here.address)} does not link back to it")
        if int(following) == start:
            break
        if len(values) > size:
            raise ReadError(f"broken ring: more than the stored count ({size}) of nodes "
                            "before the header comes round again")
        node = following.cast(node_type.pointer()).dereference()
        storage = int(field(node, "_M_storage").address)
        made, blocks = string_field("value", storage, element)
        values.append(made["text"])
        boxes.append({"address": hexa(following), "size": size_of(node_type), "where": "heap",
                      "kind": "node", "title": "node", "fields": [
                          {"name": "next", "text": hexa(field(node, "_M_next")),
                           "to": hexa(field(node, "_M_next"))},
                          {"name": "prev", "text": hexa(field(node, "_M_prev")),
                           "to": hexa(field(node, "_M_prev"))}, made]})
        boxes.extend(blocks)
        here = following.dereference()
    if len(values) != size:
        raise ReadError(f"broken ring: {len(values)} nodes, but the stored count is {size}")
    return frame_box, boxes, values, {"size": size}


def read_forward_list(value, element, address):
    """std::forward_list: the head's link and the singly linked nodes; no count."""
    head = field(field(value, "_M_impl"), "_M_head")
    node_type = lookup(f"std::_Fwd_list_node<{element}>")
    first = int(field(head, "_M_next"))
    frame_box = {"kind": "forward_list", "fields": [
        {"name": "head", "text": hexa(first), **({"to": hexa(first)} if first else {})}]}
    boxes, values = [], []
    here = first
    seen = set()
    while here:
        if here in seen or len(seen) > 100000:
            raise ReadError(f"the nodes after the head come round again at {hexa(here)}")
        seen.add(here)
        node = gdb.Value(here).cast(node_type.pointer()).dereference()
        storage = int(field(node, "_M_storage").address)
        made, blocks = string_field("value", storage, element)
        following = int(field(node, "_M_next"))
        values.append(made["text"])
        boxes.append({"address": hexa(here), "size": size_of(node_type), "where": "heap",
                      "kind": "node", "title": "node", "fields": [
                          {"name": "next", "text": hexa(following),
                           **({"to": hexa(following)} if following else {})}, made]})
        boxes.extend(blocks)
        here = following
    return frame_box, boxes, values, {}


def read_vector(value, element, address):
    """std::vector: start, finish and end of storage, and the one buffer they point into."""
    impl = field(value, "_M_impl")
    start, finish, end = (int(field(impl, name)) for name in
                          ("_M_start", "_M_finish", "_M_end_of_storage"))
    width = size_of(element)
    if not start <= finish <= end or (end - start) % width:
        raise ReadError(f"a vector's pointers are out of order: {hexa(start)}, {hexa(finish)}, "
                        f"{hexa(end)}")
    size, capacity = (finish - start) // width, (end - start) // width
    frame_box = {"kind": "vector", "fields": [
        {"name": "start", "text": hexa(start), **({"to": hexa(start)} if start else {})},
        {"name": "finish", "text": hexa(finish)},
        {"name": "end of storage", "text": hexa(end)},
        {"name": "size", "text": f"{size} (finish - start)"},
        {"name": "capacity", "text": f"{capacity} (end of storage - start)"}]}
    boxes, values, fields = [], [], []
    for slot in range(capacity):
        if slot < size:
            made, blocks = string_field(f"[{slot}]", start + slot * width, element)
            values.append(made["text"])
            fields.append(made)
            boxes.extend(blocks)
        else:
            fields.append({"name": f"[{slot}]", "text": "(room, no string)",
                           "address": hexa(start + slot * width)})
    if capacity:
        boxes.insert(0, {"address": hexa(start), "size": capacity * width, "where": "heap",
                         "kind": "buffer", "title": f"buffer of {capacity}", "fields": fields})
    return frame_box, boxes, values, {"size": size, "capacity": capacity}


def read_deque(value, element, address):
    """std::deque: its map of block pointers, the blocks in use, and its start and finish."""
    impl = field(value, "_M_impl")
    the_map, map_size = int(field(impl, "_M_map")), int(field(impl, "_M_map_size"))
    width = size_of(element)
    ends = {}
    for end in ("_M_start", "_M_finish"):
        iterator = field(impl, end)
        ends[end] = {name: int(field(iterator, name)) for name in ("_M_cur", "_M_first", "_M_last", "_M_node")}
    start, finish = ends["_M_start"], ends["_M_finish"]
    frame_box = {"kind": "deque", "fields": [
        {"name": "map", "text": hexa(the_map), **({"to": hexa(the_map)} if the_map else {})},
        {"name": "map size", "text": str(map_size)},
        {"name": "start", "text": hexa(start["_M_cur"]), **({"to": hexa(start["_M_cur"])} if the_map else {})},
        {"name": "finish", "text": hexa(finish["_M_cur"]), **({"to": hexa(finish["_M_cur"])} if the_map else {})}]}
    if not the_map:
        return frame_box, [], [], {"size": 0}
    if map_size > 1 << 20 or not the_map <= start["_M_node"] <= finish["_M_node"] < the_map + 8 * map_size:
        raise ReadError(f"a deque's start and finish lie outside its map at {hexa(the_map)}")
    pointer = gdb.lookup_type("unsigned long").pointer()
    slots, boxes, values = [], [], []
    for slot in range(map_size):
        where = the_map + 8 * slot
        block = int(gdb.Value(where).cast(pointer).dereference())
        if start["_M_node"] <= where <= finish["_M_node"]:
            slots.append({"name": f"[{slot}]", "text": hexa(block), "to": hexa(block), "address": hexa(where)})
        else:
            slots.append({"name": f"[{slot}]", "text": "(no block)", "address": hexa(where)})
    boxes.append({"address": hexa(the_map), "size": 8 * map_size, "where": "heap", "kind": "map",
                  "title": f"map of {map_size} block pointers", "fields": slots})
    node = start["_M_node"]
    while node <= finish["_M_node"]:
        first = int(gdb.Value(node).cast(pointer).dereference())
        per_block = (start["_M_last"] - start["_M_first"]) // width
        fields = []
        for slot in range(per_block):
            here = first + slot * width
            used = (node > start["_M_node"] or here >= start["_M_cur"]) and \
                   (node < finish["_M_node"] or here < finish["_M_cur"])
            if used:
                made, blocks = string_field(f"[{slot}]", here, element)
                values.append(made["text"])
                fields.append(made)
                boxes.extend(blocks)
        room = per_block - len(fields)
        fields.append({"name": "room", "text": f"{room} of {per_block} places hold no string"})
        boxes.append({"address": hexa(first), "size": per_block * width, "where": "heap",
                      "kind": "block", "title": f"block of {per_block}", "fields": fields})
        node += 8
    return frame_box, boxes, values, {"size": len(values)}


READERS = {"list": read_list, "forward_list": read_forward_list, "vector": read_vector,
           "deque": read_deque}
# Where each container's stack top is: the front, or the back (std::stack's end).
CONTAINER = re.compile(r"^std::(?:__cxx11::)?(list|forward_list|vector|deque)<")
STACK = re.compile(r"^std::stack<")


def lookup(name):
    try:
        return gdb.lookup_type(name)
    except gdb.error:
        raise ReadError(f"no type {name} in the debugging information") from None


def container_kind(kind):
    """The container a type is, or None; for std::stack, ("stack", its container's type)."""
    name = str(kind.strip_typedefs().name)
    match = CONTAINER.match(name)
    if match:
        return match.group(1)
    if STACK.match(name):
        return "stack"
    return None


def read_container(name, value):
    """A container local (or a std::stack over one) as a frame box, its heap boxes,
    its strings top first and its facts."""
    kind = value.type.strip_typedefs()
    what = container_kind(kind)
    adapter = None
    if what == "stack":
        adapter = kind
        value = field(value, "c")
        kind = value.type.strip_typedefs()
        what = container_kind(kind)
        if what not in READERS:
            raise ReadError(f"{name}'s container is a {short(kind)}, which the trace does not read")
    element = kind.template_argument(0)
    if not re.match(r"^std::(__cxx11::)?basic_string<char", str(element.strip_typedefs())):
        raise ReadError(f"{name} holds {short(element)}, and the trace reads strings only")
    frame_box, boxes, values, facts = READERS[what](value, element.strip_typedefs(), int(value.address))
    frame_box.update({"address": hexa(value.address), "size": size_of(adapter or kind), "where": "frame",
                      "title": f"{name}: {short(adapter or kind)}"})
    if adapter is not None:
        frame_box["kind"] = "stack"
        frame_box["title"] += f", its container c a {short(kind)}"
        for item in frame_box["fields"]:
            item["name"] = "c." + item["name"]
        if what in ("vector", "deque", "list"):
            values = values[::-1]
    facts["kind"] = "stack" if adapter is not None else what
    facts["over"] = what
    return frame_box, boxes, values, facts


# ---- References, pointers, iterators ----

ITERATOR = re.compile(r"^(std::_List_(const_)?iterator|std::_Fwd_list_(const_)?iterator|"
                      r"__gnu_cxx::__normal_iterator|std::_Deque_iterator|std::reverse_iterator)<")


def iterator_target(value):
    """The address an iterator stands on: a node, or an element."""
    kind = value.type.strip_typedefs()
    name = str(kind.name)
    if name.startswith("std::reverse_iterator<"):
        # It reads the element before the one its base iterator stands on.
        return iterator_target(field(value, "current"))[0], "its base at node"
    if name.startswith("__gnu_cxx::__normal_iterator<"):
        return int(field(value, "_M_current")), "at"
    if name.startswith("std::_Deque_iterator<"):
        return int(field(value, "_M_cur")), "at"
    return int(field(value, "_M_node")), "at node"


def read_handle(name, symbol, value):
    """A reference, pointer or iterator local as a frame box with one arrow, or None."""
    kind = symbol.type.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        target = int(value.referenced_value().address)
        what = "refers to"
        size = 8
    elif kind.code == gdb.TYPE_CODE_PTR:
        target = int(value)
        what = "points to"
        size = size_of(kind)
    elif ITERATOR.match(str(kind.name)):
        target, what = iterator_target(value)
        size = size_of(kind)
        address = int(value.address)
        return {"address": hexa(address), "size": size, "where": "frame", "kind": "iterator",
                "title": f"{name}: {short(symbol.type)}",
                "fields": [{"name": what, "text": hexa(target), **({"to": hexa(target)} if target else {})}]}
    else:
        return None
    box = {"where": "frame", "kind": "reference" if what == "refers to" else "pointer",
           "title": f"{name}: {short(symbol.type)}",
           "fields": [{"name": what, "text": hexa(target), **({"to": hexa(target)} if target else {})}]}
    # A reference that the compiler keeps in the frame has an address of its own;
    # it is drawn beside the others, keyed by its name.
    box["address"] = f"{name}@frame"
    box["size"] = 0
    return box


def read_local(name, symbol, value):
    """A local that is no container: a string, a handle or a plain value."""
    kind = symbol.type.strip_typedefs()
    if re.match(r"^std::(__cxx11::)?basic_string<char", str(kind.name)):
        text, fields, blocks = read_string(value)
        return {"address": hexa(value.address), "size": size_of(kind), "where": "frame",
                "kind": "string", "title": f"{name}: std::string",
                "fields": fields}, blocks
    handle = read_handle(name, symbol, value)
    if handle is not None:
        return handle, []
    if kind.code in (gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR):
        return {"address": hexa(value.address), "size": size_of(kind), "where": "frame",
                "kind": "value", "title": f"{name}: {short(symbol.type)}",
                "fields": [{"name": "value", "text": str(value.format_string(raw=True))}]}, []
    return None, []


# ---- What main holds at a stop ----

def visible(frame, line, passed):
    """main's locals in scope at this stop whose definitions have run, outermost first.
    PASSED (kept by the caller) holds those seen defined while their block lasts."""
    symbols = []
    block = frame.block()
    while block is not None:
        for symbol in block:
            if symbol.is_variable and not symbol.is_constant and symbol.line:
                symbols.append(symbol)
        if block.function is not None:
            break
        block = block.superblock
    keys = {(symbol.name, symbol.line) for symbol in symbols}
    passed &= keys
    shown = []
    for symbol in reversed(symbols):
        key = (symbol.name, symbol.line)
        if key in passed or symbol.line < line:
            passed.add(key)
            shown.append(symbol)
    return sorted(shown, key=lambda symbol: symbol.line)


class Memory:
    """The heap blocks drawn so far, and those given back: a block freed since the last
    stop is drawn once more as freed (as it was when freed), and again at every stop
    while a local still points into it."""

    def __init__(self):
        self.live = {}
        self.freed = {}
        self.freed_now = []

    def deallocated(self, address):
        box = self.live.pop(hexa(address), None)
        if box is None:
            return
        box = dict(box, state="freed", fields=[dict(item) for item in box["fields"]])
        # What it pointed at is drawn no more from it: the block is the allocator's now.
        for item in box["fields"]:
            item.pop("to", None)
            item.pop("lands", None)
        reread(box)
        self.freed[box["address"]] = box
        self.freed_now.append(box["address"])


def reread(box):
    """A block's strings as its memory holds them now."""
    for item in box["fields"]:
        if "address" in item and item.get("string"):
            try:
                text, _, _ = read_string(string_value(int(item["address"], 16), STRING["type"]))
                item["text"] = text
            except (gdb.error, gdb.MemoryError, ReadError, UnicodeError):
                item["text"] = "(unreadable)"


def holder(boxes, address):
    """The box that holds an address, and the field there, if any."""
    for box in boxes:
        start = int(box["address"], 16) if box["address"].startswith("0x") else None
        if start is not None and start <= address < start + max(box["size"], 1):
            for item in box["fields"]:
                if item.get("address") == hexa(address):
                    return box, item
            return box, None
    return None, None


def read_main(frame, line, passed, memory, primary_alive):
    """The boxes main holds at this stop, its containers' states, and what is not drawn."""
    frame_boxes, heap, containers, notes = [], [], [], []
    for symbol in visible(frame, line, passed):
        name = symbol.name
        value = symbol.value(frame)
        if container_kind(symbol.type):
            if not primary_alive(symbol):
                continue
            frame_box, blocks, values, facts = read_container(name, value)
            frame_boxes.append(frame_box)
            heap.extend(blocks)
            containers.append(dict(facts, name=name, values=values))
            continue
        box, blocks = read_local(name, symbol, value)
        if box is None:
            notes.append(f"{name} ({short(symbol.type)}) is not drawn: the page draws "
                         "containers, strings, references, pointers, iterators and plain values")
            continue
        frame_boxes.append(box)
        heap.extend(blocks)
    for box in frame_boxes + heap:
        box.setdefault("state", "live")
    # Blocks that are new since the last stop, freed since it, or freed and still pointed at.
    for box in heap:
        if box["address"] not in memory.live:
            box["state"] = "new"
        memory.freed.pop(box["address"], None)
    memory.live = {box["address"]: box for box in heap}
    drawn = frame_boxes + heap
    freed = [memory.freed[address] for address in memory.freed_now if address in memory.freed]
    memory.freed_now = []
    for box in frame_boxes:
        for item in box["fields"]:
            if "to" not in item:
                continue
            target = int(item["to"], 16)
            if holder(drawn + freed, target)[0] is None:
                for old in memory.freed.values():
                    if holder([old], target)[0] is not None and old not in freed:
                        reread(old)
                        freed.append(old)
    boxes = drawn + freed
    # Each arrow's end: the box (and field) that holds the address pointed at.
    for box in boxes:
        for item in box["fields"]:
            if "to" in item:
                target, there = holder(boxes, int(item["to"], 16))
                if target is None:
                    item["lands"] = None
                    notes.append(f"{box['title']}: its {item['name']} points at {item['to']}, "
                                 "which is in nothing drawn here")
                else:
                    item["lands"] = {"box": target["address"], "state": target["state"],
                                     **({"field": there["name"]} if there else {})}
    return boxes, containers, notes

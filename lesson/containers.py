# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

"""The readers of main's locals for trace.py: each turns one local into boxes
of the trace's shape (trace.py's docstring), read from libstdc++'s own
fields, no pretty printer. Containers: std::list, std::forward_list,
std::vector, std::deque, and std::stack over any of them, drawn with its
container c; then main's strings, references, pointers, iterators and plain
values.

Beside the trace's keys, each box has "size", its bytes, so that a pointer
into it (an element of a vector's buffer, a node's string) links to the box
that holds the address, with "at", the name of the field there; and a
container's box in main's frame has "holds": {"container" (its kind),
"values" (its strings, top of the stack first), "size" and "capacity" where
it keeps them}.
"""
import re

import gdb


class ReadError(Exception):
    pass


def hex_id(address):
    return f"{int(address):#x}"


def field(value, name):
    """value.name, or a ReadError that names the missing field."""
    try:
        return value[name]
    except gdb.error:
        raise ReadError(f"{value.type} has no field {name}: this is not the libstdc++ layout "
                        "the trace reads (the C++11 ABI's containers and std::string)") from None


def lookup(name):
    try:
        return gdb.lookup_type(name)
    except gdb.error:
        raise ReadError(f"no type {name} in the debugging information") from None


def short(type_name):
    """A type's name as the source writes it: std::string, no default arguments."""
    name = str(type_name)
    name = re.sub(r"std::__cxx11::basic_string<char, std::char_traits<char>, "
                  r"std::allocator<char> ?>", "std::string", name)
    name = name.replace("std::__cxx11::", "std::")
    previous = None
    while previous != name:
        previous = name
        name = re.sub(r", std::allocator<std::string ?> ?>", ">", name)
        name = re.sub(r"(std::stack<std::string), std::deque<std::string> ?>", r"\1>", name)
    return name.replace("> >", ">>")


def size_of(kind):
    return int(kind.strip_typedefs().sizeof)


def link(name, address):
    """A pointer field: a link wherever it points but at null."""
    made = {"name": name, "value": hex_id(address)}
    if int(address):
        made["link"] = hex_id(address)
    return made


# ---- Strings ----

STRING = {}  # the std::string type, once seen, to read a freed block's strings again


def read_string(string):
    """A std::string's text, where its characters are, and no blocks of its own."""
    data = int(field(field(string, "_M_dataplus"), "_M_p"))
    length = int(field(string, "_M_string_length"))
    local = data == int(field(string, "_M_local_buf").address)
    if length > 1 << 20:
        raise ReadError(f"the string at {hex_id(string.address)} claims {length} bytes")
    # gdb 16 refuses a read of no bytes; an empty (or moved-from) string has none.
    text = gdb.selected_inferior().read_memory(data, length).tobytes() if length else b""
    text = text.decode("utf-8", "backslashreplace")
    if local:
        return text, "in its small buffer", []
    # A block of its own, said in the note: drawn as a box, each string's
    # characters would take a column of their own.
    capacity = int(field(string, "_M_allocated_capacity"))
    return text, f"on the heap at {data:#x}, {capacity + 1} bytes", []


def string_at(name, address, kind):
    """A field for the string at an address (with no blocks: where its characters are,
    on the heap or in its own buffer, its note says)."""
    STRING["type"] = kind
    value = gdb.Value(address).cast(kind.pointer()).dereference()
    text, note, blocks = read_string(value)
    # Its characters' block is drawn beside it, named by the note's address.
    made = {"name": name, "value": text, "string": True, "note": note, "address": hex_id(address)}
    return made, blocks


def reread(box, note="as its freed memory holds it now"):
    """A block's strings as its memory holds them now, for a freed block."""
    for item in box["fields"]:
        if item.get("string") and "address" in item and "type" in STRING:
            try:
                value = gdb.Value(int(item["address"], 16)).cast(STRING["type"].pointer())
                item["value"] = read_string(value.dereference())[0]
                item["note"] = note
            except (gdb.error, gdb.MemoryError, ReadError):
                item["value"] = "(unreadable)"
                item["note"] = "its freed memory holds no string now"
            item.pop("link", None)


# ---- Containers: each gives its frame box's fields, its heap boxes, its strings
# from the front (the first element) on, and its size and capacity ----

def node_label(text, address):
    """A node's name in words: by its string, or, where that is empty (moved from), its address."""
    return f"node {text}" if text else f"the node at {hex_id(address)}, its string empty"


def read_list(value, element):
    """The header (next, prev, size) and the ring of nodes, checked on the way."""
    header = field(field(value, "_M_impl"), "_M_node")
    start = int(header.address)
    size = int(field(header, "_M_size"))
    node_type = lookup(f"std::_List_node<{element}>")
    fields = [link("next", field(header, "_M_next")), link("prev", field(header, "_M_prev")),
              {"name": "size", "value": str(size)}]
    boxes, values = [], []
    here = header
    while True:
        following = field(here, "_M_next")
        if int(field(following.dereference(), "_M_prev")) != int(here.address):
            raise ReadError(f"broken ring: the node after {hex_id(here.address)} does not "
                            "link back to it")
        if int(following) == start:
            break
        if len(values) > size:
            raise ReadError(f"broken ring: more than the stored count ({size}) of nodes "
                            "before the header comes round again")
        node = following.cast(node_type.pointer()).dereference()
        made, blocks = string_at("value", int(field(node, "_M_storage").address), element)
        values.append(made["value"])
        boxes.append({"id": hex_id(following), "area": "heap", "kind": "node", "title": "node",
                      "label": node_label(made["value"], following), "size": size_of(node_type),
                      "fields": [link("next", field(node, "_M_next")),
                                 link("prev", field(node, "_M_prev")), made]})
        boxes += blocks
        here = following.dereference()
    if len(values) != size:
        raise ReadError(f"broken ring: {len(values)} nodes, but the stored count is {size}")
    return fields, boxes, values, {"size": size}


def read_forward_list(value, element):
    """The head's link and the singly linked nodes, to a null next; no count."""
    head = field(field(value, "_M_impl"), "_M_head")
    node_type = lookup(f"std::_Fwd_list_node<{element}>")
    here = int(field(head, "_M_next"))
    fields = [link("head", here)]
    boxes, values, seen = [], [], set()
    while here:
        if here in seen:
            raise ReadError(f"the nodes after the head come round again at {hex_id(here)}")
        seen.add(here)
        node = gdb.Value(here).cast(node_type.pointer()).dereference()
        made, blocks = string_at("value", int(field(node, "_M_storage").address), element)
        following = int(field(node, "_M_next"))
        values.append(made["value"])
        boxes.append({"id": hex_id(here), "area": "heap", "kind": "node", "title": "node",
                      "label": node_label(made["value"], here), "size": size_of(node_type),
                      "fields": [link("next", following), made]})
        boxes += blocks
        here = following
    return fields, boxes, values, {}


def read_vector(value, element):
    """start, finish and end of storage, and the one buffer they point into."""
    impl = field(value, "_M_impl")
    start, finish, end = (int(field(impl, name))
                          for name in ("_M_start", "_M_finish", "_M_end_of_storage"))
    width = size_of(element)
    if not start <= finish <= end or (end - start) % width or end - start > width << 20:
        raise ReadError(f"a vector's pointers are out of order: start {hex_id(start)}, finish "
                        f"{hex_id(finish)}, end of storage {hex_id(end)}")
    size, capacity = (finish - start) // width, (end - start) // width
    fields = [link("start", start), {"name": "finish", "value": hex_id(finish)},
              {"name": "end", "value": hex_id(end)}, {"name": "size", "value": str(size)},
              {"name": "capacity", "value": str(capacity)}]
    boxes, values, slots = [], [], []
    for slot in range(capacity):
        if slot < size:
            made, blocks = string_at(f"[{slot}]", start + slot * width, element)
            values.append(made["value"])
            slots.append(made)
            boxes += blocks
        else:
            slots.append({"name": f"[{slot}]", "value": "(room)",
                          "address": hex_id(start + slot * width)})
    if capacity:
        boxes.insert(0, {"id": hex_id(start), "area": "heap", "kind": "buffer",
                         "title": f"buffer of {capacity}", "label": f"the buffer of {capacity}",
                         "size": capacity * width, "fields": slots})
    return fields, boxes, values, {"size": size, "capacity": capacity}


def read_deque(value, element):
    """The map of block pointers, the blocks in use, and the start and finish in them."""
    impl = field(value, "_M_impl")
    the_map, map_size = int(field(impl, "_M_map")), int(field(impl, "_M_map_size"))
    width = size_of(element)
    start, finish = ({name: int(field(field(impl, end), name))
                      for name in ("_M_cur", "_M_first", "_M_last", "_M_node")}
                     for end in ("_M_start", "_M_finish"))
    fields = [link("map", the_map), {"name": "map size", "value": str(map_size)},
              link("start", start["_M_cur"]), link("finish", finish["_M_cur"])]
    if not the_map:
        return fields, [], [], {"size": 0}
    pointer = gdb.lookup_type("unsigned long").pointer()
    slot_width = size_of(pointer)
    if map_size > 1 << 20 or not (the_map <= start["_M_node"] <= finish["_M_node"]
                                  < the_map + slot_width * map_size):
        raise ReadError(f"a deque's start and finish lie outside its map at {hex_id(the_map)}")
    per_block = (start["_M_last"] - start["_M_first"]) // width
    slots, blocks, values = [], [], []
    for slot in range(map_size):
        where = the_map + slot_width * slot
        if not start["_M_node"] <= where <= finish["_M_node"]:
            slots.append({"name": f"[{slot}]", "value": "(no block)", "address": hex_id(where)})
            continue
        first = int(gdb.Value(where).cast(pointer).dereference())
        slots.append(dict(link(f"[{slot}]", first), address=hex_id(where)))
        places, texts = [], []
        for place in range(per_block):
            here = first + place * width
            if (where > start["_M_node"] or here >= start["_M_cur"]) and \
               (where < finish["_M_node"] or here < finish["_M_cur"]):
                made, text_blocks = string_at(f"[{place}]", here, element)
                values.append(made["value"])
                places.append(made)
                texts += text_blocks
            elif places and places[-1]["value"] == "(room)":
                places[-1]["name"] = re.sub(r"^\[(\d+)\].*$", rf"[\1] to [{place}]",
                                            places[-1]["name"])
            else:
                places.append({"name": f"[{place}]", "value": "(room)", "address": hex_id(here)})
        blocks += [{"id": hex_id(first), "area": "heap", "kind": "block",
                    "title": f"block of {per_block}", "label": f"the block in the map's [{slot}]",
                    "size": per_block * width, "fields": places}] + texts
    boxes = [{"id": hex_id(the_map), "area": "heap", "kind": "map",
              "title": f"map of {map_size}", "label": "the map", "size": slot_width * map_size,
              "fields": slots}] + blocks
    return fields, boxes, values, {"size": len(values)}


CONTAINERS = {"list": read_list, "forward_list": read_forward_list, "vector": read_vector,
              "deque": read_deque}
CONTAINER = re.compile(r"^std::(?:__cxx11::)?(list|forward_list|vector|deque|stack)<")
# std::stack works at its container's back; the list of this program at its front.
TOP_AT_BACK = {"vector", "deque", "list"}


def container_kind(kind):
    match = CONTAINER.match(str(kind.strip_typedefs().name))
    return match.group(1) if match else None


def read_container(name, value, types=None):
    """A container local, or a std::stack over one: its box in main's frame, first,
    then the heap's boxes that it owns."""
    kind = value.type.strip_typedefs()
    what = container_kind(kind)
    inner, adapter = value, None
    if what == "stack":
        adapter, inner = kind, field(value, "c")
        what = container_kind(inner.type)
        if what not in CONTAINERS:
            raise ReadError(f"{name}'s container is a {short(inner.type)}, which the trace "
                            "does not read")
    element = inner.type.strip_typedefs().template_argument(0).strip_typedefs()
    if not re.match(r"^std::(__cxx11::)?basic_string<char", str(element)):
        raise ReadError(f"{name} holds {short(element)}, and the trace reads strings only")
    fields, boxes, values, facts = CONTAINERS[what](inner, element)
    if adapter is not None:
        for item in fields:
            item["name"] = "c." + item["name"]
        if what in TOP_AT_BACK:
            values = values[::-1]
    label = "the header" if what == "list" and adapter is None else name
    frame = {"id": hex_id(value.address), "area": "frame", "kind": "stack" if adapter else what,
             "title": name, "label": label, "size": size_of(kind), "fields": fields,
             "holds": dict(facts, container=what, type=short(kind), values=values)}
    return [frame] + boxes


# ---- Other locals ----

ITERATOR = re.compile(r"^(std::_List_(const_)?iterator|std::_Fwd_list_(const_)?iterator|"
                      r"__gnu_cxx::__normal_iterator|std::_Deque_iterator|std::reverse_iterator)<")


def iterator_target(value):
    """The address an iterator stands on: a node, or an element."""
    name = str(value.type.strip_typedefs().name)
    if name.startswith("std::reverse_iterator<"):
        return iterator_target(field(value, "current"))
    if name.startswith("__gnu_cxx::__normal_iterator<"):
        return int(field(value, "_M_current"))
    if name.startswith("std::_Deque_iterator<"):
        return int(field(value, "_M_cur"))
    return int(field(value, "_M_node"))


def read_other(name, symbol, value):
    """A local that is no container, as boxes; None for one that the page does not draw."""
    kind = symbol.type.strip_typedefs()
    # The name alone, which fits a box; the source shows the type.
    title = label = name
    if re.match(r"^std::(__cxx11::)?basic_string<char", str(kind.name)):
        text, note, blocks = read_string(value)
        made = {"name": "text", "value": text, "string": True, "note": note}
        return [{"id": hex_id(value.address), "area": "frame", "kind": "string", "title": title,
                 "label": label, "size": size_of(kind), "fields": [made]}] + blocks
    if kind.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        # A reference has no address of its own to show: it is the name of another object.
        return [{"id": f"&{name}", "area": "frame", "kind": "reference", "title": title,
                 "label": label, "size": 0,
                 "fields": [link("to", value.referenced_value().address)]}]
    if kind.code == gdb.TYPE_CODE_PTR:
        return [{"id": hex_id(value.address), "area": "frame", "kind": "pointer", "title": title,
                 "label": label, "size": size_of(kind), "fields": [link("to", value)]}]
    if ITERATOR.match(str(kind.name)):
        where = "base" if str(kind.name).startswith("std::reverse_iterator<") else "at"
        return [{"id": hex_id(value.address), "area": "frame", "kind": "iterator", "title": title,
                 "label": label, "size": size_of(kind),
                 "fields": [link(where, iterator_target(value))]}]
    if kind.code in (gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR):
        return [{"id": hex_id(value.address), "area": "frame", "kind": "value", "title": title,
                 "label": label, "size": size_of(kind),
                 "fields": [{"name": "value", "value": value.format_string(raw=True)}]}]
    return None


def visible(frame, line, passed):
    """main's locals in scope at this stop whose definitions have run, in the
    order they are defined. PASSED, kept by the caller, holds the (name, line)
    of those seen defined, while their block lasts: a loop's variable is
    defined on the line that the loop comes back to."""
    symbols = []
    block = frame.block()
    while block is not None:
        symbols += [symbol for symbol in block if symbol.is_variable and symbol.line]
        if block.function is not None:
            break
        block = block.superblock
    passed &= {(symbol.name, symbol.line) for symbol in symbols}
    shown = []
    for symbol in symbols:
        key = (symbol.name, symbol.line)
        if key in passed or symbol.line < line:
            passed.add(key)
            shown.append(symbol)
    return sorted(shown, key=lambda symbol: symbol.line)


def holder(boxes, address):
    """The box that holds an address, and the name of the field there, if one."""
    exact = next((box for box in boxes if box["id"] == hex_id(address)), None)
    for box in ([exact] if exact else []) + boxes:
        if not box["id"].startswith("0x"):
            continue
        start = int(box["id"], 16)
        if start <= address < start + max(box.get("size", 0), 1):
            at = next((item["name"] for item in box["fields"]
                       if item.get("address") == hex_id(address)), None)
            return box, at
    return None, None


class Memory:
    """The heap's boxes as last seen, and the ids of those freed since: a freed
    block stays drawn while a local still points into it."""

    def __init__(self):
        self.seen = {}
        self.freed = {}
        self.snapshots = {}

    def on_free(self, block):
        """A vector's buffer as its deallocate finds it: its strings moved out."""
        old = self.seen.get(block)
        if old is None or old["kind"] != "buffer":
            return
        fields = [{k: v for k, v in f.items() if k not in ("changed", "link")}
                  for f in old["fields"]]
        reread({"fields": fields}, "moved out, then freed")
        for now, then in zip(fields, old["fields"]):
            if now["value"] != then["value"]:
                now["changed"] = True
        self.snapshots[block] = fields

    def take_snapshots(self):
        taken, self.snapshots = self.snapshots, {}
        return taken

    def add_freed(self, freed):
        self.freed.update(freed)

    def resolve(self, boxes, notes):
        """Links each pointer to the box that holds its address; a freed block that
        a local points into is drawn again, as its memory holds it now."""
        live = {box["id"] for box in boxes if box.get("state") is None}
        for box in boxes:
            if box["area"] == "heap" and box.get("state") is None:
                self.seen[box["id"]] = box
                self.freed.pop(box["id"], None)
        kept = []
        for box in boxes:
            for item in box["fields"]:
                if "link" not in item:
                    continue
                address = int(item["link"], 16)
                target, at = holder(boxes + kept, address)
                if target is None and box["area"] == "frame":
                    old = next((old for old in self.seen.values()
                                if old["id"] in self.freed and old["id"] not in live
                                and holder([old], address)[0]), None)
                    if old is not None:
                        ghost = dict(old, state="freed", by=self.freed[old["id"]],
                                     fields=[dict(f) for f in old["fields"]])
                        for kept_field in ghost["fields"]:
                            kept_field.pop("link", None)
                            kept_field.pop("changed", None)
                        reread(ghost)
                        kept.append(ghost)
                        target, at = holder([ghost], address)
                if target is None:
                    notes.append(f"{box['title']}: its {item['name']} points at {item['value']}, "
                                 "in nothing that the page draws")
                    del item["link"]
                    continue
                item["link"] = target["id"]
                if at is not None:
                    item["at"] = at
        return boxes + kept

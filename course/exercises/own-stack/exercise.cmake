# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What course/check.cmake asks of an answer beyond its output: its own nodes,
# no standard container, and every block it allocates freed.
set(count leaks)
set(require
  "struct[ \t\r\n]+Node"
  "the exercise asks for a struct Node of your own")
set(forbid
  "#[ \t]*include[ \t]*<(list|forward_list|deque|vector|stack|queue|array|map|set|unordered_map|unordered_set)>"
  "the exercise asks for your own nodes, not a standard container"
  "std::(list|forward_list|deque|vector|stack|queue|priority_queue|array|map|multimap|set|multiset|unordered_[a-z]+)[^a-z_]"
  "the exercise asks for your own nodes, not a standard container")

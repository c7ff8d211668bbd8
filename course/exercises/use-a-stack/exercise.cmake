# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What course/check.cmake asks of an answer beyond its output: that it pops a
# stack.
set(require
  "std::stack<|[.]pop_front[ \t]*[(]|[.]pop_back[ \t]*[(]"
  "the exercise asks you to use a stack: std::stack, or a std::list as in main.cpp")

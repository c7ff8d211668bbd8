# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What course/check.cmake asks of an answer beyond its output: named strings
# moved in, with no more allocations than the model answer's.
set(count allocations)
set(require
  "std::move[ \t]*[(]"
  "the exercise asks you to move the named strings in with std::move")

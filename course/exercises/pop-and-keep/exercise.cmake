# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What course/check.cmake asks of an answer beyond its output: no more
# allocations than the model answer's, with "A" to "D" made too long for the
# string's small buffer, so that a copy costs one.
set(count allocations)
set(long_texts ON)

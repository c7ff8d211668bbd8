# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What course/check.cmake asks of an answer beyond its output: nothing more.

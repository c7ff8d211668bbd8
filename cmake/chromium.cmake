# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# STACK_DEMO_CHROMIUM: the host's Chromium, found once for the tests that
# open a page in it (the lesson page's browser test, the handout's print).
include_guard(GLOBAL)
find_program(STACK_DEMO_CHROMIUM NAMES chromium chromium-browser
  DOC "Chromium, in which the tests open the lesson page and print the handout")

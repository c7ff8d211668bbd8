# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Linux on 32-bit x86 with Debian's cross compiler (g++-i686-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(STACK_DEMO_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

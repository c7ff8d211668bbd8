# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Linux on s390x, big-endian, with Debian's cross compiler (g++-s390x-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(STACK_DEMO_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

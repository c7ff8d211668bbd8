# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Linux on aarch64 with Debian's clang and lld (packages clang, lld), against
# the C and C++ libraries of Debian's cross g++ (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(STACK_DEMO_CROSS_TRIPLET aarch64-linux-gnu)
set(STACK_DEMO_CROSS_CLANG "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Linux on aarch64 with Debian's clang-19 and lld-19 (packages clang-19,
# lld-19), against the C and C++ libraries of Debian's cross g++
# (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(STACK_DEMO_CROSS_TRIPLET aarch64-linux-gnu)
set(STACK_DEMO_CROSS_CLANG -19)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

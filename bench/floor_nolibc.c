/* SPDX-FileCopyrightText: 2026 The stack-demo authors
 * SPDX-License-Identifier: MIT */

/* The physical floor on x86_64 Linux: the report's one write(2) and exit(2),
 * with no C library and no start files. The kernel enters _start directly;
 * what a run costs beyond these two system calls is exec and exit alone.
 * Built freestanding and static, without the hardening run time: there is
 * no C library to supply it. bench/CMakeLists.txt builds it on x86_64 Linux
 * only. */
#include "report.h" /* report: the tests' expected report, made at build time */

enum { standard_output = 1, write_call = 1, exit_call = 60 };

/* write(2) of the report to standard output; its result. */
static long write_report(void)
{
    long result = 0;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "0"((long)write_call), "D"((long)standard_output), "S"(report),
                       "d"(sizeof report - 1)
                     : "rcx", "r11", "memory");
    return result;
}

static _Noreturn void exit_with(long status)
{
    __asm__ volatile("syscall" : : "a"((long)exit_call), "D"(status) : "rcx", "r11", "memory");
    __builtin_unreachable();
}

/* The entry point, by the linker's default name. */
_Noreturn void _start(void); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

void _start(void) // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    exit_with(write_report() == (long)(sizeof report - 1) ? 0 : 1);
}

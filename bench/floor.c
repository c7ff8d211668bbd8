/* SPDX-FileCopyrightText: 2026 The stack-demo authors
 * SPDX-License-Identifier: MIT */

/* The floor: the least a program can do to write stack-demo's report, one
 * write(2) of the same bytes, and return. */
#include <unistd.h>

#include "report.h" /* report: the tests' expected report, made at build time */

int main(void)
{
    return write(STDOUT_FILENO, report, sizeof report - 1) == (ssize_t)(sizeof report - 1) ? 0 : 1;
}

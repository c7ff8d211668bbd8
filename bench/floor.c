/* SPDX-FileCopyrightText: 2026 The stack-demo authors
 * SPDX-License-Identifier: MIT */

/* The floor: the least a program can do to write stack-demo's report, one
 * write(2) of the same 105 bytes, and return. */
#include <unistd.h>

static const char report[] = "Stack - std::list : \n"
                             "The stack size is 4\n"
                             "The top element is D\n"
                             "The stack size is 2\n"
                             "The stack is not empty\n";

int main(void)
{
    return write(STDOUT_FILENO, report, sizeof report - 1) == (ssize_t)(sizeof report - 1) ? 0 : 1;
}

/* SPDX-FileCopyrightText: 2026 The stack-demo authors
 * SPDX-License-Identifier: MIT */

/* Times whole runs of programs, alternating between them round by round so
 * that drifts in machine load touch all alike. Each run's standard output
 * goes to /dev/null. Prints a line for each program, in order: the median
 * wall time of a run in microseconds and the median peak resident memory in
 * KiB (the figure that `/usr/bin/time -v` reports, from the same wait4 call).
 *
 *   timer ROUNDS PROGRAM...
 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h> // NOLINT(misc-include-cleaner): struct rusage, not seen as a use
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { decimal = 10, line_size = 256 };
static const double micros_per_second = 1e6;
static const double nanos_per_micro = 1e3;

/* Says "timer: WHAT: WHY" on standard error; if that fails, nothing is left
 * to tell. */
static void say(const char* what, const char* why)
{
    (void)fputs("timer: ", stderr);
    (void)fputs(what, stderr);
    (void)fputs(": ", stderr);
    (void)fputs(why, stderr);
    (void)fputc('\n', stderr);
}

/* Says so, as above, and ends the timer with status 2. */
static _Noreturn void fail(const char* what, const char* why)
{
    say(what, why);
    exit(2);
}

static int compare(const void* lhs, const void* rhs)
{
    const double x = *(const double*)lhs;
    const double y = *(const double*)rhs;
    return (x > y) - (x < y);
}

static double median(double* values, size_t count)
{
    qsort(values, count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[(count / 2) - 1] + values[count / 2]) / 2;
}

/* TEXT as a number of rounds, or 0 if it is not a whole number above 0. */
static size_t parse_rounds(const char* text)
{
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, decimal);
    return errno == 0 && end != text && *end == '\0' && value > 0 ? (size_t)value : 0;
}

/* This process's own peak resident memory in KiB (VmHWM), or -1. Unlike its
 * ru_maxrss, it leaves out what the parent held before exec. */
static long peak_kib(void)
{
    static const char key[] = "VmHWM:";
    FILE* status = fopen("/proc/self/status", "r");
    if (status == NULL) {
        return -1;
    }
    char line[line_size];
    long kib = -1;
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, key, sizeof key - 1) == 0) {
            kib = strtol(line + sizeof key - 1, NULL, decimal);
            break;
        }
    }
    return fclose(status) == 0 ? kib : -1;
}

/* The monotonic clock's reading in microseconds. */
static double now_micros(void)
{
    struct timespec now;
    // NOLINTNEXTLINE(misc-include-cleaner): <time.h> defines it in a glibc-internal header
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        fail("clock_gettime", strerror(errno));
    }
    return ((double)now.tv_sec * micros_per_second) + ((double)now.tv_nsec / nanos_per_micro);
}

/* Runs PROGRAM once and returns its wall time in microseconds; stores its
 * peak resident memory in KiB in *kib. */
static double run_once(char* program, const posix_spawn_file_actions_t* actions, double* kib)
{
    char* const args[] = {program, NULL};
    struct rusage usage;
    pid_t child = 0;
    int status = 0;
    const double start = now_micros();
    /* posix_spawn returns its error instead of setting errno. */
    const int error = posix_spawn(&child, program, actions, NULL, args, environ);
    if (error != 0) {
        fail(program, strerror(error));
    }
    if (wait4(child, &status, 0, &usage) != child) {
        fail(program, strerror(errno));
    }
    const double end = now_micros();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(program, "did not exit with 0");
    }
    *kib = (double)usage.ru_maxrss;
    return end - start;
}

int main(int argc, char* argv[])
{
    const size_t programs = argc > 2 ? (size_t)argc - 2 : 0;
    const size_t rounds = programs > 0 ? parse_rounds(argv[1]) : 0;
    if (rounds == 0 || rounds > SIZE_MAX / programs) {
        (void)fputs("usage: timer ROUNDS PROGRAM...\n", stderr);
        return 2;
    }
    double* micros = calloc(rounds * programs, sizeof *micros);
    double* kib = calloc(rounds * programs, sizeof *kib);
    if (micros == NULL || kib == NULL) {
        fail("calloc", strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (error != 0) {
        fail("/dev/null", strerror(error));
    }

    for (size_t round = 0; round < rounds; ++round) {
        for (size_t p = 0; p < programs; ++p) {
            const size_t i = (p * rounds) + round;
            micros[i] = run_once(argv[2 + p], &actions, &kib[i]);
        }
    }

    /* A spawned child's peak counts the timer's memory until exec, so a figure
     * no larger than the timer's own peak says nothing of the program. */
    const long own_kib = peak_kib();
    for (size_t p = 0; p < programs; ++p) {
        const double peak = median(kib + (p * rounds), rounds);
        printf("%.1f %.0f\n", median(micros + (p * rounds), rounds), peak);
        if (peak <= (double)own_kib) {
            say(argv[2 + p], "peak memory not above the timer's own, so it says nothing");
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    free(micros);
    free(kib);
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        fail("standard output", "write error");
    }
    return 0;
}

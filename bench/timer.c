/* SPDX-FileCopyrightText: 2026 The stack-demo authors
 * SPDX-License-Identifier: MIT */

/* Runs programs for the benchmark and measures them, one pass at a time:
 *
 *   timer time ROUNDS BATCHES PROGRAM...
 *     BATCHES batches of ROUNDS rounds; each round runs every program once,
 *     in turn, so that drifts in machine load touch all alike. Prints a line
 *     for each program: the median wall time of a run over all rounds, then
 *     the median of each batch, in microseconds.
 *   timer peak RUNS PROGRAM...
 *     Prints a line for each program: the median over RUNS runs of its peak
 *     resident memory in KiB, the kernel's VmHWM read at the stop just before
 *     the program exits. That figure belongs to the program's own address
 *     space; a launcher's memory, which wait4's ru_maxrss also counts, is not
 *     in it.
 *   timer count PROGRAM...
 *     x86_64 only. Steps through each program one instruction at a time and
 *     prints a line for each: the user-space instructions it executed (a
 *     repeated string instruction counts once), of which how many were CPUID
 *     and how many SYSCALL. Slow, about 0.1 ms an instruction under a
 *     hypervisor, but it needs no performance counters.
 *
 * Every program gets no arguments, an empty environment, so that its figures
 * do not depend on the caller's, and /dev/null as standard output; it must
 * exit with 0.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <sys/user.h>
#endif

enum { decimal = 10, line_size = 256, batches_max = 100 };
/* A child's status when it could not set up (126) or exec (127) the program,
 * as a shell's. */
enum { cannot_set_up = 126, cannot_exec = 127 };
static const double micros_per_second = 1e6;
static const double nanos_per_micro = 1e3;

static char* const no_environment[] = {NULL};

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

/* The median of COUNT values; sorts them. */
static double median(double* values, size_t count)
{
    qsort(values, count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[(count / 2) - 1] + values[count / 2]) / 2;
}

/* TEXT as a count, or 0 if it is not a whole number from 1 to LIMIT. */
static size_t parse_count(const char* text, size_t limit)
{
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, decimal);
    return errno == 0 && end != text && *end == '\0' && value > 0 && (size_t)value <= limit
               ? (size_t)value
               : 0;
}

static void* allocate(size_t count, size_t size)
{
    void* memory = calloc(count, size);
    if (memory == NULL) {
        fail("calloc", strerror(errno));
    }
    return memory;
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

/* Fails unless STATUS, from waitpid, says that PROGRAM exited with 0. */
static void check_exit(const char* program, int status)
{
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(program, "did not exit with 0");
    }
}

/* Waits for CHILD to change state and returns its status. */
static int wait_for(const char* program, pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        fail(program, strerror(errno));
    }
    return status;
}

static int usage(void)
{
    (void)fputs("usage: timer time ROUNDS BATCHES PROGRAM...\n"
                "       timer peak RUNS PROGRAM...\n"
                "       timer count PROGRAM...\n",
                stderr);
    return 2;
}

/* ---- Wall time ---- */

/* Runs PROGRAM once and returns its wall time in microseconds, from just
 * before the spawn to just after the wait. */
static double run_once(char* program, const posix_spawn_file_actions_t* actions)
{
    char* const args[] = {program, NULL};
    pid_t child = 0;
    const double start = now_micros();
    /* posix_spawn returns its error instead of setting errno. */
    const int error = posix_spawn(&child, program, actions, NULL, args, no_environment);
    if (error != 0) {
        fail(program, strerror(error));
    }
    const int status = wait_for(program, child);
    const double end = now_micros();
    check_exit(program, status);
    return end - start;
}

/* time ROUNDS BATCHES PROGRAM...: ARG holds the COUNT words after "time". */
static int time_programs(char* arg[], size_t count)
{
    const size_t rounds = count > 2 ? parse_count(arg[0], SIZE_MAX) : 0;
    const size_t batches = count > 2 ? parse_count(arg[1], batches_max) : 0;
    const size_t programs = count - 2;
    char** const program = arg + 2;
    if (rounds == 0 || batches == 0 || rounds > SIZE_MAX / batches / programs) {
        return usage();
    }
    const size_t runs = rounds * batches;
    double* micros = allocate(runs * programs, sizeof *micros);
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (error != 0) {
        fail("/dev/null", strerror(error));
    }
    /* One round first, untimed, brings every program into the page cache. */
    for (size_t p = 0; p < programs; ++p) {
        (void)run_once(program[p], &actions);
    }
    for (size_t run = 0; run < runs; ++run) {
        for (size_t p = 0; p < programs; ++p) {
            micros[(p * runs) + run] = run_once(program[p], &actions);
        }
    }
    posix_spawn_file_actions_destroy(&actions);

    for (size_t p = 0; p < programs; ++p) {
        double* mine = micros + (p * runs);
        /* Each batch's median first: the overall median sorts them all. */
        double batch_median[batches_max];
        for (size_t b = 0; b < batches; ++b) {
            batch_median[b] = median(mine + (b * rounds), rounds);
        }
        printf("%.1f", median(mine, runs));
        for (size_t b = 0; b < batches; ++b) {
            printf(" %.1f", batch_median[b]);
        }
        printf("\n");
    }
    free(micros);
    return 0;
}

/* ---- Traced runs: peak memory and instruction counts ---- */

/* Starts PROGRAM under ptrace and returns its process ID once it is stopped
 * just after exec, set to stop again at its exit and to be killed if the
 * timer dies first. */
static pid_t start_traced(char* program)
{
    char* const args[] = {program, NULL};
    const pid_t child = fork();
    if (child < 0) {
        fail("fork", strerror(errno));
    }
    if (child == 0) {
        /* Only async-signal-safe calls until exec. */
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || close(null) != 0 ||
            ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) {
            _exit(cannot_set_up);
        }
        (void)execve(program, args, no_environment);
        _exit(cannot_exec);
    }
    const int status = wait_for(program, child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_exec) {
        fail(program, "cannot be executed");
    }
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
        fail(program, "could not be started under ptrace");
    }
    const long options = PTRACE_O_EXITKILL | PTRACE_O_TRACEEXIT;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the options as its data pointer
    if (ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)options) != 0) {
        fail(program, strerror(errno));
    }
    return child;
}

/* Whether STATUS, from waitpid, is the stop just before the process exits:
 * waitpid gives a ptrace event in the byte above the stop signal's. */
static int at_exit_stop(int status)
{
    enum { byte = 8 };
    return WIFSTOPPED(status) && (status >> byte) == (SIGTRAP | (PTRACE_EVENT_EXIT << byte));
}

/* Lets a traced CHILD, stopped at its exit, finish, and checks its status. */
static void finish_traced(const char* program, pid_t child)
{
    if (ptrace(PTRACE_CONT, child, NULL, NULL) != 0) {
        fail(program, strerror(errno));
    }
    check_exit(program, wait_for(program, child));
}

/* The VmHWM of process CHILD in KiB. */
static double peak_kib(const char* program, pid_t child)
{
    static const char key[] = "VmHWM:";
    char path[line_size];
    // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling): bounded
    (void)snprintf(path, sizeof path, "/proc/%ld/status", (long)child);
    FILE* status = fopen(path, "r");
    if (status == NULL) {
        fail(path, strerror(errno));
    }
    char line[line_size];
    long kib = -1;
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, key, sizeof key - 1) == 0) {
            kib = strtol(line + sizeof key - 1, NULL, decimal);
            break;
        }
    }
    if (fclose(status) != 0 || kib < 0) {
        fail(program, "no VmHWM in /proc/PID/status");
    }
    return (double)kib;
}

/* peak RUNS PROGRAM...: ARG holds the COUNT words after "peak". */
static int measure_peaks(char* arg[], size_t count)
{
    const size_t runs = count > 1 ? parse_count(arg[0], SIZE_MAX / sizeof(double)) : 0;
    const size_t programs = count - 1;
    char** const program = arg + 1;
    if (runs == 0) {
        return usage();
    }
    double* kib = allocate(runs, sizeof *kib);
    for (size_t p = 0; p < programs; ++p) {
        for (size_t run = 0; run < runs; ++run) {
            const pid_t child = start_traced(program[p]);
            if (ptrace(PTRACE_CONT, child, NULL, NULL) != 0) {
                fail(program[p], strerror(errno));
            }
            int status = wait_for(program[p], child);
            /* It gets no signals; any that come are passed on. */
            while (!at_exit_stop(status)) {
                if (!WIFSTOPPED(status)) {
                    fail(program[p], "ended without an exit stop");
                }
                const intptr_t passed = WSTOPSIG(status);
                // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the signal as data
                if (ptrace(PTRACE_CONT, child, NULL, (void*)passed) != 0) {
                    fail(program[p], strerror(errno));
                }
                status = wait_for(program[p], child);
            }
            kib[run] = peak_kib(program[p], child);
            finish_traced(program[p], child);
        }
        printf("%.0f\n", median(kib, runs));
    }
    free(kib);
    return 0;
}

#if defined(__x86_64__)
/* Counts, in *COUNTS, the instructions that a traced CHILD stopped just after
 * exec executes until it exits: all, CPUID and SYSCALL. The instruction
 * pointer stays put while a REP-prefixed instruction repeats, so a step that
 * leaves it where it was is not a new instruction. */
static void count_instructions(const char* program, pid_t child, unsigned long counts[3])
{
    enum { opcode_mask = 0xffff, cpuid_opcode = 0xa20f, syscall_opcode = 0x050f };
    unsigned long long last = 0;
    for (;;) {
        struct user_regs_struct regs;
        if (ptrace(PTRACE_GETREGS, child, NULL, &regs) != 0) {
            fail(program, strerror(errno));
        }
        if (regs.rip != last) {
            last = regs.rip;
            errno = 0;
            const uintptr_t address = regs.rip;
            // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the child, not here
            const long text = ptrace(PTRACE_PEEKTEXT, child, (void*)address, NULL);
            if (errno != 0) {
                fail(program, strerror(errno));
            }
            const unsigned long opcode = (unsigned long)text & opcode_mask;
            counts[0] += 1;
            counts[1] += opcode == cpuid_opcode;
            counts[2] += opcode == syscall_opcode;
        }
        if (ptrace(PTRACE_SINGLESTEP, child, NULL, NULL) != 0) {
            fail(program, strerror(errno));
        }
        const int status = wait_for(program, child);
        if (at_exit_stop(status)) {
            return;
        }
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
            fail(program, "stopped other than by a step");
        }
    }
}

/* count PROGRAM...: ARG holds the COUNT words after "count". */
static int count_programs(char* program[], size_t programs)
{
    for (size_t p = 0; p < programs; ++p) {
        unsigned long counts[3] = {0, 0, 0};
        const pid_t child = start_traced(program[p]);
        count_instructions(program[p], child, counts);
        finish_traced(program[p], child);
        printf("%lu %lu %lu\n", counts[0], counts[1], counts[2]);
    }
    return 0;
}
#else
static int count_programs(char* program[], size_t programs)
{
    (void)programs;
    (void)program;
    fail("count", "instructions are counted on x86_64 only");
}
#endif

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return usage();
    }
    char** const arg = argv + 2;
    const size_t count = (size_t)argc - 2;
    int result = 0;
    if (strcmp(argv[1], "time") == 0) {
        result = time_programs(arg, count);
    } else if (strcmp(argv[1], "peak") == 0) {
        result = measure_peaks(arg, count);
    } else if (strcmp(argv[1], "count") == 0) {
        result = count_programs(arg, count);
    } else {
        return usage();
    }
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        fail("standard output", "write error");
    }
    return result;
}

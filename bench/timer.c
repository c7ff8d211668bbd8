/* Times whole runs of programs, alternating between them round by round so
 * that drifts in machine load touch all alike. Each run's standard output
 * goes to /dev/null. Prints, for each program, the median wall time of a run
 * in microseconds and the median peak resident memory in KiB (the figure
 * that `/usr/bin/time -v` reports, from the same wait4 call).
 *
 *   timer ROUNDS PROGRAM...
 */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

/* This process's own peak resident memory in KiB (VmHWM), or -1. Unlike its
 * ru_maxrss, it leaves out what the parent held before exec. */
static long peak_kib(void)
{
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status != NULL && fgets(line, sizeof line, status) != NULL) {
        if (sscanf(line, "VmHWM: %ld", &kib) == 1) {
            break;
        }
    }
    if (status != NULL) {
        fclose(status);
    }
    return kib;
}

int main(int argc, char* argv[])
{
    if (argc < 3 || atoi(argv[1]) < 1) {
        fputs("usage: timer ROUNDS PROGRAM...\n", stderr);
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const int programs = argc - 2;
    double* micros = calloc((size_t)(rounds * programs), sizeof *micros);
    double* kib = calloc((size_t)(rounds * programs), sizeof *kib);
    posix_spawn_file_actions_t actions;
    if (micros == NULL || kib == NULL || posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
        perror("timer");
        return 2;
    }

    for (int round = 0; round < rounds; ++round) {
        for (int p = 0; p < programs; ++p) {
            char* const args[] = {argv[2 + p], NULL};
            struct timespec start, end;
            struct rusage usage;
            int status;
            pid_t child;
            clock_gettime(CLOCK_MONOTONIC, &start);
            if (posix_spawn(&child, args[0], &actions, NULL, args, environ) != 0 ||
                wait4(child, &status, 0, &usage) != child) {
                perror(args[0]);
                return 2;
            }
            clock_gettime(CLOCK_MONOTONIC, &end);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "timer: %s did not exit with 0\n", args[0]);
                return 2;
            }
            micros[p * rounds + round] = (double)(end.tv_sec - start.tv_sec) * 1e6 +
                                         (double)(end.tv_nsec - start.tv_nsec) / 1e3;
            kib[p * rounds + round] = (double)usage.ru_maxrss;
        }
    }

    /* A spawned child's peak counts the timer's memory until exec, so a figure
     * no larger than the timer's own peak says nothing of the program. */
    const long own_kib = peak_kib();
    for (int p = 0; p < programs; ++p) {
        const double peak = median(kib + p * rounds, rounds);
        printf("%s %.1f %.0f\n", argv[2 + p], median(micros + p * rounds, rounds), peak);
        if (peak <= (double)own_kib) {
            fprintf(stderr, "timer: %s: peak memory not above the timer's own (%ld KiB)\n",
                    argv[2 + p], own_kib);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    free(micros);
    free(kib);
    return 0;
}

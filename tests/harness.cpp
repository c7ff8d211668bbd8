// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// The tests' harness. Everywhere, it copies a pipe exactly and echoes its
// arguments; on POSIX systems it also starts a program in a situation that
// CMake or a shell pipeline cannot set up without racing.
//
//   harness copy                   standard input to standard output, byte
//                                  for byte (no text-mode translation)
//   harness echo-args [ARGS...]    each argument on a line of its own, as
//                                  the process received it
//   harness run SITUATION WRITES PROGRAM [ARGS...]
//                                  (POSIX) runs PROGRAM in SITUATION, waits
//                                  for it and exits as a shell would: with
//                                  its exit status, or 128 + the signal
//                                  that ended it
//
// SITUATION is one of:
//   closed-stdin         standard input closed
//   closed-stdout        standard output closed
//   full-stdout          standard output on /dev/full
//   broken-pipe          standard output a pipe whose read end is already
//                        closed, SIGPIPE at its default
//   broken-pipe-ignored  the same pipe, SIGPIPE ignored
//   empty-env            no environment variables at all
//   size-limit=N         files limited to N bytes, SIGXFSZ ignored
//   close-fails          (Linux) closing standard output fails with EIO,
//                        as on a file system that reports a lost write
//                        only at close (NFS, FUSE); a seccomp filter that
//                        the program inherits, so it cannot run under
//                        qemu-user, which refuses guests' filters
//
// A closed descriptor stays closed only if nothing in the new process opens
// a file before main does: a preloaded library (LD_PRELOAD, as libfaketime
// or a packager's build tools use) would take the lowest free descriptor.
// So the closed-* situations start the program without LD_PRELOAD.
//
// The program's standard error reaches ours through a pipe in packet mode,
// so that a file size limit meant for its standard output never cuts its
// diagnostics, and each write() it makes arrives as one packet: the
// harness writes their number, in decimal, to the file WRITES.
// The POSIX headers come first, so that the names they define are theirs.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <fcntl.h>
// NOLINTNEXTLINE(modernize-deprecated-headers): SIGPIPE and SIGXFSZ are POSIX's, not in <csignal>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/audit.h>
#include <linux/bpf_common.h>
#include <linux/filter.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#endif

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere
#endif

namespace {

constexpr int setup_failed = 125;
constexpr std::size_t buffer_size = 4096;

// Copies standard input to standard output unchanged; false on any error.
bool copy()
{
#ifdef _WIN32
    if (_setmode(_fileno(stdin), _O_BINARY) == -1 || _setmode(_fileno(stdout), _O_BINARY) == -1) {
        return false;
    }
#endif
    std::array<char, buffer_size> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
        if (std::fwrite(buffer.data(), 1, count, stdout) != count) {
            return false;
        }
    }
    return std::ferror(stdin) == 0 && std::fflush(stdout) == 0;
}

// Writes each argument after the mode and a line feed; false on any error.
bool echo_args(int argc, char** argv)
{
#ifdef _WIN32
    // argv holds each argument in the ANSI code page, which loses what it
    // cannot spell; the wide command line holds them exactly, so write those
    // in UTF-8.
    static_cast<void>(argv);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return false;
    }
    bool written = count == argc && _setmode(_fileno(stdout), _O_BINARY) != -1;
    for (int i = 2; i < count && written; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        written = size > 0 &&
                  WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr,
                                      nullptr) == size &&
                  std::fputs(text.c_str(), stdout) != EOF && std::fputc('\n', stdout) != EOF;
    }
    LocalFree(wide);
    return written && std::fflush(stdout) == 0;
#else
    for (int i = 2; i < argc; ++i) {
        if (std::fputs(argv[i], stdout) == EOF || std::fputc('\n', stdout) == EOF) {
            return false;
        }
    }
    return std::fflush(stdout) == 0;
#endif
}

#ifndef _WIN32
constexpr int killed_by_signal = 128; // plus the signal's number, as shells report it
// More than a pipe packet (PIPE_BUF), so that each read takes a whole one.
constexpr std::size_t packet_buffer_size = 65536;

// Our environment without LD_PRELOAD, as execve takes it.
std::vector<char*> without_preloads()
{
    constexpr std::string_view preload = "LD_PRELOAD=";
    std::vector<char*> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, preload.size()) != preload) {
            variables.push_back(*variable);
        }
    }
    variables.push_back(nullptr);
    return variables;
}

// Makes close(STDOUT_FILENO) fail with EIO, in this process and in every
// program it starts, and leaves every other system call alone; false if it
// cannot (not Linux, or an architecture whose seccomp name it lacks).
bool fail_close_of_stdout()
{
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__s390x__))
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t arch = AUDIT_ARCH_S390X;
#endif
    constexpr std::uint32_t fail_with_eio = SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA);
    // The filter reads the low 32 bits of the first argument, descriptor 1
    // whatever the upper ones hold; on a big-endian system they come second.
    constexpr std::size_t low_word =
        offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    // A jump skips that many instructions: only close(1) of this
    // architecture reaches the last one.
    constexpr std::size_t instructions = 9;
    std::array<sock_filter, instructions> filter{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, fail_with_eio),
    }};
    const sock_fprog fprog{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without new privileges an unprivileged process may install a filter.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

// Puts the process into the situation SITUATION names and sets env to the
// environment the program gets (left empty, ours); false if it cannot.
bool set_up(std::string_view situation, std::vector<char*>& env)
{
    if (situation == "closed-stdin") {
        env = without_preloads();
        return close(STDIN_FILENO) == 0;
    }
    if (situation == "closed-stdout") {
        env = without_preloads();
        return close(STDOUT_FILENO) == 0;
    }
    if (situation == "full-stdout") {
        const int fd = open("/dev/full", O_WRONLY);
        return fd >= 0 && (fd == STDOUT_FILENO ||
                           (dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0));
    }
    if (situation == "broken-pipe" || situation == "broken-pipe-ignored") {
        std::array<int, 2> fds{};
        if (pipe(fds.data()) != 0 || close(fds[0]) != 0 ||
            dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO || close(fds[1]) != 0) {
            return false;
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): glibc defines SIG_* as casts of integers
        return signal(SIGPIPE, situation == "broken-pipe" ? SIG_DFL : SIG_IGN) != SIG_ERR;
    }
    if (situation == "close-fails") {
        return fail_close_of_stdout();
    }
    if (situation == "empty-env") {
        env.assign(1, nullptr);
        return true;
    }
    constexpr std::string_view size_limit = "size-limit=";
    if (situation.substr(0, size_limit.size()) == size_limit) {
        const std::string bytes(situation.substr(size_limit.size()));
        char* end = nullptr;
        errno = 0;
        const unsigned long long limit = std::strtoull(bytes.c_str(), &end, 10);
        if (bytes.empty() || bytes[0] == '-' || *end != '\0' || errno != 0) {
            errno = EINVAL;
            return false;
        }
        const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // NOLINTNEXTLINE(performance-no-int-to-ptr): glibc defines SIG_* as casts of integers
        return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &files) == 0;
    }
    errno = EINVAL;
    return false;
}

// Passes each packet from fd on to our standard error until the other end
// closes, and returns how many there were, or -1 on an error.
long relay_packets(int fd)
{
    std::vector<char> buffer(packet_buffer_size);
    long packets = 0;
    for (;;) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        if (count == 0) {
            return packets;
        }
        ++packets;
        static_cast<void>(std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), stderr));
    }
}

// Writes the number to the file at path; false on any error.
bool write_count(const char* path, long count)
{
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "%ld\n", count) > 0;
    return std::fclose(file) == 0 && written;
}

// Starts PROGRAM in SITUATION, from args = {SITUATION, WRITES, PROGRAM,
// ARGS..., nullptr}, and returns what a shell would report of it.
int run(char** args)
{
    const char* situation = args[0];
    const char* writes = args[1];
    char** program = args + 2;
    std::array<int, 2> diagnostics{};
    if (pipe2(diagnostics.data(), O_DIRECT) != 0) {
        std::perror("harness: pipe2 (packet mode)");
        return setup_failed;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("harness: fork");
        close(diagnostics[0]);
        close(diagnostics[1]);
        return setup_failed;
    }
    if (child == 0) {
        std::vector<char*> env;
        if (dup2(diagnostics[1], STDERR_FILENO) != STDERR_FILENO || close(diagnostics[0]) != 0 ||
            close(diagnostics[1]) != 0 || !set_up(situation, env)) {
            std::perror("harness: setup");
            _exit(setup_failed);
        }
        if (env.empty()) {
            execv(program[0], program);
        } else {
            execve(program[0], program, env.data());
        }
        std::perror("harness: execve");
        _exit(setup_failed);
    }

    close(diagnostics[1]);
    const long packets = relay_packets(diagnostics[0]);
    close(diagnostics[0]);

    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        std::perror("harness: waitpid");
        return setup_failed;
    }
    if (packets < 0 || !write_count(writes, packets)) {
        std::perror("harness: standard error's writes");
        return setup_failed;
    }
    if (WIFSIGNALED(status)) {
        return killed_by_signal + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "copy" && argc == 2) {
        return copy() ? EXIT_SUCCESS : setup_failed;
    }
    if (mode == "echo-args") {
        return echo_args(argc, argv) ? EXIT_SUCCESS : setup_failed;
    }
#ifndef _WIN32
    constexpr int run_words = 5; // harness run SITUATION WRITES PROGRAM
    if (mode == "run" && argc >= run_words) {
        return run(argv + 2);
    }
#endif
    static_cast<void>(std::fputs(
        "usage: harness copy | echo-args [ARGS...] | run SITUATION WRITES PROGRAM [ARGS...]\n",
        stderr));
    return setup_failed;
}

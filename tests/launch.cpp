// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Test helper. Everywhere, it is the tests' exact pipe reader and argument
// echo; on POSIX systems it also starts a program in a situation that CMake
// or a shell pipeline cannot set up without racing.
//
//   launch copy                    standard input to standard output, byte
//                                  for byte (no text-mode translation)
//   launch args [ARGS...]          each argument on a line of its own, as
//                                  the process received it
//   launch SETUP PROGRAM [ARGS...] (POSIX) runs PROGRAM in the situation
//                                  SETUP names, waits for it and exits as a
//                                  shell would: with its exit status, or
//                                  128 + the signal that ended it
//
// SETUP is one of:
//   closed-stdin         standard input closed
//   closed-stdout        standard output closed
//   full-stdout          standard output on /dev/full
//   broken-pipe          standard output a pipe whose read end is already
//                        closed, SIGPIPE at its default
//   broken-pipe-ignored  the same pipe, SIGPIPE ignored
//   empty-env            no environment variables at all
//   size-limit=N         files limited to N bytes, SIGXFSZ ignored
//
// The program's standard error reaches ours through a pipe, so that a file
// size limit meant for its standard output never cuts its diagnostics.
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
#endif

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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

// Writes each argument and a line feed; false on any error.
bool echo(int argc, char** argv)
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

// Puts the process into the situation SETUP names; false if it cannot. Sets
// env to the environment the program gets, or leaves it null to pass on ours.
bool set_up(std::string_view setup, char**& env)
{
    if (setup == "closed-stdin") {
        return close(STDIN_FILENO) == 0;
    }
    if (setup == "closed-stdout") {
        return close(STDOUT_FILENO) == 0;
    }
    if (setup == "full-stdout") {
        const int fd = open("/dev/full", O_WRONLY);
        return fd >= 0 && (fd == STDOUT_FILENO ||
                           (dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0));
    }
    if (setup == "broken-pipe" || setup == "broken-pipe-ignored") {
        std::array<int, 2> fds{};
        if (pipe(fds.data()) != 0 || close(fds[0]) != 0 ||
            dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO || close(fds[1]) != 0) {
            return false;
        }
        return signal(SIGPIPE, setup == "broken-pipe" ? SIG_DFL : SIG_IGN) != SIG_ERR;
    }
    if (setup == "empty-env") {
        static std::array<char*, 1> no_variables{nullptr};
        env = no_variables.data();
        return true;
    }
    constexpr std::string_view size_limit = "size-limit=";
    if (setup.substr(0, size_limit.size()) == size_limit) {
        const std::string bytes(setup.substr(size_limit.size()));
        char* end = nullptr;
        errno = 0;
        const unsigned long long limit = std::strtoull(bytes.c_str(), &end, 10);
        if (bytes.empty() || bytes[0] == '-' || *end != '\0' || errno != 0) {
            errno = EINVAL;
            return false;
        }
        const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &files) == 0;
    }
    errno = EINVAL;
    return false;
}

// Starts PROGRAM in SETUP and returns what a shell would report of it.
int launch(const char* setup, char** program)
{
    std::array<int, 2> diagnostics{};
    if (pipe(diagnostics.data()) != 0) {
        std::perror("launch: pipe");
        return setup_failed;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("launch: fork");
        close(diagnostics[0]);
        close(diagnostics[1]);
        return setup_failed;
    }
    if (child == 0) {
        char** env = nullptr;
        if (dup2(diagnostics[1], STDERR_FILENO) != STDERR_FILENO || close(diagnostics[0]) != 0 ||
            close(diagnostics[1]) != 0 || !set_up(setup, env)) {
            std::perror("launch: setup");
            _exit(setup_failed);
        }
        if (env == nullptr) {
            execv(program[0], program);
        } else {
            execve(program[0], program, env);
        }
        std::perror("launch: execve");
        _exit(setup_failed);
    }

    // Pass the program's standard error on until it closes it.
    close(diagnostics[1]);
    std::array<char, buffer_size> buffer{};
    for (;;) {
        const ssize_t count = read(diagnostics[0], buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        static_cast<void>(std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), stderr));
    }
    close(diagnostics[0]);

    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        std::perror("launch: waitpid");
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
    if (mode == "args") {
        return echo(argc, argv) ? EXIT_SUCCESS : setup_failed;
    }
#ifndef _WIN32
    if (argc >= 3) {
        return launch(argv[1], argv + 2);
    }
#endif
    static_cast<void>(
        std::fputs("usage: launch copy | args [ARGS...] | SETUP PROGRAM [ARGS...]\n", stderr));
    return setup_failed;
}

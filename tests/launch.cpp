// Test helper: starts a program in a situation that CMake or a shell
// pipeline cannot set up without racing, waits for it, and exits as a shell
// would: with the program's exit status, or 128 + the signal that ended it.
//
//   launch SETUP PROGRAM [ARGS...]
//
// SETUP is one of:
//   closed-stdin         standard input closed
//   closed-stdout        standard output closed
//   full-stdout          standard output on /dev/full
//   broken-pipe          standard output a pipe whose read end is already
//                        closed, SIGPIPE at its default
//   broken-pipe-ignored  the same pipe, SIGPIPE ignored
//   empty-env            no environment variables at all
//   size-limit           files limited to 50 bytes, SIGXFSZ ignored
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int setup_failed = 125;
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
        const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        return fd >= 0 && dup2(fd, STDOUT_FILENO) == STDOUT_FILENO;
    }
    if (setup == "broken-pipe" || setup == "broken-pipe-ignored") {
        std::array<int, 2> fds{};
        if (pipe(fds.data()) != 0 || close(fds[0]) != 0 ||
            dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO || close(fds[1]) != 0) {
            return false;
        }
        return std::signal(SIGPIPE, setup == "broken-pipe" ? SIG_DFL : SIG_IGN) != SIG_ERR;
    }
    if (setup == "empty-env") {
        static std::array<char*, 1> no_variables{nullptr};
        env = no_variables.data();
        return true;
    }
    if (setup == "size-limit") {
        const rlimit limit{50, 50};
        return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    errno = EINVAL;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        static_cast<void>(std::fputs("usage: launch SETUP PROGRAM [ARGS...]\n", stderr));
        return setup_failed;
    }

    const pid_t child = fork();
    if (child < 0) {
        std::perror("launch: fork");
        return setup_failed;
    }
    if (child == 0) {
        char** env = nullptr;
        if (!set_up(argv[1], env)) {
            std::perror("launch: setup");
            _exit(setup_failed);
        }
        if (env == nullptr) {
            execv(argv[2], argv + 2);
        } else {
            execve(argv[2], argv + 2, env);
        }
        std::perror("launch: execve");
        _exit(setup_failed);
    }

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

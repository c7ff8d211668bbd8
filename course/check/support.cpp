// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Linked into every program that the check builds. It bounds the output
// (std::cout stops the program after its limit; on POSIX systems a file size
// limit also stops printf), and on Windows sends the debug library's reports
// and a crash to standard error instead of a dialog box that would wait for
// a click.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#if defined(_MSC_VER)
#include <crtdbg.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

constexpr std::streamsize output_limit = 64 * 1024;

// Passes std::cout's output on to its own buffer, up to the limit.
class Bounded : public std::streambuf {
  public:
    explicit Bounded(std::streambuf* next) : next_(next)
    {
    }

  protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        count(1);
        return next_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        count(size);
        return next_->sputn(text, size);
    }
    int sync() override
    {
        return next_->pubsync();
    }

  private:
    void count(std::streamsize size)
    {
        written_ += size;
        if (written_ > output_limit) {
            next_->pubsync();
            std::fflush(stdout);
            std::fputs("\ncheck: output limit passed\n", stderr);
            std::_Exit(125);
        }
    }
    std::streambuf* next_;
    std::streamsize written_ = 0;
};

struct Setup {
    Setup()
    {
#if defined(_MSC_VER)
        _CrtSetReportMode(_CRT_ASSERT, _CRTDBG_MODE_FILE);
        _CrtSetReportFile(_CRT_ASSERT, _CRTDBG_FILE_STDERR);
        _CrtSetReportMode(_CRT_ERROR, _CRTDBG_MODE_FILE);
        _CrtSetReportFile(_CRT_ERROR, _CRTDBG_FILE_STDERR);
        _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
#endif
#if defined(_WIN32)
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
        // Standard output and standard error are files here: 1 MiB each at most.
        const rlimit limit{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
#if defined(CHECK_CPU_SECONDS)
        // A little past the check's own time limit, the kernel ends a program that
        // spins, even one that the check's stop did not reach; no core is left.
        const rlimit cpu{CHECK_CPU_SECONDS, CHECK_CPU_SECONDS + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
#endif
#endif
        std::cout.rdbuf(&bounded);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    // std::cout outlives this object: it gets its own buffer back, unless the
    // program let go of it (as main.cpp does before it closes stdout).
    ~Setup()
    {
        if (std::cout.rdbuf() == &bounded) {
            std::cout.rdbuf(next);
        }
    }
    std::streambuf* next = std::cout.rdbuf();
    Bounded bounded{next};
};

const Setup setup;

} // namespace

// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Replaces the global operator new and delete with ones that count: how many
// blocks the program allocated, and how many of them it freed. At the exit,
// the two counts go to the file that CHECK_COUNTS names. A freed block is
// filled with 0xdd first, so that a program that still reads it (through a
// reference into a popped node) reads garbage where it would often find the
// old bytes. The other forms (new[], nothrow, sized delete) reach these two
// by the standard's defaults.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Each block starts with its size, in a header that keeps the rest aligned.
constexpr std::size_t header = alignof(std::max_align_t);
std::size_t allocated = 0;
std::size_t freed = 0;

struct Report {
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report()
    {
        const char* path = std::getenv("CHECK_COUNTS");
        if (path == nullptr) {
            return;
        }
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%lu %lu\n", static_cast<unsigned long>(allocated),
                         static_cast<unsigned long>(freed));
            std::fclose(file);
        }
    }
};

const Report report;

} // namespace

void* operator new(std::size_t size)
{
    ++allocated;
    if (auto* start = static_cast<unsigned char*>(std::malloc(header + size))) {
        std::memcpy(start, &size, sizeof size);
        return start + header;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block != nullptr) {
        ++freed;
        unsigned char* start = static_cast<unsigned char*>(block) - header;
        std::size_t size = 0;
        std::memcpy(&size, start, sizeof size);
        std::memset(block, 0xdd, size);
        std::free(start);
    }
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Replaces the global operator new and delete with ones that count: how many
// blocks the program allocated, and how many of them it freed. At the exit,
// the two counts go to the file that CHECK_COUNTS names. The other forms
// (new[], nothrow, sized delete) reach these two by the standard's defaults.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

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
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block != nullptr) {
        ++freed;
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

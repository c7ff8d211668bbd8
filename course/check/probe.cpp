// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Says which standard library the compiler uses: the check picks its debug
// mode by it.
#include <cstdio>
#include <string>

int main()
{
#if defined(_LIBCPP_VERSION)
    std::printf("libc++ %d\n", static_cast<int>(_LIBCPP_VERSION));
#elif defined(__GLIBCXX__)
    std::printf("libstdc++ %d\n", static_cast<int>(__GLIBCXX__));
#elif defined(_MSVC_STL_VERSION)
    std::printf("msvc %d\n", static_cast<int>(_MSVC_STL_VERSION));
#else
    std::printf("other 0\n");
#endif
}

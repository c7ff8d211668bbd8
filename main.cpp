// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// stack-demo: a last-in-first-out stack of strings kept in a std::list,
// with the top of the stack at the front of the list.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <string>

int main()
{
    // The first four lines are each flushed as they end, with std::endl.
    // NOLINTBEGIN(performance-avoid-endl): the flush per line is intended
    std::cout << "Stack - std::list : " << std::endl;

    std::list<std::string> stack;

    // Each value is a temporary, so push_front moves it into the new node.
    // NOLINTBEGIN(modernize-use-emplace): the move of a temporary is what this shows
    stack.push_front(std::string("A"));
    stack.push_front(std::string("B"));
    stack.push_front(std::string("C"));
    stack.push_front(std::string("D"));
    // NOLINTEND(modernize-use-emplace)

    std::cout << "The stack size is " << stack.size() << std::endl;
    std::cout << "The top element is " << stack.front() << std::endl;

    stack.pop_front();
    stack.pop_front();

    std::cout << "The stack size is " << stack.size() << std::endl;
    // NOLINTEND(performance-avoid-endl)

    // cppcheck-suppress knownConditionTrueFalse ; the fixed run leaves two elements, but the
    // report asks the list rather than assume it
    if (stack.empty()) {
        std::cout << "The stack is empty\n";
    } else {
        std::cout << "The stack is not empty\n";
    }

    // The runtime's flush at exit reports no failure, so flush here: if any
    // part of the report was lost, say why and fail, as Unix tools do. After a
    // failed write the stream stays bad and writes nothing more, so errno
    // still holds that write's reason.
    std::cout.flush();
    if (!std::cout) {
        const int error = errno;
        // One line in one write, so that it cannot interleave with other
        // writers to the same standard error.
        std::string message = "stack-demo: write error";
        if (error != 0) {
            message += ": ";
            message += std::strerror(error);
        }
        message += '\n';
        std::cerr << message;
        return EXIT_FAILURE;
    }
    return 0;
}

// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// stack-demo: a last-in-first-out stack of strings kept in a std::list,
// with the top of the stack at the front of the list.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <string>

int main()
{
    // std::endl writes '\n' and then flushes the stream, so the line goes
    // out at once.
    std::cout << "Stack - std::list : " << std::endl;

    // The front is the top: push_front and pop_front take constant time
    // there. The back would do as well (push_back, pop_back, where
    // std::stack works); the front is the convention here. Each push
    // allocates one node, each pop frees one.
    std::list<std::string> stack;

    // std::string("A") is a temporary, so the std::string&& overload of
    // push_front is chosen: the node's string is move-constructed from it.
    // "A" sits in the string's small buffer, so the move copies it
    // (libstdc++ the text and its '\0', libc++ the whole object); a text
    // too long for the buffer is on the heap, and the move hands its block
    // over. The emptied temporary is destroyed at the end of the full
    // expression, the ';'.
    stack.push_front(std::string("A"));
    stack.push_front(std::string("B"));
    stack.push_front(std::string("C"));
    stack.push_front(std::string("D"));
    // Now, top first: D C B A.

    std::cout << "The stack size is " << stack.size() << std::endl;
    // front() reads the top without removing it.
    std::cout << "The top element is " << stack.front() << std::endl;

    // pop_front() removes the top and returns nothing. On an empty
    // list, front() and pop_front() are both undefined behaviour.
    stack.pop_front();
    stack.pop_front();
    // Now, top first: B A.

    std::cout << "The stack size is " << stack.size() << std::endl;

    // A plain '\n' does not flush. std::cout passes its text to C's
    // stdout (the two are synchronised by default), which buffers it for a
    // file or a pipe: there this line waits for the flush below, and the
    // report goes out in 5 writes; with '\n' on every line, in 1. On a
    // terminal glibc's stdout is line-buffered and writes each '\n' at
    // once: 5 writes either way. (Count them with strace -e trace=write.)
    if (stack.empty()) {
        std::cout << "The stack is empty\n";
    } else {
        std::cout << "The stack is not empty\n";
    }

    // ---- Not the lesson: fail, as Unix tools do, on a lost write ----
    // The flush at exit reports no failure, so flush here and look at
    // the stream, then close standard output: some file systems report a
    // lost write only at close. Once it is closed no stdio call may touch
    // it, so both streams that write through it let go first: the flush
    // at exit flushes std::wcout, and std::cerr, tied to std::cout,
    // flushes std::cout before the message below. rdbuf(nullptr) also
    // sets badbit: later output to them fails.
    const bool flushed = !std::cout.flush().fail();
    std::cout.rdbuf(nullptr);
    std::wcout.rdbuf(nullptr);
    if (!flushed || std::fclose(stdout) != 0) {
        // errno usually says why the write failed, but nothing guarantees
        // that it still does here: other library calls may have run since.
        // If it is 0, only "write error" is said.
        const int error = errno;
        // Built whole and inserted once, so that it reaches standard error
        // (unbuffered in glibc) as one write, not in pieces that other
        // writers' output could split.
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

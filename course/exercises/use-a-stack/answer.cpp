// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// Two uses of a stack: brackets that match (the last opened is the first to
// close), and the words of a line in reverse order (the last pushed is the
// first popped).
#include <iostream>
#include <list>
#include <sstream>
#include <stack>
#include <string>

// Each opening bracket is pushed; each closing one must match the top, which
// it pops. The line is balanced if every closing bracket matched and nothing
// is left open at its end. Other characters do not count.
bool balanced(const std::string& line)
{
    std::stack<char> open;
    for (char c : line) {
        if (c == '(' || c == '[' || c == '{') {
            open.push(c);
        } else if (c == ')' || c == ']' || c == '}') {
            const char wanted = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.top() != wanted) {
                return false;
            }
            open.pop();
        }
    }
    return open.empty();
}

int main()
{
    const std::list<std::string> lines = {"(a[b]{c})", "([)]", "((", "())", ")(", "{[()()]}", ""};
    for (const std::string& line : lines) {
        std::cout << '"' << line << "\" is " << (balanced(line) ? "balanced" : "not balanced")
                  << '\n';
    }

    const std::string words = "last in first out";
    std::stack<std::string> stack;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        stack.push(word);
    }
    std::cout << "Words: " << words << '\n' << "Reversed:";
    while (!stack.empty()) {
        std::cout << ' ' << stack.top();
        stack.pop();
    }
    std::cout << '\n';
}

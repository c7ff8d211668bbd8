// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// A last-in-first-out stack of strings on nodes of its own: each node holds
// one string and a pointer to the node under it; the stack holds the top.
#include <cstddef>
#include <iostream>
#include <string>
#include <utility>

struct Node {
    std::string value;
    Node* below;
};

class Stack {
  public:
    Stack() = default;
    // One owner per node: a copy would free every node twice.
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    ~Stack()
    {
        while (!empty()) {
            pop();
        }
    }

    // The new node goes on top; the string is moved in, not copied.
    void push(std::string value)
    {
        top_ = new Node{std::move(value), top_};
        ++size_;
    }

    // As with std::list's pop_front, popping an empty stack is a mistake:
    // top() and pop() ask for at least one node.
    void pop()
    {
        Node* old = top_;
        top_ = old->below;
        delete old;
        --size_;
    }

    const std::string& top() const
    {
        return top_->value;
    }
    std::size_t size() const
    {
        return size_;
    }
    bool empty() const
    {
        return top_ == nullptr;
    }

  private:
    Node* top_ = nullptr;
    std::size_t size_ = 0;
};

int main()
{
    std::cout << "Stack - own nodes : " << std::endl;

    Stack stack;
    stack.push("A");
    stack.push("B");
    stack.push("C");
    stack.push("D");

    std::cout << "The stack size is " << stack.size() << std::endl;
    std::cout << "The top element is " << stack.top() << std::endl;

    stack.pop();
    stack.pop();

    std::cout << "The stack size is " << stack.size() << std::endl;
    if (stack.empty()) {
        std::cout << "The stack is empty\n";
    } else {
        std::cout << "The stack is not empty\n";
    }
    // The two nodes left are freed by ~Stack at the end of main.
}

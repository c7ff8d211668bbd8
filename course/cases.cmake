# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The check's cases, one a line: each is an exercise's model answer, or that
# answer with REPLACE's text (every occurrence) put in place of a wrong one,
# and what the check must say of it:
#   check_case(NAME EXERCISE PASS|FAIL WORDS [NEEDS what] [REPLACE from to]
#              [OPTIONS -Dname=value...] [AFTER_ANOTHER_COPY])
# WORDS is a regular expression that the check's output must match; in it
# @FILE@ is the answer's file name and @LINE@, @LINE+N@ the line of REPLACE's
# first change (and N lines below). NEEDS is a regular expression that the
# check's "Built with" line must match (a sanitizer, a debug mode that checks
# list iterators), or the case is skipped with the reason;
# OPTIONS go to the check.
# CMakeLists.txt registers each as course.check.NAME; check_case.cmake runs one.

check_case(bottom_up bottom-up PASS "Passed: your answer does what bottom-up asks")
check_case(another_copy bottom-up PASS "Passed: your answer does what bottom-up asks"
  AFTER_ANOTHER_COPY)
check_case(pop_and_keep pop-and-keep PASS "Allocations: [0-9]+, as few as the model answer's")
check_case(own_stack own-stack PASS "Every block allocated with new is freed")
check_case(use_a_stack use-a-stack PASS "Passed: your answer does what use-a-stack asks")
check_case(const_move const-move PASS "Allocations: [0-9]+, as few as the model answer's")

check_case(walk_from_end bottom-up FAIL
  "debug mode stopped your program at @FILE@:@LINE+1@: [^\n]*past-the-end|the debug library stopped your program: [^\n]*end list iterator"
  NEEDS "AddressSanitizer.*libstdc[+][+]'s debug mode|_ITERATOR_DEBUG_LEVEL"
  REPLACE "for (auto it = stack.rbegin(); it != stack.rend(); ++it) {"
          "for (auto it = stack.end(); it != stack.begin(); --it) {")
check_case(missing_blank bottom-up FAIL
  "line 1: expected \"Stack·-·std::list·:·\"\n +actual   \"Stack·-·std::list·:\""
  REPLACE "\"Stack - std::list : \"" "\"Stack - std::list :\"")
check_case(nul_byte bottom-up FAIL
  "line 2: expected \"A\"\n +actual   \"A\\\\0\""
  REPLACE "std::cout << *it << std::endl;" "std::cout << *it << '\\0' << std::endl;")
check_case(reference_across_pop pop-and-keep FAIL
  "undefined behaviour at @FILE@:@LINE+2@: your program uses memory that was already freed [(]freed at @FILE@:@LINE+1@[)]"
  NEEDS AddressSanitizer
  REPLACE "std::string popped = std::move(stack.front());" "std::string& popped = stack.front();")
check_case(reference_unsanitized pop-and-keep FAIL
  "in a build whose freed blocks are overwritten, your program [^\n]*: it reads memory that it freed"
  OPTIONS -DSANITIZE=OFF
  REPLACE "std::string popped = std::move(stack.front());" "std::string& popped = stack.front();")
check_case(copy_not_move pop-and-keep FAIL
  "a copy where the exercise asks for a move: your program allocates [0-9]+ blocks, the model answer [0-9]+"
  REPLACE "std::string popped = std::move(stack.front());" "std::string popped = stack.front();")
check_case(value_from_pop pop-and-keep FAIL
  "@FILE@ does not build[.] The compiler says:\n[^\n]*@FILE@[:(]@LINE@"
  REPLACE "std::string popped = std::move(stack.front());" "std::string popped = stack.pop_front();")
check_case(standard_list own-stack FAIL
  "@FILE@:@LINE@ uses #include <list>: the exercise asks for your own nodes"
  REPLACE "#include <utility>" "#include <list>\n#include <utility>")
check_case(node_not_freed own-stack FAIL
  "never frees 4 block[(]s[)] that it allocated [(]the first allocated at @FILE@:[0-9]+[)]: every node must be"
  NEEDS LeakSanitizer
  REPLACE "        delete old;\n" "")
check_case(node_not_freed_unsanitized own-stack FAIL
  "4 block[(]s[)] that your program allocates with new are never deleted: every node must be"
  OPTIONS -DSANITIZE=OFF
  REPLACE "        delete old;\n" "")
check_case(endless_loop own-stack FAIL
  "your program did not end within [0-9]+ s: an endless loop[?]"
  REPLACE "            pop();\n" "")
check_case(typo use-a-stack FAIL
  "line 9: expected \"Reversed:·out·first·in·last\"\n +actual   \"Reversd:·out·first·in·last\""
  REPLACE "\"Reversed:\"" "\"Reversd:\"")
check_case(endless_output use-a-stack FAIL
  "your program wrote more than 64 KiB: endless output[?]"
  REPLACE "        stack.pop();\n" "")
check_case(no_node own-stack FAIL
  "the exercise asks for a struct Node of your own"
  REPLACE "Node" "Cell")
check_case(const_text const-move FAIL
  "a copy where the exercise asks for a move: your program allocates [0-9]+ blocks, the model answer [0-9]+"
  REPLACE "        std::string text =" "        const std::string text =")
check_case(no_such_exercise no-such-exercise FAIL "There is no exercise \"no-such-exercise\"[.] The exercises are: ")

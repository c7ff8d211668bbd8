# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The pages of the README's changes: every change of main.cpp that a Try-it
# or an exercise shows, as the program stands after it (its case, and how
# many of the case's changes are made), and the page made from that
# program, or "-" for a change meant not to compile. A page named twice is
# made once, for two parts that make the same program. page.changes checks
# that this is every change, that each one with a page compiles and the
# others do not, that a page named twice has one program, and that the
# README links each page from its parts.
set(lesson_changes
  # page                        case                                      changes
  lesson-watch-the-stack        try:watch_the_stack                       1
  lesson-long-texts             try:move_against_copy                     1
  lesson-named-texts            try:move_against_copy                     2
  lesson-build-in-place         try:build_in_place                        1
  lesson-stack-over-list        try:std_stack                             1
  lesson-stack-over-deque       try:std_stack                             2
  lesson-stack-over-vector      try:std_stack                             3
  -                             try:which_container                       1
  lesson-forward-list           try:which_container                       2
  -                             try:mistake_a_value_from_pop_front        1
  lesson-dangling-reference     try:mistake_a_reference_across_pop_front  1
  lesson-empty-stack            try:mistake_reading_an_empty_stack        1
  lesson-empty-stack            try:mistake_reading_an_empty_stack_with_libc  1
  lesson-pop-and-keep           exercise:pop_and_keep_the_value           1
  lesson-bottom-up              exercise:print_it_bottom_up               1
  lesson-move-a-const-string    exercise:move_a_const_string              1)

# The pages whose program's behaviour is undefined (it reads an empty list):
# in some builds (a static one, say) it crashes, and its page is left out,
# which its page.trace then says instead of failing.
set(lesson_undefined lesson-empty-stack)

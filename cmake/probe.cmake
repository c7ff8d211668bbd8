# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Probes that prove a flag by compiling and linking a program that uses it,
# with every compiler and linker warning an error, so that a flag the
# toolchain rejects or warns about counts as missing. (One that it takes
# silently and ignores cannot be seen this way.)
#
# stack_demo_probe(VAR LANGUAGE lang [COMPILE flags...] [LINK options...]
#                  [SOURCE code])
#   Sets the cached VAR to true if the program compiles and links in the
#   given language (C or CXX). The default program has a guarded stack frame
#   and a fortified copy, so the probe also links the run-time support that
#   such flags need; it is both C and C++.
#
# stack_demo_choose(TARGET LANGUAGE lang GROUPS group... [CHOSEN var]
#                   [MISSING var] [PACKAGER var])
#   Tries candidate flags on top of those the target has already been given
#   by this module, in order, and gives the target those that pass. A
#   candidate NAME is described by the caller's variables NAME_COMPILE,
#   NAME_LINK and NAME_PACKAGER (a regular expression: where the packager's
#   own flags match it, they decide, and the candidate is not tried). Each
#   group is a ;-free string of candidate names separated by commas. A group
#   is probed at once; only if it fails are its halves probed, and so on down
#   to single flags, so that each flag is proven together with every flag
#   chosen before it, at the cost of one probe for a group that passes.
#   The outcome, as lists of names: CHOSEN, those given to the target;
#   MISSING, those the toolchain lacks; PACKAGER, those the packager's flags
#   decide.
include_guard(GLOBAL)
include(CheckSourceCompiles)
include(CheckLinkerFlag)

set(STACK_DEMO_PROBE_SOURCE [[
#include <stdio.h>
#include <string.h>
int main(int argc, char* argv[])
{
    char name[64] = {0};
    memcpy(name, argv[0], strlen(argv[0]) % sizeof name);
    return puts(name) == EOF ? 1 : argc - 1;
}
]])

# stack_demo_probe_key(VAR LANGUAGE WORDS...): a short key for a probe of
# WORDS in LANGUAGE with this build's own flags, which every probe uses too
# (those of the configuration that checks build in: Debug unless
# CMAKE_TRY_COMPILE_CONFIGURATION says), so that one cache entry stands for
# each combination and a later configure repeats no probe.
function(stack_demo_probe_key var lang)
  set(config DEBUG)
  if(CMAKE_TRY_COMPILE_CONFIGURATION)
    string(TOUPPER "${CMAKE_TRY_COMPILE_CONFIGURATION}" config)
  endif()
  set(context "")
  foreach(name IN ITEMS CMAKE_${lang}_FLAGS CMAKE_${lang}_FLAGS_${config} CMAKE_EXE_LINKER_FLAGS
                        CMAKE_EXE_LINKER_FLAGS_${config})
    if(DEFINED ${name})
      string(APPEND context "${${name}}|")
    endif()
  endforeach()
  string(MD5 key "${lang};${ARGN};${context}")
  string(SUBSTRING "${key}" 0 12 key)
  set(${var} ${key} PARENT_SCOPE)
endfunction()

function(stack_demo_probe var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LANGUAGE;SOURCE" "COMPILE;LINK")
  if(NOT DEFINED arg_SOURCE)
    set(arg_SOURCE "${STACK_DEMO_PROBE_SOURCE}")
  endif()
  # The probes' own "Performing Test" lines would bury the configure output;
  # the summary that the caller prints says what they found.
  set(CMAKE_REQUIRED_QUIET ON)
  # Linker warnings become errors where the linker can say so. Asked on its
  # own, before this probe's flags are set: the answer is cached for every
  # probe, and a flag the first one happens to try must not decide it.
  stack_demo_probe_key(key ${arg_LANGUAGE})
  set(fatal_warnings STACK_DEMO_${arg_LANGUAGE}_LD_HAS_FATAL_WARNINGS_${key})
  check_linker_flag(${arg_LANGUAGE} "LINKER:--fatal-warnings" ${fatal_warnings})
  list(JOIN arg_COMPILE " " CMAKE_REQUIRED_FLAGS)
  string(PREPEND CMAKE_REQUIRED_FLAGS "-Werror ")
  # The compile flags reach the link step too. --fatal-warnings comes first,
  # as it only acts on what follows it.
  set(CMAKE_REQUIRED_LINK_OPTIONS "")
  if(${fatal_warnings})
    set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:--fatal-warnings")
  endif()
  list(APPEND CMAKE_REQUIRED_LINK_OPTIONS ${arg_LINK})
  check_source_compiles(${arg_LANGUAGE} "${arg_SOURCE}" ${var})
endfunction()

# True (in VAR) if the packager's own flags already decide what REGEX
# matches, in either direction; such a choice is theirs and is not overridden.
function(stack_demo_packager_chose var regex)
  set(flags "${CMAKE_EXE_LINKER_FLAGS}")
  foreach(lang IN ITEMS C CXX)
    if(DEFINED CMAKE_${lang}_FLAGS)
      string(APPEND flags " ${CMAKE_${lang}_FLAGS}")
    endif()
  endforeach()
  set(configs DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    list(APPEND configs ${build_type})
  endif()
  foreach(config IN LISTS configs)
    foreach(name IN ITEMS CMAKE_C_FLAGS_${config} CMAKE_CXX_FLAGS_${config}
                          CMAKE_EXE_LINKER_FLAGS_${config})
      if(DEFINED ${name})
        string(APPEND flags " ${${name}}")
      endif()
    endforeach()
  endforeach()
  get_directory_property(definitions COMPILE_DEFINITIONS)
  get_directory_property(options COMPILE_OPTIONS)
  string(APPEND flags " ${definitions} ${options}")
  if(flags MATCHES "${regex}")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Probes the names in the list `names` on top of `chosen_compile` and
# `chosen_link`, halving on failure; appends to `chosen`, `chosen_compile`,
# `chosen_link` and `missing` in the caller's scope.
function(stack_demo_choose_among names)
  set(compile ${chosen_compile})
  set(link ${chosen_link})
  foreach(name IN LISTS names)
    foreach(kind COMPILE LINK)
      string(TOLOWER ${kind} list)
      if(DEFINED ${name}_${kind})
        list(APPEND ${list} ${${name}_${kind}})
      endif()
    endforeach()
  endforeach()
  stack_demo_probe_key(key ${lang} ${compile} LINK ${link})
  stack_demo_probe(STACK_DEMO_${lang}_PROBE_${key} LANGUAGE ${lang} COMPILE ${compile} LINK ${link})
  list(LENGTH names count)
  if(STACK_DEMO_${lang}_PROBE_${key})
    list(APPEND chosen ${names})
    set(chosen_compile ${compile})
    set(chosen_link ${link})
  elseif(count EQUAL 1)
    list(APPEND missing ${names})
  else()
    math(EXPR half "${count} / 2")
    list(SUBLIST names 0 ${half} first)
    list(SUBLIST names ${half} -1 second)
    stack_demo_choose_among("${first}")
    stack_demo_choose_among("${second}")
  endif()
  foreach(var IN ITEMS chosen chosen_compile chosen_link missing)
    set(${var} ${${var}} PARENT_SCOPE)
  endforeach()
endfunction()

function(stack_demo_choose target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LANGUAGE;CHOSEN;MISSING;PACKAGER" "GROUPS")
  set(lang ${arg_LANGUAGE})
  # What earlier calls gave the target is the base of every probe.
  get_target_property(chosen_compile ${target} STACK_DEMO_CHOSEN_COMPILE)
  get_target_property(chosen_link ${target} STACK_DEMO_CHOSEN_LINK)
  foreach(var IN ITEMS chosen_compile chosen_link)
    if(NOT ${var})
      set(${var} "")
    endif()
  endforeach()
  set(chosen "")
  set(missing "")
  set(packager "")
  foreach(group IN LISTS arg_GROUPS)
    string(REPLACE "," ";" group "${group}")
    set(names "")
    foreach(name IN LISTS group)
      set(packager_chose FALSE)
      if(DEFINED ${name}_PACKAGER)
        stack_demo_packager_chose(packager_chose "${${name}_PACKAGER}")
      endif()
      if(packager_chose)
        list(APPEND packager ${name})
      else()
        list(APPEND names ${name})
      endif()
    endforeach()
    if(names)
      stack_demo_choose_among("${names}")
    endif()
  endforeach()

  foreach(name IN LISTS chosen)
    if(DEFINED ${name}_COMPILE)
      target_compile_options(${target} PRIVATE ${${name}_COMPILE})
    endif()
    if(DEFINED ${name}_LINK)
      target_link_options(${target} PRIVATE ${${name}_LINK})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    STACK_DEMO_CHOSEN_COMPILE "${chosen_compile}" STACK_DEMO_CHOSEN_LINK "${chosen_link}")
  foreach(var IN ITEMS CHOSEN MISSING PACKAGER)
    string(TOLOWER ${var} list)
    if(arg_${var})
      set(${arg_${var}} ${${list}} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

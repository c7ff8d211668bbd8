# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# The checks that tests/check_packages.cmake shares among its kinds: each one
# checks one thing of a package, or reads it, and fails saying what is wrong.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/package_again.cmake")

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()


# run(OUT_VAR command...): the command's standard output; it must succeed.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    fail("${ARGN}\nfailed (${status}):\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# expected_mode(OUT_VAR PATH MODE PROGRAM_REGEX): the mode a package gives
# PATH, whatever the builder's umask: folders (a trailing "/" or a mode of
# d...) and programs (PATH matches PROGRAM_REGEX) rwxr-xr-x, the rest rw-r--r--.
function(expected_mode out path mode program_regex)
  if(path MATCHES "/$" OR mode MATCHES "^d")
    set(${out} drwxr-xr-x PARENT_SCOPE)
  elseif(path MATCHES "${program_regex}")
    set(${out} -rwxr-xr-x PARENT_SCOPE)
  else()
    set(${out} -rw-r--r-- PARENT_SCOPE)
  endif()
endfunction()

# lines(OUT_VAR TEXT): TEXT's non-empty lines as a list.
function(lines out text)
  string(REPLACE "\n" ";" list "${text}")
  list(REMOVE_ITEM list "")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# expect_name_order(WHAT PATHS): the entries in name order, a folder's
# entries after it, as GNU tar --sort=name writes them, never the order a
# file system lists a folder in.
function(expect_name_order what paths)
  list(TRANSFORM paths REPLACE "/" "\t" OUTPUT_VARIABLE keys)
  set(sorted ${keys})
  list(SORT sorted)
  if(NOT keys STREQUAL sorted)
    list(TRANSFORM sorted REPLACE "\t" "/")
    list(JOIN paths "\n  " paths)
    list(JOIN sorted "\n  " sorted)
    fail("${what}: entries not in name order:\n  ${paths}\nexpected\n  ${sorted}")
  endif()
endfunction()

# expect_same(WHAT ACTUAL_LIST EXPECTED_LIST...): the same items, in any order.
function(expect_same what actual)
  set(expected ${ARGN})
  set(missing ${expected})
  set(extra ${actual})
  if(actual)
    list(REMOVE_ITEM missing ${actual})
  endif()
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  if(missing OR extra)
    list(JOIN missing "\n  " missing)
    list(JOIN extra "\n  " extra)
    fail("${what}: missing\n  ${missing}\nunexpected\n  ${extra}")
  endif()
endfunction()

# archive_files(OUT_VAR ARCHIVE): the regular files in a tar or zip archive.
function(archive_files out archive)
  run(listing "${CMAKE_COMMAND}" -E tar tf "${archive}")
  lines(entries "${listing}")
  list(FILTER entries EXCLUDE REGEX "/$")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# unpack(ARCHIVE DIR): DIR holds the archive's contents and nothing else.
function(unpack archive dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("Cannot unpack ${archive}")
  endif()
endfunction()

# expect_report(PROGRAM): the program writes the report to a file, byte for
# byte, says nothing on standard error and exits with status 0.
function(expect_report program)
  set(runner "")
  if(NOT NATIVE AND RUNNER)
    set(runner "${RUNNER}")
  elseif(NOT NATIVE)
    message(STATUS "Not checked: ${program} is not run: it is built for another system")
    return()
  endif()
  set(output "${WORK_DIR}/stdout.txt")
  execute_process(COMMAND ${runner} "${program}" OUTPUT_FILE "${output}" ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
    fail("${program}: status ${status} (expected 0), standard error:\n${errors}")
  endif()
  compare_bytes(difference "${REPORT}" "${output}")
  if(difference)
    # Not through fail(), whose list of pieces would drop a ; in the text shown.
    message(FATAL_ERROR "${program} does not write the report in ${REPORT}:\n${difference}")
  endif()
endfunction()

# expect_stripped_elf(PROGRAM): no symbol table, no debugging sections.
function(expect_stripped_elf program)
  if(NOT READELF)
    message(STATUS "Not checked: no readelf to check that ${program} is stripped")
    return()
  endif()
  run(sections "${READELF}" -S -W "${program}")
  if(sections MATCHES "\\.symtab|\\.debug_")
    fail("${program} is not stripped:\n${sections}")
  endif()
endfunction()

# expect_no_library(PROGRAM): a static program, which loads no library at all.
function(expect_no_library program)
  if(NOT READELF)
    fail("No readelf (CMAKE_READELF) to check that ${program} needs no library")
  endif()
  run(headers "${READELF}" --program-headers --dynamic --wide "${program}")
  if(headers MATCHES "Requesting program interpreter: ([^]]+)")
    fail("${program} is linked ${LINKAGE}, yet it needs the loader ${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCHALL "\(NEEDED\)[^
]*" needed "${headers}")
  if(needed)
    list(JOIN needed "
  " needed)
    fail("${program} is linked ${LINKAGE}, yet it needs libraries:
  ${needed}")
  endif()
endfunction()

# expect_gzip_9n(FILE): gzip -9n: no name, no time stamp, best compression.
function(expect_gzip_9n file)
  file(READ "${file}" header LIMIT 10 HEX)
  # ID1 ID2 CM, FLG (no name), MTIME 0, XFL 2 (best compression).
  if(NOT header MATCHES "^1f8b08000000000002")
    fail("${file} is not compressed with gzip -9n (header ${header})")
  endif()
endfunction()

# expect_links_resolve(DIR): every link of DIR's documents (README.md,
# OUTPUT.md, compressed or not) resolves in DIR, where they are installed
# (PYTHON, DOCLINKS: tools/doclinks.py).
function(expect_links_resolve dir)
  execute_process(COMMAND "${PYTHON}" -B "${DOCLINKS}" --check "${dir}" RESULT_VARIABLE status
    OUTPUT_VARIABLE missing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    fail("${name}: links of the installed documents lead nowhere (status ${status}):\n"
      "${missing}${errors}")
  endif()
endfunction()

# expect_man_version(PAGE): the page's title line names this version.
function(expect_man_version page)
  file(STRINGS "${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "^\\.TH STACK-DEMO 1 [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] \"stack-demo ${VERSION}\"")
    fail("${page}: title line \"${title}\" lacks the release date or version ${VERSION}")
  endif()
endfunction()

# expect_archive_modes(PROGRAM_REGEX [IN_NAME_ORDER]): every entry of the
# archive PACKAGE has the mode that expected_mode gives it; IN_NAME_ORDER: and
# the entries are in name order (expect_name_order).
function(expect_archive_modes program_regex)
  run(listing "${CMAKE_COMMAND}" -E tar tvf "${PACKAGE}")
  lines(entries "${listing}")
  set(paths "")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^([-dlrwxsStT]+) .* ([^ ]+)$")
      fail("${name}: cannot read \"${entry}\"")
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    list(APPEND paths "${path}")
    expected_mode(expected_mode "${path}" "${mode}" "${program_regex}")
    if(NOT mode STREQUAL expected_mode)
      fail("${name}: ${path} is ${mode}, expected ${expected_mode}")
    endif()
  endforeach()
  if(ARGN STREQUAL "IN_NAME_ORDER")
    expect_name_order("${name}" "${paths}")
  endif()
endfunction()

# expect_packaging_size(PROGRAM INDEX): PACKAGING.md's "(1.4 MB against
# the .deb's 0.5 MB, stripped)" gives the size of PROGRAM, rounded to 0.1 MB,
# as its INDEX-th figure (1: the static program, 2: the .deb's).
function(expect_packaging_size program index)
  if(NOT PACKAGING OR NOT NATIVE)
    return()
  endif()
  file(READ "${PACKAGING}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  if(NOT text MATCHES "\\(([0-9]+\\.[0-9]) MB against the \\.deb's ([0-9]+\\.[0-9]) MB, stripped\\)")
    fail("${PACKAGING} no longer says \"(X MB against the .deb's Y MB, stripped)\"")
  endif()
  set(stated "${CMAKE_MATCH_${index}}")
  file(SIZE "${program}" size)
  math(EXPR tenths "(${size} + 50000) / 100000")
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  if(NOT stated STREQUAL "${whole}.${tenth}")
    fail("${PACKAGING} says ${stated} MB for ${program}, which has ${size} bytes "
      "(${whole}.${tenth} MB)")
  endif()
endfunction()

# expect_packaging_kernel(PROGRAM): the oldest Linux that PROGRAM's ELF note
# names is PACKAGING.md's "Linux X or later (Y on aarch64)" for its machine.
function(expect_packaging_kernel program)
  if(NOT PACKAGING)
    return()
  endif()
  if(NOT READELF)
    message(STATUS "Not checked: no readelf to read the oldest Linux that ${program} runs on")
    return()
  endif()
  file(READ "${PACKAGING}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  # Each time it says so, the same.
  string(REGEX MATCHALL "runs on any Linux[^,|]*[^,| ]" sayings "${text}")
  list(REMOVE_DUPLICATES sayings)
  list(LENGTH sayings count)
  if(NOT count EQUAL 1 OR NOT sayings MATCHES
     "^runs on any Linux ([0-9]+\\.[0-9]+) or later \\(([0-9]+\\.[0-9]+) on aarch64\\)$")
    list(JOIN sayings "\", \"" shown)
    fail("${PACKAGING} does not say the same \"runs on any Linux X or later (Y on aarch64)\" "
         "each time: \"${shown}\"")
  endif()
  set(stated "${CMAKE_MATCH_1}")
  set(stated_aarch64 "${CMAKE_MATCH_2}")
  run(headers "${READELF}" --file-header --notes --wide "${program}")
  if(NOT headers MATCHES "OS: Linux, ABI: ([0-9]+\\.[0-9]+)\\.[0-9]+")
    fail("${program} has no note naming the oldest Linux it runs on:\n${headers}")
  endif()
  set(floor "${CMAKE_MATCH_1}")
  if(headers MATCHES "Machine: +AArch64")
    set(stated "${stated_aarch64}")
  endif()
  if(NOT floor STREQUAL stated)
    fail("${PACKAGING} says that ${program} runs on Linux ${stated} or later, "
         "and its note says ${floor}")
  endif()
endfunction()


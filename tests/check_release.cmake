# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# Checks the release (cmake/release.cmake says which tests run this):
#
#   cmake -DKIND=artifacts -DOUT=dir -DEXPECTED=name;... -P check_release.cmake
#     OUT holds exactly the EXPECTED files and SHA256SUMS, which lists each
#     of them once and which sha256sum -c accepts.
#   cmake -DKIND=lesson -DOUT=dir -DPYTHON=python3 -DLESSONZIP=tools/lessonzip.py
#         -DARCHIVE=file.zip -DLOG=package.log -DCHANGES=lesson/changes.txt
#         -P check_release.cmake
#     The lesson pages' zip holds index.html and each page that the package
#     preset's log says was made but the model answers', each link resolves
#     inside it and no page names a network address (lessonzip.py check).
#   cmake -DKIND=refusals -DCHECK=release-check.cmake -DWORK_DIR=dir -DVERSION=x.y.z
#         -DPACKAGE=name -DMAINTAINER=... -DGIT=git -P check_release.cmake
#     CHECK on a table of small git checkouts, for a real release and a dry
#     run: it passes a committed tree whose CHANGELOG.md starts with VERSION
#     (also a second release on the same day, and VERSION tagged at HEAD),
#     and refuses, saying why, untracked files, uncommitted changes, a
#     folder that is no checkout, a CHANGELOG.md entry dated after today, a
#     CHANGELOG.md whose top entry is not VERSION, is undated or is dated
#     before the one below; the real release also an "[Unreleased]" top entry
#     and VERSION tagged at another commit, which the dry run passes below
#     an "[Unreleased]" top entry only.
#   cmake -DKIND=make -DMAKE=release-make.cmake -DWORK_DIR=dir -DVERSION=x.y.z
#         -DPACKAGE=name -DMAINTAINER=... -DGIT=git -P check_release.cmake
#     MAKE on a small checkout whose two presets make stand-in packages, run
#     after run: a release holds what each preset made in that run, by name;
#     a preset that makes no file beside a stale one of its name, a source
#     archive of another commit and a failing preset are refused, and leave
#     the last release as it was.
cmake_minimum_required(VERSION 3.25...4.3)
# Every tool's output read as the C locale writes it, whatever the builder's.
set(ENV{LC_ALL} C)

if(KIND STREQUAL "artifacts")
  find_program(SHA256SUM sha256sum REQUIRED)
  file(GLOB names RELATIVE "${OUT}" "${OUT}/*")
  set(expected ${EXPECTED} SHA256SUMS)
  list(SORT names)
  list(SORT expected)
  if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${OUT} holds\n  ${names}\nexpected\n  ${expected}")
  endif()
  execute_process(COMMAND "${SHA256SUM}" -c --strict SHA256SUMS WORKING_DIRECTORY "${OUT}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(STRINGS "${OUT}/SHA256SUMS" sums)
  set(listed "")
  foreach(line IN LISTS sums)
    string(REGEX REPLACE "^[0-9a-f]+  " "" file "${line}")
    list(APPEND listed "${file}")
  endforeach()
  list(SORT listed)
  set(packages ${EXPECTED})
  list(SORT packages)
  if(NOT status EQUAL 0 OR NOT listed STREQUAL packages)
    message(FATAL_ERROR "sha256sum -c SHA256SUMS in ${OUT} (status ${status}), listing "
      "\"${listed}\", expected \"${packages}\":\n${output}${errors}")
  endif()
  message(STATUS "${OUT}:\n${output}")
  return()
elseif(KIND STREQUAL "lesson")
  execute_process(COMMAND "${PYTHON}" -B "${LESSONZIP}" check "--archive=${ARCHIVE}" "--log=${LOG}"
    "--changes=${CHANGES}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The lesson pages' zip of the release in ${OUT} (status ${status}):\n"
      "${output}")
  endif()
  message(STATUS "${output}")
  return()
elseif(NOT KIND MATCHES "^(refusals|make)$")
  message(FATAL_ERROR "Unknown KIND ${KIND}: artifacts, lesson, refusals or make")
endif()

# git(DIR ARGS...): git in DIR, as an author of its own; it must succeed.
function(git dir)
  execute_process(COMMAND "${GIT}" -C "${dir}" -c user.name=Release -c user.email=r@example.org
    -c init.defaultBranch=main ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} in ${dir} failed (${status}): ${errors}")
  endif()
endfunction()
find_program(DATE date REQUIRED)
# day(OUT_VAR OFFSET): the UTC day OFFSET from now ("-1 day", "+3 days").
function(day out offset)
  execute_process(COMMAND "${DATE}" -u -d "${offset}" +%Y-%m-%d OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
day(today "now")
day(yesterday "-1 day")
day(later "+3 days")
string(CONCAT entry "### Added\n\n- A change,\n  on two lines.\n\n")
set(top "## [${VERSION}] - ${today}\n\n${entry}")
set(older "## [0.9.0] - ${yesterday}\n\n${entry}")

if(KIND STREQUAL "make")
  # ---- Staged, by name, and left alone by a run that fails ----
  set(src "${WORK_DIR}/src")
  set(out "${WORK_DIR}/out/${PACKAGE}-${VERSION}")
  set(source "${PACKAGE}-${VERSION}.tar.gz")
  set(deb "${PACKAGE}_${VERSION}_amd64.deb")
  set(static "${PACKAGE}-${VERSION}-Linux-x86_64.tar.gz")
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${src}")
  # A preset makes its FILES in build/PRESET/packages: the source archive
  # with git archive of FIXTURE_COMMIT (HEAD), the others as text of
  # FIXTURE_RUN and of whatever reached the build from the environment or
  # an old build folder (LEAK), but not FIXTURE_SKIP; FIXTURE_FAIL fails it.
  file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(${PACKAGE} VERSION ${VERSION} LANGUAGES NONE)
set(packages \"\${CMAKE_BINARY_DIR}/packages\")
file(MAKE_DIRECTORY \"\${packages}\")
if(\"\$ENV{FIXTURE_FAIL}\")
  message(FATAL_ERROR \"FIXTURE_FAIL\")
endif()
set(commit HEAD)
if(DEFINED ENV{FIXTURE_COMMIT})
  set(commit \"\$ENV{FIXTURE_COMMIT}\")
endif()
foreach(file IN LISTS FILES)
  if(file STREQUAL \"\$ENV{FIXTURE_SKIP}\")
  elseif(file STREQUAL \"${source}\")
    execute_process(COMMAND \"${GIT}\" -C \"\${CMAKE_SOURCE_DIR}\" archive --format=tar.gz
      --prefix=${PACKAGE}-${VERSION}/ \"--output=\${packages}/\${file}\" \${commit}
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(WRITE \"\${packages}/\${file}\"
      \"\${file} of run \$ENV{FIXTURE_RUN}\$ENV{CXXFLAGS}\$ENV{LDFLAGS}\$ENV{CMAKE_BUILD_TYPE}\${LEAK}\\n\")
  endif()
endforeach()
")
  file(WRITE "${src}/CMakePresets.json" "{\"version\": 6,
 \"configurePresets\": [
  {\"name\": \"package\", \"binaryDir\": \"\${sourceDir}/build/\${presetName}\",
   \"cacheVariables\": {\"FILES\": \"${source};${deb}\"}},
  {\"name\": \"static-package\", \"binaryDir\": \"\${sourceDir}/build/\${presetName}\",
   \"cacheVariables\": {\"FILES\": \"${static}\"}}],
 \"workflowPresets\": [
  {\"name\": \"package\", \"steps\": [{\"type\": \"configure\", \"name\": \"package\"}]},
  {\"name\": \"static-package\", \"steps\": [{\"type\": \"configure\", \"name\": \"static-package\"}]}]}
")
  file(WRITE "${src}/.gitignore" "build/\n")
  file(WRITE "${src}/CHANGELOG.md" "# Changelog\n\n${older}")
  git("${src}" init -q)
  git("${src}" add -A)
  git("${src}" commit -q -m "The release before")
  file(WRITE "${src}/CHANGELOG.md" "# Changelog\n\n${top}${older}")
  git("${src}" commit -q -a -m "The release")
  execute_process(COMMAND "${GIT}" -C "${src}" rev-parse HEAD OUTPUT_VARIABLE head
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  # case | environment, "," between variables | planted first: a stale file (PRESET/FILE)
  # or an old build folder (PRESET:-DVARIABLE=VALUE) | what the release says (PASS: it is
  # cut, and holds that run's files, with nothing of the environment or the old build)
  set(cases
    "first|FIXTURE_RUN=1|-|PASS"
    "stale|FIXTURE_RUN=2,FIXTURE_SKIP=${static}|static-package/${static}|the static-package preset made no ${static}"
    "stale_source|FIXTURE_RUN=3|static-package/${source}|PASS"
    "other_commit|FIXTURE_RUN=4,FIXTURE_COMMIT=HEAD~1|-|${source} holds commit \"[0-9a-f]+\".*not HEAD"
    "failing|FIXTURE_RUN=5,FIXTURE_FAIL=1|-|cmake --workflow --preset package failed"
    "again|FIXTURE_RUN=6|-|PASS"
    "flags|FIXTURE_RUN=7,CXXFLAGS=-O0 -fno-stack-protector,LDFLAGS=-Wl.-z.lazy,CMAKE_BUILD_TYPE=Debug|-|PASS"
    "old_build|FIXTURE_RUN=8|package:-DLEAK=from-an-old-build|PASS")
  set(failures "")
  set(release_run "")
  foreach(case IN LISTS cases)
    string(REPLACE "|" "\n" fields "${case}")
    string(REGEX MATCHALL "[^\n]+" fields "${fields}")
    list(GET fields 0 name)
    list(GET fields 1 environment)
    list(GET fields 2 stale)
    list(GET fields 3 expected)
    string(REPLACE "," ";" environment "${environment}")
    if(stale MATCHES "^([^:/]+):(.+)$")
      execute_process(COMMAND "${CMAKE_COMMAND}" --preset "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}"
        WORKING_DIRECTORY "${src}" OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    elseif(NOT stale STREQUAL "-")
      string(REGEX REPLACE "/.*" "" preset "${stale}")
      file(MAKE_DIRECTORY "${src}/build/${preset}/packages")
      file(WRITE "${src}/build/${stale}" "made by hand\n")
    endif()
    string(REGEX REPLACE "^FIXTURE_RUN=([0-9]+).*" "\\1" run "${environment}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment}
      "${CMAKE_COMMAND}" "-DSOURCE_DIR=${src}" "-DVERSION=${VERSION}" "-DPACKAGE=${PACKAGE}"
      "-DMAINTAINER=${MAINTAINER}" "-DGIT=${GIT}" -DREAL=ON "-DOUT=${out}"
      "-DARTIFACTS=package:${source},${deb}|static-package:${static}" -P "${MAKE}"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REGEX REPLACE "\n  *" " " said "${output}${errors}")
    if(expected STREQUAL "PASS" AND NOT status EQUAL 0)
      string(APPEND failures "\n${name}: refused, expected a release:\n${output}${errors}")
      continue()
    elseif(expected STREQUAL "PASS")
      set(release_run "${run}")
    elseif(status EQUAL 0)
      string(APPEND failures "\n${name}: cut a release, expected a refusal matching ${expected}")
    elseif(NOT said MATCHES "No release of ${VERSION}: .*${expected}")
      string(APPEND failures "\n${name}: refused without saying ${expected}:\n${output}${errors}")
    else()
      string(REGEX MATCH "No release of [^\n]*" said "${output}${errors}")
      message(STATUS "${name}: refused: ${said}")
    endif()
    # Whatever the run did, OUT is the last release, whole: that run's files.
    file(GLOB left LIST_DIRECTORIES true RELATIVE "${WORK_DIR}/out" "${WORK_DIR}/out/*")
    list(SORT left)
    set(whole "${PACKAGE}-${VERSION};${PACKAGE}-${VERSION}.logs")
    if(NOT expected STREQUAL "PASS")
      # The rejected release, and the clone it was made in.
      list(APPEND whole "${PACKAGE}-${VERSION}.new" "${PACKAGE}-${VERSION}.work")
    endif()
    if(NOT left STREQUAL whole)
      string(APPEND failures "\n${name}: ${WORK_DIR}/out holds ${left}, expected ${whole}")
    endif()
    execute_process(COMMAND sha256sum -c --strict --quiet SHA256SUMS WORKING_DIRECTORY "${out}"
      RESULT_VARIABLE summed OUTPUT_VARIABLE sums ERROR_VARIABLE sums)
    file(GLOB held RELATIVE "${out}" "${out}/*")
    list(SORT held)
    set(names "${source};${deb};SHA256SUMS;${static}")
    list(SORT names)
    if(NOT summed EQUAL 0 OR NOT held STREQUAL names)
      string(APPEND failures "\n${name}: the release in ${out} holds ${held}, and "
        "sha256sum -c says (${summed}): ${sums}")
    endif()
    foreach(file IN ITEMS "${deb}" "${static}")
      set(text "")
      if(EXISTS "${out}/${file}")
        file(READ "${out}/${file}" text)
      endif()
      if(NOT text STREQUAL "${file} of run ${release_run}\n")
        string(APPEND failures "\n${name}: the release's ${file} holds \"${text}\", "
          "expected run ${release_run}'s")
      endif()
    endforeach()
    execute_process(COMMAND gzip -dc "${out}/${source}" COMMAND "${GIT}" get-tar-commit-id
      OUTPUT_VARIABLE archived OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT archived STREQUAL head)
      string(APPEND failures "\n${name}: the release's ${source} holds commit \"${archived}\", "
        "not HEAD ${head}")
    endif()
  endforeach()
  if(failures)
    message(FATAL_ERROR "release-make.cmake:${failures}")
  endif()
  return()
endif()

# ---- The refusals ----
# case | the release's kind (real, dry) | CHANGELOG.md below its title | what
# is done after the commit | what the check says (PASS: it passes)
set(unreleased "## [Unreleased]\n\n${entry}")
# The next free versions after VERSION, which the advice names.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" ignored "${VERSION}")
math(EXPR minor "${CMAKE_MATCH_2} + 1")
set(next "${CMAKE_MATCH_1}.${minor}.0")
math(EXPR minor "${minor} + 1")
set(after_next "${CMAKE_MATCH_1}.${minor}.0")
string(REPLACE "." "\\." next_re "${next}")
string(REPLACE "." "\\." after_next_re "${after_next}")
# Markdown's 2-blank indent is 6 in the Debian changelog: 77 characters
# without a blank become a line of 81, which lintian refuses.
string(REPEAT "q" 75 word)
set(long_unreleased "## [Unreleased]\n\n### Added\n\n- A path:\n  ${word}\n\n")
set(cases
  "committed|real|${top}${older}|-|PASS"
  "same_day|real|${top}## [0.9.0] - ${today}\n\n${entry}|-|PASS"
  "tagged_here|real|${top}|tag_here|PASS"
  "untracked|real|${top}|untracked|the tree has uncommitted changes or untracked files.*\\?\\? notes\\.txt"
  "uncommitted|real|${top}|uncommitted|the tree has uncommitted changes or untracked files.* M CMakeLists\\.txt"
  "no_checkout|real|${top}|no_checkout|is not a git checkout"
  "future|real|## [${VERSION}] - ${later}\n\n${entry}|-|CHANGELOG\\.md dates an entry after today .*\"## \\[${VERSION}\\] - ${later}\""
  "future_below|dry|${unreleased}## [${VERSION}] - ${later}\n\n${entry}|-|CHANGELOG\\.md dates an entry after today"
  "unreleased_top|real|${unreleased}${top}|-|top entry is \"## \\[Unreleased\\]\", not ${VERSION}\\..*Rename it \"## \\[${next_re}\\] - YYYY-MM-DD\", the day of the release and set the version in CMakeLists\\.txt to ${next_re}"
  "unreleased_free|real|${unreleased}${older}|-|Rename it \"## \\[${VERSION}\\] - YYYY-MM-DD\", the day of the release, commit"
  "unreleased_taken|real|${unreleased}## [${next}] - ${today}\n\n${entry}${top}|-|Rename it \"## \\[${after_next_re}\\]"
  "released_below|real|${top}## [${VERSION}] - ${yesterday}\n\n${entry}|-|CHANGELOG\\.md has an entry for ${VERSION} already below the top one \\(line 10\\): ${VERSION} is released already\\..*\"## \\[${next_re}\\] - YYYY-MM-DD\""
  "released_below_dry|dry|${unreleased}${top}## [${VERSION}] - ${yesterday}\n\n${entry}|-|has an entry for ${VERSION} already below the top one"
  "long_line_dry|dry|${long_unreleased}${top}${older}|-|line 8: \\[Unreleased\\] gives the Debian changelog a line of 81 characters"
  "unreleased_dry|dry|${unreleased}${top}${older}|-|PASS"
  "tagged_elsewhere|real|${top}|tag_elsewhere|the tag v${VERSION} is at commit [0-9a-f]+, not at HEAD .*is released already\\.\n+ *Bump the version"
  "tagged_dry|dry|${unreleased}${top}|tag_elsewhere|PASS"
  "tagged_later_dry|dry|${top}|tag_elsewhere|the tag v${VERSION} is at commit [0-9a-f]+, not at HEAD .*is released already"
  "other_version|real|## [0.9.1] - ${today}\n\n${entry}|-|top entry is \"## \\[0\\.9\\.1\\] - ${today}\", not ${VERSION}"
  "other_dry|dry|${unreleased}## [0.9.1] - ${today}\n\n${entry}|-|top entry is \"## \\[0\\.9\\.1\\] - ${today}\", not ${VERSION}"
  "undated|real|## [${VERSION}]\n\n${entry}${older}|-|the \\.deb's changelog would start with \"0\\.9\\.0\", not ${VERSION}"
  "dated_before|real|## [${VERSION}] - ${yesterday}\n\n${entry}## [0.9.0] - ${today}\n\n${entry}|-|is not dated after the entry below it")

file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 changelog)
  list(GET fields 3 after)
  list(GET fields 4 expected)
  set(real OFF)
  if(kind STREQUAL "real")
    set(real ON)
  endif()
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/CHANGELOG.md" "# Changelog\n\n${changelog}")
  file(WRITE "${dir}/CMakeLists.txt" "project(stack-demo VERSION ${VERSION})\n")
  if(NOT after STREQUAL "no_checkout")
    git("${dir}" init -q)
    git("${dir}" add -A)
    git("${dir}" commit -q -m "The release")
  endif()
  if(after STREQUAL "untracked")
    file(WRITE "${dir}/notes.txt" "not for the release\n")
  elseif(after STREQUAL "uncommitted")
    file(WRITE "${dir}/CMakeLists.txt" "project(stack-demo VERSION 9.9.9)\n")
  elseif(after STREQUAL "tag_here")
    git("${dir}" tag "v${VERSION}")
  elseif(after STREQUAL "tag_elsewhere")
    git("${dir}" tag "v${VERSION}")
    file(APPEND "${dir}/CMakeLists.txt" "# A later change\n")
    git("${dir}" commit -q -a -m "A later change")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${dir}" "-DVERSION=${VERSION}"
    "-DPACKAGE=${PACKAGE}" "-DMAINTAINER=${MAINTAINER}" "-DGIT=${GIT}" "-DREAL=${real}"
    -P "${CHECK}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  string(REGEX REPLACE "\n  *" " " said "${output}${errors}")
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      string(APPEND failures "\n${name} (${kind}): refused, expected to pass:\n${output}${errors}")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "\n${name} (${kind}): passed, expected a refusal matching ${expected}")
  elseif(NOT said MATCHES "No release of ${VERSION}: .*${expected}")
    string(APPEND failures "\n${name} (${kind}): refused without saying ${expected}:\n${output}${errors}")
  else()
    string(REGEX MATCH "No release of [^\n]*" said "${output}${errors}")
    message(STATUS "${name} (${kind}): refused: ${said}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "release-check.cmake:${failures}")
endif()

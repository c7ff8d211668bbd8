# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack pre-build script, for every package: the staged files get the usual
# modes whatever the builder's umask, so that the same sources give the same
# package: folders and programs rwxr-xr-x, every other file rw-r--r--.

file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
cmake_path(SET programs NORMALIZE
  "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_STACK_DEMO_PROGRAM}")
list(REMOVE_ITEM dirs ${files})
list(REMOVE_ITEM files ${programs})
list(APPEND dirs "${CPACK_TEMPORARY_DIRECTORY}")
set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
              WORLD_READ WORLD_EXECUTE)
file(CHMOD ${dirs} ${programs} PERMISSIONS ${rwxr_xr_x})
if(files)
  file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

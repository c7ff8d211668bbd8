# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# A CPack pre-build script, for every package: the staged tree's folders
# rwxr-xr-x, its files rw-r--r-- and the program rwxr-xr-x. CPack and
# CMake's install make the folders with the builder's umask (drwx------
# under 077), which would go into the package as they are: once installed,
# other users could not read the documentation, and the package's bytes
# would follow the umask.

file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_STACK_DEMO_PROGRAM}"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

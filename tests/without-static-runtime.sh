#!/bin/sh
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# The C++ compiler REAL_CXX as a build root without libstdc++.a has it: a
# link with -static-libstdc++ fails as it would there.
for arg in "$@"; do
  if [ "$arg" = -static-libstdc++ ]; then
    echo "ld: cannot find -lstdc++: No such file or directory" >&2
    exit 1
  fi
done
exec "$REAL_CXX" "$@"

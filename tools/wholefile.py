# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
"""Files written whole, for every tool of the lesson: the bytes go to a new
file beside the old one, which is then renamed over it, so that a reader
never sees half a file and an interrupted write leaves the old one as it
was. Two writers at once each use a new file of their own; the last rename
wins, whole.
"""
from __future__ import annotations

import os
import tempfile

# The mode a new file gets, as open() would give it under this process's umask
# (read once: setting the umask to read it is not safe among threads).
_UMASK = os.umask(0o022)
os.umask(_UMASK)


def write_whole(path: str, data: bytes) -> bool:
    """Writes data to path whole, keeping the mode of the file it replaces. A file
    that holds these bytes already is left as it is (so that what depends on it is
    not made again), and False returned."""
    try:
        with open(path, "rb") as f:
            if f.read(len(data) + 1) == data:
                return False
        mode = os.stat(path).st_mode & 0o7777
    except OSError:
        mode = 0o666 & ~_UMASK
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".new",
                                     dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    return True

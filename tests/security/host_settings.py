"""The host settings that decide what the kernel itself refuses to another user's files in
directories open to all: fs.protected_symlinks, fs.protected_hardlinks, fs.protected_fifos and
fs.protected_regular. A case is run under each value that matters; the setting is put back to
what it was on every way out of the case, also when the script is stopped with SIGTERM or
SIGINT."""

import contextlib
import os
import signal

SYMLINKS = "fs.protected_symlinks"
HARDLINKS = "fs.protected_hardlinks"
FIFOS = "fs.protected_fifos"
REGULAR = "fs.protected_regular"


class CannotSet(Exception):
    pass


def _path(name):
    return "/proc/sys/" + name.replace(".", "/")


def get(name):
    with open(_path(name)) as f:
        return int(f.read().strip())


def _put(name, value):
    with open(_path(name), "w") as f:
        f.write("%d\n" % value)


def _stop(signum, _frame):
    raise SystemExit(128 + signum)


def stop_cleanly():
    """SIGTERM and SIGINT end the script through its finally blocks, which put settings back."""
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)


@contextlib.contextmanager
def setting(name, value):
    """name at value for the length of the block (CannotSet where the host does not allow it,
    as in a container whose /proc/sys is read-only); the old value afterwards."""
    try:
        old = get(name)
    except OSError as why:
        raise CannotSet("%s cannot be read here: %s" % (name, why.strerror))
    if old != value:
        try:
            _put(name, value)
        except OSError as why:
            raise CannotSet("%s cannot be set to %d here: %s" % (name, value, why.strerror))
    try:
        yield
    finally:
        if get(name) != old:
            _put(name, old)

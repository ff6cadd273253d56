"""The host settings that decide what the kernel itself refuses to another user's files in
directories open to all: fs.protected_symlinks, fs.protected_hardlinks, fs.protected_fifos and
fs.protected_regular. A case is run under each value that matters; the setting is put back to
what it was on every way out of the case, also when the script is stopped with SIGTERM or
SIGINT. Runs side by side (two suites, or a suite and the tests of scripts/test.sh) take turns:
a block that changes settings holds a lock of the machine, so that each puts back the value it
found and not one another run had set for a moment."""

import contextlib
import fcntl
import os
import signal
import tempfile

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


_LOCK_NAME = "kovra16-host-settings.lock"
_lock_depth = 0
_lock_file = None


def _lock_path():
    # /run is root's on every Debian machine; elsewhere the temporary directory.
    return os.path.join("/run" if os.access("/run", os.W_OK) else tempfile.gettempdir(),
                        _LOCK_NAME)


@contextlib.contextmanager
def machine_lock():
    """The settings' lock for the length of the block; blocks nest within one run. A case that
    changes no setting holds it too, so that no other run changes one under it."""
    global _lock_depth, _lock_file
    if _lock_depth == 0:
        _lock_file = open(_lock_path(), "a")
        fcntl.flock(_lock_file, fcntl.LOCK_EX)
    _lock_depth += 1
    try:
        yield
    finally:
        _lock_depth -= 1
        if _lock_depth == 0:
            _lock_file.close()  # and the lock with it
            _lock_file = None


@contextlib.contextmanager
def setting(name, value):
    """name at value for the length of the block (CannotSet where the host does not allow it,
    as in a container whose /proc/sys is read-only); the old value afterwards."""
    with machine_lock():
        with _setting_held(name, value):
            yield


@contextlib.contextmanager
def _setting_held(name, value):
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

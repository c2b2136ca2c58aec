"""One runner per task: whoever runs a task holds an advisory lock (flock)
on the file lock in its folder for the run's whole life. vornax inherits the
lock, so a task stays locked while its vornax runs, even when the runner
that started it was killed; the kernel lets the lock go with the last of
them."""
import fcntl
import os
import socket

from .common import LOCK, RUNNING, read_keyvalues


def take(task_dir):
    """The open lock file of the task, locked; None when another holds it."""
    fd = os.open(os.path.join(task_dir, LOCK), os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        return None
    return fd


def holder(task_dir):
    """(runner pid, vornax pid) of the run --local on this machine that runs
    the task, from its running file; None for what it does not say."""
    kv = read_keyvalues(os.path.join(task_dir, RUNNING)) or {}
    if kv.get("host") != socket.gethostname():
        return None, None
    pid = kv.get("pid", "")
    runner = kv.get("runner", "")
    return (int(runner) if runner.isdigit() else None), (int(pid) if pid.isdigit() else None)


def alive(pid):
    if pid is None:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True

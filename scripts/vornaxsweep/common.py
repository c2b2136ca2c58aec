"""What every part of vornax-sweep shares: the names of the files in a task's
folder, refusals, messages and small file helpers."""
import os
import sys
import threading

COMMANDFILE = "vnx.inp"
TASKFILE = "task.json"
PLANFILE = "plan.json"
DONE = "done"
ATTEMPTS = "attempts"
REQUEUED = "requeued"
RUNNING = "running"
STDOUT = "vornax.out"
STDERR = "vornax.err"
# Held (flock) by whoever runs the task, for the run's whole life; the file is
# empty and stays, since removing a lock file lets two runners lock two files.
LOCK = "lock"
# Why a task that is not done ended: "cancelled" (scancel or vornax-sweep
# cancel) or "timeout" (Slurm's time limit itself), with the time and job.
STOPPED = "stopped"
# Every file vornax-sweep writes in a task's folder.
TASK_FILES = (COMMANDFILE, TASKFILE, DONE, ATTEMPTS, REQUEUED, RUNNING, STDOUT, STDERR, LOCK, STOPPED)


class Refused(Exception):
    """A refusal with its message, raised up to main, which prints it and ends
    with status 1."""


def fail(message):
    raise Refused(message)


def note(message):
    print(message, file=sys.stderr)


def open_nofollow(path, mode):
    """open(path, mode) for "w" or "a" that refuses a link where the file
    should be, so that nothing is written through one."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | (os.O_APPEND if mode == "a" else os.O_TRUNC)
    return os.fdopen(os.open(path, flags, 0o666), mode)


def write_atomic(path, text):
    # A temporary name of this process and thread alone: two runners plan
    # the same sweep at once.
    tmp = "%s.%d-%d.tmp" % (path, os.getpid(), threading.get_ident())
    try:
        # A link left in the temporary file's place is removed, not followed.
        os.unlink(tmp)
    except FileNotFoundError:
        pass
    with os.fdopen(os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), "w") as f:
        f.write(text)
    os.replace(tmp, path)


def rel(path):
    r = os.path.relpath(path)
    return r if not r.startswith("../../") else path


def plural(n, word):
    return "%d %s%s" % (n, word, "" if n == 1 else "s")


def read_keyvalues(path):
    out = {}
    try:
        with open(path) as f:
            for line in f:
                w = line.split()
                if len(w) >= 2:
                    out[w[0]] = w[1]
    except OSError:
        return None
    return out


def array_ranges(numbers):
    """1,2,3,5,7,8 as "1-3,5,7-8"."""
    out, numbers = [], sorted(numbers)
    i = 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        out.append(str(numbers[i]) if i == j else "%d-%d" % (numbers[i], numbers[j]))
        i = j + 1
    return ",".join(out)

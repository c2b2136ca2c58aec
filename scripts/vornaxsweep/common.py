"""What every part of vornax-sweep shares: the names of the files in a task's
folder, refusals, messages and small file helpers."""
import os
import sys

COMMANDFILE = "vnx.inp"
TASKFILE = "task.json"
PLANFILE = "plan.json"
DONE = "done"
ATTEMPTS = "attempts"
REQUEUED = "requeued"
RUNNING = "running"
STDOUT = "vornax.out"
STDERR = "vornax.err"


class Refused(Exception):
    """A refusal with its message, raised up to main, which prints it and ends
    with status 1."""


def fail(message):
    raise Refused(message)


def note(message):
    print(message, file=sys.stderr)


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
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

"""A task's state on disk (its done marker, attempts and requeues) and the
vornax program that runs it."""
import os
import shutil
import subprocess

from .common import ATTEMPTS, COMMANDFILE, DONE, REQUEUED, STOPPED, fail, read_keyvalues


def done_status(task_dir):
    """The exit status in a task's done marker, or None when it has none."""
    kv = read_keyvalues(os.path.join(task_dir, DONE))
    if not kv or "status" not in kv:
        return None
    try:
        return int(kv["status"])
    except ValueError:
        return None


def attempts(task_dir):
    """(start, end, status) of every attempt, in order."""
    out = []
    try:
        with open(os.path.join(task_dir, ATTEMPTS)) as f:
            for line in f:
                w = line.split()
                if len(w) == 3:
                    try:
                        out.append((float(w[0]), float(w[1]), int(w[2])))
                    except ValueError:
                        pass
    except OSError:
        pass
    return out


def requeue_count(task_dir):
    try:
        with open(os.path.join(task_dir, REQUEUED)) as f:
            return sum(1 for line in f if line.strip())
    except OSError:
        return 0


def stopped_with_checkpoint(status, task_dir, task):
    """A run stopped by a signal that left a checkpoint is resumed, not failed."""
    return status in (129, 130, 143) and os.path.isfile(os.path.join(task_dir, task["checkpoint"]))


# ---------------------------------------------------------------- vornax

def find_vornax(given, home):
    """--vornax, else $VORNAX, else the vornax in home (the folder the
    vornax-sweep command was started from, links followed), else the PATH's."""
    for candidate in (given, os.environ.get("VORNAX"), os.path.join(home, "vornax")):
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    found = shutil.which("vornax")
    if found:
        return os.path.abspath(found)
    fail("cannot find vornax: give --vornax PATH or set VORNAX")


def vornax_features(vornax):
    """Which of --quiet, --progress and --resume this vornax offers, from its --help."""
    try:
        text = subprocess.run([vornax, "--help"], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        text = ""
    return {"quiet": "--quiet" in text, "progress": "--progress" in text, "resume": "--resume" in text}


def vornax_arguments(task_dir, task, features, progress=False):
    args = ["--quiet"] if features["quiet"] else []
    # Its progress lines go to the task's standard output, where the runner reads them.
    if progress and features.get("progress"):
        args.append("--progress")
    if features["resume"] and os.path.isfile(os.path.join(task_dir, task["checkpoint"])):
        return args + ["--resume", task["checkpoint"]]
    return args + [COMMANDFILE]


def selected(sweep, plan, retry_failed):
    """Tasks to run: not done, and failed ones only when asked."""
    out, failed = [], 0
    for t in plan["tasks"]:
        d = os.path.join(sweep.folder, t["folder"])
        status = done_status(d)
        if status == 0:
            continue
        if status is not None and not retry_failed:
            failed += 1
            continue
        out.append(t)
    return out, failed


def stop_kind(task_dir):
    """"cancelled" or "timeout" when the task's stopped marker says it was
    ended so, else None."""
    try:
        with open(os.path.join(task_dir, STOPPED)) as f:
            w = f.read(200).split()
    except OSError:
        return None
    return w[0] if w and w[0] in ("cancelled", "timeout") else None

"""run --local: the tasks not yet done, N at a time on this machine (by
default as many as the CPUs this process may use), with a progress line at
every task's end and, while tasks run, one from their own --progress lines."""
import concurrent.futures
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from . import locks
from .common import ATTEMPTS, DONE, LOCK, RUNNING, STDERR, STDOUT, STOPPED, note, open_nofollow, write_atomic
from .tasks import selected, stopped_with_checkpoint, vornax_arguments, vornax_features


# Seconds between the progress lines read from the running tasks, when the
# runner writes to a terminal and is not told otherwise.
PROGRESS_SECONDS = 30.0
PROGRESS = re.compile(r"^progress: trial (\d+) of (\d+)(?:, \d+ trials/s, (\d+) s left)?$")


def available_cpus():
    """The CPUs this process may run on: its CPU set (taskset, a cgroup, the
    binding of a Slurm step), and no more than SLURM_CPUS_ON_NODE, the CPUs
    Slurm gave the job on this node, when that is set."""
    try:
        n = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        n = os.cpu_count() or 1
    slurm = os.environ.get("SLURM_CPUS_ON_NODE", "").strip()
    if slurm.isdigit() and int(slurm) >= 1:
        n = min(n, int(slurm))
    return max(1, n)


def duration(seconds):
    seconds = int(round(seconds))
    if seconds < 60:
        return "%ds" % seconds
    if seconds < 3600:
        return "%dm%02ds" % (seconds // 60, seconds % 60)
    return "%dh%02dm" % (seconds // 3600, seconds % 3600 // 60)


# The guard of a run --local: in a process group of its own, which every
# vornax the run starts joins, it waits for the end of its standard input,
# which comes when the runner ends however it ends (a SIGKILL too), and then
# stops the group: each vornax ends its trial and writes its checkpoint, and
# the next runner resumes it.
GUARD = """import os, signal, sys
for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(s, signal.SIG_IGN)
sys.stdin.buffer.read()
os.killpg(0, signal.SIGTERM)
"""


class Runner:
    """What the tasks of one run --local share: their counts, the running
    children and whether a stop was asked for. The lock guards the counts and
    the children."""

    def __init__(self, sweep, todo, markers, jobs, vornax, every):
        self.sweep, self.todo, self.markers, self.jobs, self.vornax = sweep, todo, markers, jobs, vornax
        self.every = every  # seconds between progress lines; 0: none
        self.features = vornax_features(vornax)
        self.lock = threading.Lock()
        self.counts = {"done": 0, "failed": 0, "running": 0, "stopped": 0, "skipped": 0}
        self.guard = None
        self.walls = []
        self.started = time.time()
        self.stopping = threading.Event()
        self.children = set()
        self.running = {}  # task folder -> start time
        self.ended = threading.Event()


def marker(task_dir):
    """The done marker as it is now (its identity and time), None without one:
    a task whose marker changed after it was chosen was run meanwhile by
    another runner."""
    try:
        st = os.stat(os.path.join(task_dir, DONE))
    except OSError:
        return None
    return st.st_ino, st.st_mtime_ns, st.st_size


def run_local(sweep, plan, jobs, retry_failed, vornax, every=None):
    # The markers are seen before the tasks are chosen, so that a task run
    # by another runner in between is told by its changed marker.
    markers = {t["task"]: marker(os.path.join(sweep.folder, t["folder"])) for t in plan["tasks"]}
    todo, failed_before = selected(sweep, plan, retry_failed)
    total = len(plan["tasks"])
    if not todo:
        note("Nothing to run: %d of %d tasks are done%s." % (total - failed_before, total,
             ", %d failed (--retry-failed runs them again)" % failed_before if failed_before else ""))
        return 1 if failed_before else 0
    if every is None:
        every = PROGRESS_SECONDS if sys.stderr.isatty() else 0.0
    runner = Runner(sweep, todo, markers, jobs, vornax, every)
    note("Running %d of %d tasks, %d at a time, with %s." % (len(todo), total, jobs, vornax))

    def on_signal(signum, frame):
        stop_children(runner)

    old = {s: signal.signal(s, on_signal) for s in (signal.SIGINT, signal.SIGTERM)}
    runner.guard = subprocess.Popen([sys.executable, "-c", GUARD], stdin=subprocess.PIPE, process_group=0)
    monitor = threading.Thread(target=watch_progress, args=(runner,), daemon=True)
    monitor.start()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for future in [pool.submit(run_task, runner, t) for t in todo]:
                future.result()
    finally:
        runner.ended.set()
        monitor.join()
        runner.guard.stdin.close()
        runner.guard.wait()
        for s, h in old.items():
            signal.signal(s, h)
    failed = runner.counts["failed"] + failed_before
    if runner.counts["skipped"]:
        note("%d of %d tasks were left to the runner that ran them (vornax-sweep status follows them)."
             % (runner.counts["skipped"], total))
    if runner.stopping.is_set():
        return 130
    if failed:
        note("%d of %d tasks failed: vornax-sweep status lists them; each has its messages in %s." %
             (failed, total, STDERR))
        return 1
    return 0


def last_progress(path):
    """The last progress line of a task's standard output, as (trial, trials,
    seconds left or None), or None before its first."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 4096))
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return None
    for line in reversed(lines):
        m = PROGRESS.match(line)
        if m:
            return int(m.group(1)), int(m.group(2)), None if m.group(3) is None else int(m.group(3))
    return None


def running_progress(runner):
    """Per running task, its folder, its last progress line and how long it has run."""
    now = time.time()
    return [(folder, last_progress(os.path.join(runner.sweep.folder, folder, STDOUT)), now - start)
            for folder, start in sorted(runner.running.items())]


def task_estimate(runner, seen):
    """A task's wall time: the mean of the ended tasks, else what the running
    ones' progress lines make of theirs; None before either."""
    if runner.walls:
        return sum(runner.walls) / len(runner.walls)
    totals = [ran * p[1] / p[0] for _, p, ran in seen if p and p[0] > 0]
    return sum(totals) / len(totals) if totals else None


def watch_progress(runner):
    """Every runner.every seconds while tasks run, where each running task is
    by its own progress line, and the time left."""
    if runner.every <= 0:
        return
    while not runner.ended.wait(runner.every):
        with runner.lock:
            if not runner.running:
                continue
            seen = running_progress(runner)
            parts = []
            for folder, p, _ in seen:
                if p is None:
                    parts.append("%s starting" % folder)
                else:
                    parts.append("%s trial %d of %d%s" % (folder, p[0], p[1],
                                                         "" if p[2] is None else ", %s left" % duration(p[2])))
            note("Running: " + "; ".join(parts))
            progress(runner, seen)


def progress(runner, seen=None):
    counts = runner.counts
    left = len(runner.todo) - counts["done"] - counts["failed"] - counts["stopped"] - counts["skipped"]
    waiting = left - counts["running"]
    seen = running_progress(runner) if seen is None else seen
    mean = task_estimate(runner, seen)
    if mean is not None and left:
        # The running tasks' own estimates, then the waiting ones, jobs at a time.
        own = [p[2] if p and p[2] is not None else max(0.0, mean - ran) for _, p, ran in seen]
        eta = "time left about %s" % duration(max(own + [0.0]) + mean * waiting / runner.jobs)
    elif left:
        eta = "time left unknown"
    else:
        eta = "all ended after %s" % duration(time.time() - runner.started)
    skipped = ", %d left to another runner" % counts["skipped"] if counts["skipped"] else ""
    note("Tasks: %d done, %d failed, %d running, %d waiting%s; %s" %
         (counts["done"], counts["failed"], counts["running"], waiting, skipped, eta))


def run_task(runner, task):
    if runner.stopping.is_set():
        return
    d = os.path.join(runner.sweep.folder, task["folder"])
    fd = claim(runner, task, d)
    if fd is None:
        return
    try:
        run_claimed(runner, task, d, fd)
    finally:
        os.close(fd)


def claim(runner, task, d):
    """The task's lock, taken, or None when the task is another runner's: one
    that holds the lock now, or one that ran the task since it was chosen.
    The vornax of a runner that has ended is waited for: the guard of its
    runner stops it, and this one resumes the task."""
    said = False
    while True:
        fd = locks.take(d)
        if fd is not None:
            break
        owner, child = locks.holder(d)
        if owner is None or locks.alive(owner) or not locks.alive(child) or runner.stopping.is_set():
            return skip(runner, "%s: skipped, another runner runs it (%s holds %s)" % (
                task["folder"], "process %d" % owner if owner else "another process", os.path.join(d, LOCK)))
        if not said:
            note("%s: waiting for vornax (process %d) of a runner that has ended (process %d) to stop"
                 % (task["folder"], child, owner))
            said = True
        time.sleep(0.1)
    if marker(d) != runner.markers[task["task"]]:
        os.close(fd)
        return skip(runner, "%s: skipped, another runner ran it meanwhile" % task["folder"])
    return fd


def skip(runner, message):
    with runner.lock:
        note(message)
        runner.counts["skipped"] += 1
        progress(runner)
    return None


def run_claimed(runner, task, d, fd):
    with runner.lock:
        runner.counts["running"] += 1
    args = vornax_arguments(d, task, runner.features, runner.every > 0)
    for name in (DONE, STOPPED):
        try:
            os.remove(os.path.join(d, name))
        except OSError:
            pass
    start = time.time()
    with runner.lock:
        runner.running[task["folder"]] = start
    mode = "a" if "--resume" in args else "w"
    if mode == "w":
        # A run from the start: earlier attempts are not this run's.
        try:
            os.remove(os.path.join(d, ATTEMPTS))
        except OSError:
            pass
    status = run_vornax(runner, d, args, mode, fd)
    end = time.time()
    with open_nofollow(os.path.join(d, ATTEMPTS), "a") as f:
        f.write("%.3f %.3f %d\n" % (start, end, status))
    with runner.lock:
        runner.running.pop(task["folder"], None)
        runner.counts["running"] -= 1
        if runner.stopping.is_set() and stopped_with_checkpoint(status, d, task):
            runner.counts["stopped"] += 1
        else:
            write_atomic(os.path.join(d, DONE), "status %d\n" % status)
            runner.counts["done" if status == 0 else "failed"] += 1
            runner.walls.append(end - start)
        progress(runner)


def run_vornax(runner, d, args, mode, fd):
    """vornax run in the task's folder, holding the task's lock (fd) too and
    in the guard's process group; its exit status (128 + N for signal N)."""
    with open_nofollow(os.path.join(d, STDOUT), mode) as out, open_nofollow(os.path.join(d, STDERR), mode) as err:
        try:
            child = subprocess.Popen([runner.vornax] + args, cwd=d, stdout=out, stderr=err, pass_fds=(fd,),
                                     process_group=runner.guard.pid)
        except OSError as e:
            err.write("vornax-sweep: cannot start %s: %s\n" % (runner.vornax, e.strerror))
            child = None
        if child is None:
            status = 127
        else:
            with runner.lock:
                runner.children.add(child)
            write_atomic(os.path.join(d, RUNNING), "host %s\npid %d\nrunner %d\n"
                         % (socket.gethostname(), child.pid, os.getpid()))
            status = child.wait()
            try:
                os.remove(os.path.join(d, RUNNING))
            except OSError:
                pass
            with runner.lock:
                runner.children.discard(child)
    if status < 0:
        status = 128 - status
    return status


def stop_children(runner):
    # The tasks run in the guard's process group, not in the terminal's, so
    # they hear of the stop from here: each ends its trial, writes its checkpoint and is
    # resumed by the next run.
    runner.stopping.set()
    with runner.lock:
        for child in runner.children:
            try:
                child.send_signal(signal.SIGTERM)
            except OSError:
                pass
    note("Stopping: the running tasks end their current trial; run again to go on.")

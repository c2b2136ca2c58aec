"""run --local: the tasks not yet done, N at a time on this machine, with a
progress line at every task's end."""
import concurrent.futures
import os
import signal
import socket
import subprocess
import threading
import time

from .common import ATTEMPTS, DONE, RUNNING, STDERR, STDOUT, note, write_atomic
from .tasks import selected, stopped_with_checkpoint, vornax_arguments, vornax_features


def duration(seconds):
    seconds = int(round(seconds))
    if seconds < 60:
        return "%ds" % seconds
    if seconds < 3600:
        return "%dm%02ds" % (seconds // 60, seconds % 60)
    return "%dh%02dm" % (seconds // 3600, seconds % 3600 // 60)


class Runner:
    """What the tasks of one run --local share: their counts, the running
    children and whether a stop was asked for. The lock guards the counts and
    the children."""

    def __init__(self, sweep, todo, jobs, vornax):
        self.sweep, self.todo, self.jobs, self.vornax = sweep, todo, jobs, vornax
        self.features = vornax_features(vornax)
        self.lock = threading.Lock()
        self.counts = {"done": 0, "failed": 0, "running": 0, "stopped": 0}
        self.walls = []
        self.started = time.time()
        self.stopping = threading.Event()
        self.children = set()


def run_local(sweep, plan, jobs, retry_failed, vornax):
    todo, failed_before = selected(sweep, plan, retry_failed)
    total = len(plan["tasks"])
    if not todo:
        note("Nothing to run: %d of %d tasks are done%s." % (total - failed_before, total,
             ", %d failed (--retry-failed runs them again)" % failed_before if failed_before else ""))
        return 1 if failed_before else 0
    runner = Runner(sweep, todo, jobs, vornax)
    note("Running %d of %d tasks, %d at a time, with %s." % (len(todo), total, jobs, vornax))

    def on_signal(signum, frame):
        stop_children(runner)

    old = {s: signal.signal(s, on_signal) for s in (signal.SIGINT, signal.SIGTERM)}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for future in [pool.submit(run_task, runner, t) for t in todo]:
                future.result()
    finally:
        for s, h in old.items():
            signal.signal(s, h)
    failed = runner.counts["failed"] + failed_before
    if runner.stopping.is_set():
        return 130
    if failed:
        note("%d of %d tasks failed: vornax-sweep status lists them; each has its messages in %s." %
             (failed, total, STDERR))
        return 1
    return 0


def progress(runner):
    counts = runner.counts
    left = len(runner.todo) - counts["done"] - counts["failed"] - counts["stopped"]
    waiting = left - counts["running"]
    if runner.walls and left:
        mean = sum(runner.walls) / len(runner.walls)
        eta = "time left about %s" % duration(mean * left / runner.jobs)
    elif left:
        eta = "time left unknown"
    else:
        eta = "all ended after %s" % duration(time.time() - runner.started)
    note("Tasks: %d done, %d failed, %d running, %d waiting; %s" %
         (counts["done"], counts["failed"], counts["running"], waiting, eta))


def run_task(runner, task):
    if runner.stopping.is_set():
        return
    d = os.path.join(runner.sweep.folder, task["folder"])
    with runner.lock:
        runner.counts["running"] += 1
    args = vornax_arguments(d, task, runner.features)
    for name in (DONE,):
        try:
            os.remove(os.path.join(d, name))
        except OSError:
            pass
    start = time.time()
    mode = "a" if "--resume" in args else "w"
    if mode == "w":
        # A run from the start: earlier attempts are not this run's.
        try:
            os.remove(os.path.join(d, ATTEMPTS))
        except OSError:
            pass
    status = run_vornax(runner, d, args, mode)
    end = time.time()
    with open(os.path.join(d, ATTEMPTS), "a") as f:
        f.write("%.3f %.3f %d\n" % (start, end, status))
    with runner.lock:
        runner.counts["running"] -= 1
        if runner.stopping.is_set() and stopped_with_checkpoint(status, d, task):
            runner.counts["stopped"] += 1
        else:
            write_atomic(os.path.join(d, DONE), "status %d\n" % status)
            runner.counts["done" if status == 0 else "failed"] += 1
            runner.walls.append(end - start)
        progress(runner)


def run_vornax(runner, d, args, mode):
    """vornax run in the task's folder; its exit status (128 + N for signal N)."""
    with open(os.path.join(d, STDOUT), mode) as out, open(os.path.join(d, STDERR), mode) as err:
        try:
            child = subprocess.Popen([runner.vornax] + args, cwd=d, stdout=out, stderr=err,
                                     start_new_session=True)
        except OSError as e:
            err.write("vornax-sweep: cannot start %s: %s\n" % (runner.vornax, e.strerror))
            child = None
        if child is None:
            status = 127
        else:
            with runner.lock:
                runner.children.add(child)
            write_atomic(os.path.join(d, RUNNING), "host %s\npid %d\n" % (socket.gethostname(), child.pid))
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
    # The tasks run in sessions of their own, so they hear of the stop
    # from here: each ends its trial, writes its checkpoint and is
    # resumed by the next run.
    runner.stopping.set()
    with runner.lock:
        for child in runner.children:
            try:
                child.send_signal(signal.SIGTERM)
            except OSError:
                pass
    note("Stopping: the running tasks end their current trial; run again to go on.")

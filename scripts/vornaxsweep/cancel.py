"""cancel: the sweep's Slurm array jobs cancelled, and every task they had
queued or running marked cancelled. A running task's vornax hears SIGTERM
from Slurm, ends its trial and writes its checkpoint; its job script does not
requeue it; the next run goes on from there."""
import os
import subprocess
import time

from .common import STOPPED, array_ranges, fail, note, rel, write_atomic
from .plan import task_name
from .queue import ACTIVE, squeue_rows
from .tasks import done_status, stop_kind

# How long cancel waits for the cancelled tasks to end: Slurm's KillWait
# (30 s by default) and a margin.
WAIT_SECONDS = 120


def active_tasks(sweep):
    rows = squeue_rows(sweep)
    if rows is None:
        fail("squeue cannot be asked here: cancel needs Slurm's commands (squeue, scancel) on the PATH")
    return {n: job for job, n, state, _ in rows if state in ACTIVE}


def do_cancel(sweep, plan):
    active = active_tasks(sweep)
    if not active:
        note("Nothing to cancel: no task of %s is queued or running on Slurm." % rel(sweep.path))
        return 0
    jobs = sorted(set(active.values()), key=lambda j: (len(j), j))
    try:
        r = subprocess.run(["scancel"] + jobs, capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.SubprocessError) as e:
        fail("scancel could not be run: %s" % e)
    if r.returncode != 0 and active_tasks(sweep):
        fail("scancel refused (status %d): %s" % (r.returncode, r.stderr.strip()))
    deadline = time.time() + WAIT_SECONDS
    left = active
    while left and time.time() < deadline:
        time.sleep(0.5)
        left = {n: j for n, j in active_tasks(sweep).items() if n in active}
    stamp = int(time.time())
    for n, job in sorted(active.items()):
        d = os.path.join(sweep.folder, task_name(n))
        # A running task's job script wrote its own marker; one that had not
        # started, or was killed before it could, gets it here.
        if done_status(d) is None and stop_kind(d) is None and os.path.isdir(d):
            write_atomic(os.path.join(d, STOPPED), "cancelled %d %s\n" % (stamp, job))
    note("Cancelled array job%s %s: tasks %s. status shows them cancelled; run goes on with them, from their "
         "checkpoints where they have one." % ("s" if len(jobs) > 1 else "", ", ".join(jobs),
                                                array_ranges(sorted(active))))
    if left:
        note("WARNING: tasks %s were still ending after %d s; status follows them." % (array_ranges(sorted(left)),
                                                                                    WAIT_SECONDS))
        return 1
    return 0

"""What Slurm's queue says about the jobs a sweep has submitted."""
import os
import shutil
import subprocess

def slurm_jobs(sweep):
    """Job ids this sweep has submitted, oldest first."""
    path = os.path.join(sweep.folder, "slurm", "jobs")
    try:
        with open(path) as f:
            return [line.split()[0] for line in f if line.strip()]
    except OSError:
        return []


def squeue_rows(sweep):
    """(array job, task number, state, reason) of every task of the sweep's
    jobs squeue still knows; None when squeue cannot be asked."""
    jobs = slurm_jobs(sweep)
    if not jobs:
        return []
    if not shutil.which("squeue"):
        return None
    try:
        r = subprocess.run(["squeue", "-h", "-r", "-t", "all", "-j", ",".join(jobs), "-o", "%F %K %T %r"],
                           capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    if r.returncode != 0:
        return None
    rows = []
    for line in r.stdout.splitlines():
        w = line.split()
        if len(w) < 3 or not w[1].isdigit():
            continue
        rows.append((w[0], int(w[1]), w[2], w[3] if len(w) > 3 else ""))
    return rows


def squeue_states(sweep):
    """Array task number -> Slurm state, for the tasks squeue still knows.
    None when squeue cannot be asked."""
    rows = squeue_rows(sweep)
    if rows is None:
        return None
    order = {j: i for i, j in enumerate(slurm_jobs(sweep))}
    states = {}
    for job, n, state, reason in rows:
        # The newest submission of a task speaks for it.
        rank = order.get(job, -1)
        if n not in states or rank >= states[n][0]:
            states[n] = (rank, state, reason)
    return {n: (s, reason) for n, (_, s, reason) in states.items()}


ACTIVE = ("PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "REQUEUED", "REQUEUE_HOLD", "REQUEUE_FED",
          "RESIZING", "SUSPENDED", "STOPPED", "SIGNALING", "STAGE_OUT")

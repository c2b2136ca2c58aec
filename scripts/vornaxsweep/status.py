"""The state of every task, from its done marker, its attempts and the
Slurm queue."""
import os
import socket

from .common import RUNNING, note, plural, read_keyvalues
from .plan import value_text
from .queue import ACTIVE, squeue_states
from .tasks import attempts, done_status, requeue_count, stop_kind

# The states of a task, in the order status counts them; cancelled and
# timed-out are counted only when there are any.
STATES = ("done", "failed", "running", "requeued", "pending", "cancelled", "timed-out")
RARE = ("cancelled", "timed-out")


def task_states(sweep, plan):
    """(task, state, detail) per task: done, failed, running, requeued,
    pending, cancelled or timed-out."""
    states = squeue_states(sweep)
    out = []
    for t in plan["tasks"]:
        d = os.path.join(sweep.folder, t["folder"])
        slurm, reason = (states or {}).get(t["task"], ("", ""))
        out.append((t,) + task_state(t, d, slurm, reason))
    return out


def task_state(t, d, slurm, reason):
    """(state, detail) of one task, from its markers and what Slurm says."""
    status = done_status(d)
    requeues = requeue_count(d)
    if slurm in ACTIVE:
        if slurm in ("RUNNING", "COMPLETING", "CONFIGURING"):
            return "running", "requeued %s" % plural(requeues, "time") if requeues else ""
        if requeues:
            return "requeued", "%s, waiting (%s)" % (plural(requeues, "time"), reason)
        return "pending", reason
    if status == 0:
        return "done", "after %s" % plural(requeues, "requeue") if requeues else ""
    if status is not None:
        return "failed", "exit status %d" % status
    if running_here(d):
        return "running", "on this machine"
    kind = stop_kind(d)
    if kind is None and slurm in ("CANCELLED", "TIMEOUT", "DEADLINE"):
        kind = "cancelled" if slurm == "CANCELLED" else "timeout"
    if kind is not None:
        again = "run resumes it from its checkpoint" if os.path.isfile(os.path.join(d, t["checkpoint"])) else \
            "run starts it again from the beginning"
        if kind == "timeout":
            return "timed-out", "Slurm's time limit ended it; %s (a longer --time, or a checkpoint and a " \
                "--signal-lead long enough for the last trial, lets it requeue itself)" % again
        return "cancelled", again
    if slurm:
        return "failed", "Slurm says %s and the task wrote no done marker" % slurm
    a = attempts(d)
    return "pending", "stopped, resumes from its checkpoint" if a else ""


def count_line(counts):
    """The counts as status and run --slurm --wait show them."""
    return ", ".join("%d %s" % (counts.get(k, 0), k) for k in STATES if k not in RARE or counts.get(k))


def running_here(task_dir):
    """Whether run --local on this machine is running the task now."""
    kv = read_keyvalues(os.path.join(task_dir, RUNNING))
    if not kv or kv.get("host") != socket.gethostname() or not kv.get("pid", "").isdigit():
        return False
    try:
        os.kill(int(kv["pid"]), 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def count_states(sweep, plan):
    counts = {k: 0 for k in STATES}
    for _, state, _ in task_states(sweep, plan):
        counts[state] += 1
    return counts


def do_status(sweep, plan):
    rows = task_states(sweep, plan)
    if squeue_states(sweep) is None:
        note("NOTE: squeue cannot be asked here; running and pending Slurm tasks show as pending.")
    counts = {}
    for t, state, detail in rows:
        counts[state] = counts.get(state, 0) + 1
        shown = ", ".join("%s %s" % (k, value_text(t["values"][k])) for k in plan["keys"])
        print("%s  %-8s  %s%s" % (t["folder"], state, shown, "  (%s)" % detail if detail else ""))
    print("%d tasks: %s" % (len(rows), count_line(counts)))
    return 0

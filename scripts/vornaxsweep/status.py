"""The state of every task, from its done marker, its attempts and the
Slurm queue."""
import os
import socket

from .common import RUNNING, note, plural, read_keyvalues
from .plan import value_text
from .queue import ACTIVE, squeue_states
from .tasks import attempts, done_status, requeue_count

def task_states(sweep, plan):
    """(task, state, detail) per task: done, failed, running, requeued or pending."""
    states = squeue_states(sweep)
    out = []
    for t in plan["tasks"]:
        d = os.path.join(sweep.folder, t["folder"])
        status = done_status(d)
        requeues = requeue_count(d)
        slurm, reason = (states or {}).get(t["task"], ("", ""))
        if slurm in ACTIVE:
            if slurm in ("RUNNING", "COMPLETING", "CONFIGURING"):
                out.append((t, "running", "requeued %s" % plural(requeues, "time") if requeues else ""))
            elif requeues:
                out.append((t, "requeued", "%s, waiting (%s)" % (plural(requeues, "time"), reason)))
            else:
                out.append((t, "pending", reason))
        elif status == 0:
            out.append((t, "done", "after %s" % plural(requeues, "requeue") if requeues else ""))
        elif status is not None:
            out.append((t, "failed", "exit status %d" % status))
        elif slurm and slurm not in ACTIVE:
            out.append((t, "failed", "Slurm says %s and the task wrote no done marker" % slurm))
        elif running_here(d):
            out.append((t, "running", "on this machine"))
        else:
            a = attempts(d)
            out.append((t, "pending", "stopped, resumes from its checkpoint" if a else ""))
    return out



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
    counts = {k: 0 for k in ("done", "failed", "running", "requeued", "pending")}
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
    print("%d tasks: %s" % (len(rows), ", ".join("%d %s" % (counts.get(k, 0), k) for k in
                                                   ("done", "failed", "running", "requeued", "pending"))))
    return 0

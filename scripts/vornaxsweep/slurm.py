"""run --slurm: one sbatch --array job over the tasks not yet done, its
script, and --wait following it."""
import os
import re
import shlex
import subprocess
import sys
import time

from .common import ATTEMPTS, COMMANDFILE, DONE, LOCK, REQUEUED, STDERR, STDOUT, STOPPED, array_ranges, fail, \
    note, open_nofollow, rel, write_atomic
from .paths import check_no_link
from .plan import task_name
from .queue import ACTIVE, squeue_states
from .status import count_line, count_states
from .tasks import done_status, selected, stop_kind, vornax_features


def parse_time(text):
    """Seconds in a Slurm time limit: MM, MM:SS, HH:MM:SS, D-HH, D-HH:MM, D-HH:MM:SS."""
    m = re.fullmatch(r"(?:(\d+)-)?(\d+)(?::(\d+))?(?::(\d+))?", text or "")
    if not m:
        fail("--time %s is no Slurm time limit (MM, HH:MM:SS or D-HH:MM:SS)" % text)
    d, a, b, c = m.groups()
    if d is not None:
        parts = [int(a), int(b or 0), int(c or 0)]
        return int(d) * 86400 + parts[0] * 3600 + parts[1] * 60 + parts[2]
    if b is None:
        return int(a) * 60
    if c is None:
        return int(a) * 60 + int(b)
    return int(a) * 3600 + int(b) * 60 + int(c)


def signal_lead(args):
    """Seconds ahead of the time limit at which a task is told to stop."""
    if args.signal_lead is not None:
        return args.signal_lead
    limit = parse_time(args.time) if args.time else None
    # slurmctld looks at its jobs' clocks every 30 s and signals a job at
    # the first look that finds it within the lead plus those 30 s of its
    # limit, so the signal comes between lead and lead + 30 s ahead. Two
    # minutes leave ample time for the last trial and the checkpoint; a
    # short limit keeps at least half of what remains for the run, or a
    # task started at a look would be told to stop at once.
    return 120 if limit is None else max(1, min(120, (limit - 30) // 2))


def script_head(sweep, numbers, args):
    """The script's #SBATCH lines."""
    folder = sweep.folder
    name = re.sub(r"[^A-Za-z0-9_.-]", "_", os.path.basename(folder))[:40]
    head = ["#!/bin/bash",
            "#SBATCH --job-name=vornax-%s" % name,
            "#SBATCH --array=%s%s" % (array_ranges(numbers), "%%%d" % args.max_running if args.max_running else ""),
            "#SBATCH --output=%s/slurm/task-%%a.out" % folder,
            "#SBATCH --open-mode=append",
            "#SBATCH --requeue",
            "#SBATCH --signal=B:USR1@%d" % signal_lead(args),
            "#SBATCH --cpus-per-task=%d" % args.cpus_per_task,
            "#SBATCH --ntasks=1"]
    if args.time:
        head.append("#SBATCH --time=%s" % args.time)
    if args.partition:
        head.append("#SBATCH --partition=%s" % args.partition)
    if args.account:
        head.append("#SBATCH --account=%s" % args.account)
    return head


def script_start(features):
    """The lines that start vornax in the background: a resume where a
    checkpoint is, else a run from the start."""
    quiet = "--quiet " if features["quiet"] else ""
    fresh = ["rm -f %s %s" % (ATTEMPTS, REQUEUED),
             '"$vornax" %s%s >%s 2>%s &' % (quiet, COMMANDFILE, STDOUT, STDERR)]
    if features["resume"]:
        return "\n".join(["# A start after a stop resumes from the checkpoint the stop wrote.",
                          'if [ -f "$checkpoint" ]; then',
                          '  "$vornax" %s--resume "$checkpoint" >>%s 2>>%s &' % (quiet, STDOUT, STDERR),
                          "else"] + ["  " + line for line in fresh] + ["fi"])
    return "\n".join(fresh)


# The body of an array task's script, after its #SBATCH lines.
SCRIPT_BODY = r"""
# One task of the sweep %(sweep)s: the task's folder by its array index.
folder=%(folder)s
vornax=%(vornax)s
task=$(printf 'task-%%04d' "$SLURM_ARRAY_TASK_ID")
checkpoint=%(checkpoint_expr)s
cd "$folder/$task" || exit 1
# One runner per task: the lock is held while this shell and its vornax
# live. A task another runner holds is left alone.
exec 9>>%(lock)s
if ! flock -n 9; then
  echo "vornax-sweep: $task is run by another runner (it holds $folder/$task/%(lock)s); this array task leaves it alone" >&2
  exit 0
fi
rm -f %(done)s %(stopped)s
start=$(date +%%s.%%N)
# USR1 is the signal asked for ahead of the time limit, and for nothing
# else: vornax hears SIGTERM from here, ends its current trial and writes its
# checkpoint, and the task requeues itself. SIGTERM is a cancel (scancel,
# vornax-sweep cancel) or the time limit itself: Slurm signals vornax as
# well, which stops the same way, and the task is not requeued. A wait
# broken off by a signal is waited again until vornax has ended.
stopped=0
cancelled=0
pid=
trap 'stopped=1; [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null' USR1
trap 'cancelled=1' TERM
%(start)s
pid=$!
[ "$stopped" = 1 ] && kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
while kill -0 "$pid" 2>/dev/null; do
  wait "$pid"
  status=$?
done
if [ "$stopped" = 1 ] || [ "$cancelled" = 1 ]; then
  wait "$pid" 2>/dev/null
  last=$?
  [ "$last" != 127 ] && status=$last
fi
trap - USR1 TERM
echo "$start $(date +%%s.%%N) $status" >>%(attempts)s
if [ "$cancelled" = 1 ] && [ "$status" != 0 ]; then
  # The scheduler's reason tells its time limit from a cancel.
  why=cancelled
  [ "$(timeout 10 squeue -h -j "$SLURM_JOB_ID" -o %%r 2>/dev/null)" = TimeLimit ] && why=timeout
  echo "$why $(date +%%s) $SLURM_JOB_ID $status" >%(stopped)s.tmp && mv -f %(stopped)s.tmp %(stopped)s
  exit "$status"
fi
if [ "$stopped" = 1 ] && [ "$status" = 143 ] && [ -f "$checkpoint" ]; then
  echo "$(date +%%s) $SLURM_JOB_ID ${SLURM_RESTART_COUNT:-0}" >>%(requeued)s
  if scontrol requeue "$SLURM_JOB_ID"; then
    exit 0
  fi
  echo "vornax-sweep: scontrol requeue $SLURM_JOB_ID failed; the task stays stopped" >&2
fi
echo "status $status" >%(done)s.tmp && mv -f %(done)s.tmp %(done)s
exit "$status"
"""


def slurm_script(sweep, plan, numbers, args, vornax, features):
    head = script_head(sweep, numbers, args)
    body = SCRIPT_BODY % {
        "sweep": os.path.basename(sweep.path),
        "folder": shlex.quote(sweep.folder),
        "vornax": shlex.quote(vornax),
        "checkpoint_expr": shlex.quote(checkpoint_name(plan)),
        "done": DONE, "out": STDOUT, "err": STDERR, "attempts": ATTEMPTS, "requeued": REQUEUED,
        "lock": LOCK, "stopped": STOPPED,
        "start": script_start(features),
    }
    return "\n".join(head) + "\n" + body


def checkpoint_name(plan):
    """The tasks' checkpoint name: MCNAME is an OUTPUT word, which no sweep
    varies, so every task of a plan has the same."""
    names = {t["checkpoint"] for t in plan["tasks"]}
    if len(names) != 1:
        fail("the tasks of this plan name different checkpoints (%s)" % ", ".join(sorted(names)))
    return names.pop()


def run_slurm(sweep, plan, args, vornax):
    todo, failed_before = selected(sweep, plan, args.retry_failed)
    states = squeue_states(sweep) or {}
    active = [t for t in todo if states.get(t["task"], ("", ""))[0] in ACTIVE]
    if active and not args.print_script:
        fail("%d tasks of this sweep are still queued or running (%s); wait for them or stop them first with "
             "vornax-sweep cancel %s" % (len(active), array_ranges([t["task"] for t in active]), rel(sweep.path)))
    numbers = [t["task"] for t in todo]
    features = vornax_features(vornax)
    if not numbers:
        note("Nothing to submit: every task is done%s." %
             (", or failed (--retry-failed submits those again)" if failed_before else ""))
        return 1 if failed_before else 0
    script = slurm_script(sweep, plan, numbers, args, vornax, features)
    if args.print_script:
        sys.stdout.write(script)
        return 0
    if not features["resume"]:
        note("NOTE: this vornax cannot resume from a checkpoint (no --resume): a task stopped at its time limit "
             "is reported failed with status 143.")
    for t in todo:
        d = os.path.join(sweep.folder, t["folder"])
        for name in (DONE, REQUEUED, STOPPED):
            try:
                os.remove(os.path.join(d, name))
            except OSError:
                pass
    slurm_dir = os.path.join(sweep.folder, "slurm")
    check_no_link(slurm_dir, sweep.folder)
    os.makedirs(slurm_dir, exist_ok=True)
    path = os.path.join(slurm_dir, "array.sh")
    for name in ("array.sh", "jobs"):
        check_no_link(os.path.join(slurm_dir, name), sweep.folder)
    write_atomic(path, script)
    os.chmod(path, 0o755)
    try:
        r = subprocess.run(["sbatch", "--parsable", path], capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        fail("sbatch is not on the PATH: is this a Slurm login node?")
    except subprocess.SubprocessError as e:
        fail("sbatch did not answer: %s" % e)
    if r.returncode != 0:
        fail("sbatch refused the job (status %d): %s" % (r.returncode, r.stderr.strip()))
    job = r.stdout.strip().split(";")[0]
    with open_nofollow(os.path.join(slurm_dir, "jobs"), "a") as f:
        f.write("%s %s\n" % (job, array_ranges(numbers)))
    note("Submitted array job %s: %d tasks (%s); script %s." % (job, len(numbers), array_ranges(numbers), rel(path)))
    if not args.wait:
        note("vornax-sweep status %s follows it." % rel(sweep.path))
        return 0
    return wait_slurm(sweep, plan, job, numbers)


def wait_slurm(sweep, plan, job, numbers):
    last, quiet_since = None, time.time()
    while True:
        line = progress_line(count_states(sweep, plan))
        if line != last:
            note(line)
            last = line
        alive = job_alive(job)
        if alive == []:
            # squeue may drop a finished task a moment before its marker is read.
            ended = all(ended_marker(os.path.join(sweep.folder, task_name(n))) for n in numbers)
            if ended or time.time() - quiet_since > 10:
                break
        else:
            quiet_since = time.time()
        time.sleep(0.2)
    counts = count_states(sweep, plan)
    note(progress_line(counts))
    return 1 if counts["failed"] or counts["pending"] or counts["cancelled"] or counts["timed-out"] else 0


def progress_line(counts):
    return "Tasks: " + count_line(counts)


def ended_marker(task_dir):
    """Whether the task wrote the marker of its end: done, or stopped by a
    cancel or the time limit."""
    return done_status(task_dir) is not None or stop_kind(task_dir) is not None


def job_alive(job):
    """The array tasks of the job squeue finds queued or running; None when
    squeue cannot be asked."""
    try:
        r = subprocess.run(["squeue", "-h", "-r", "-j", job, "-o", "%K %T"], capture_output=True, text=True,
                           timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    if r.returncode == 0:
        return [line for line in r.stdout.splitlines() if line.split() and line.split()[-1] in ACTIVE]
    # A job ended longer ago than MinJobAge is unknown to squeue.
    return [] if "Invalid job id" in r.stderr else None

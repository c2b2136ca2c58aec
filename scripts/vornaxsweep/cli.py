"""The vornax-sweep command line: every command plans first, then does its
part."""
import argparse
import os
import sys

from .cancel import do_cancel
from .collect import do_collect
from .common import Refused, fail
from .local import available_cpus, run_local
from .plan import do_plan
from .plot import plot
from .slurm import run_slurm
from .status import do_status
from .sweepfile import MAX_TASKS, read_sweep
from .tasks import find_vornax


def build_parser():
    parser = argparse.ArgumentParser(prog="vornax-sweep", description="Many vornax runs from one sweep file.")
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("plan", help="write one folder per task")
    p.add_argument("sweep")
    p.add_argument("--force", action="store_true", help="replace a plan made from a different sweep")
    r = sub.add_parser("run", help="run the tasks here (--local) or on Slurm (--slurm)")
    r.add_argument("sweep")
    where = r.add_mutually_exclusive_group(required=True)
    where.add_argument("--local", action="store_true")
    where.add_argument("--slurm", action="store_true")
    r.add_argument("-j", "--jobs", type=int, default=None, help="--local: tasks at a time (default: the CPUs this process may use: "
                   "its CPU set, and SLURM_CPUS_ON_NODE in a Slurm job)")
    r.add_argument("--retry-failed", action="store_true", help="run failed tasks again")
    r.add_argument("--progress-every", type=float, default=None, metavar="SECONDS",
                   help="--local: where each running task is, from its own progress lines, every SECONDS "
                   "(default: 30 on a terminal, none otherwise; 0: none)")
    r.add_argument("--vornax", help="the vornax program")
    r.add_argument("--partition")
    r.add_argument("--time", help="time limit of each array task (Slurm form, e.g. 30, 4:00:00, 1-12)")
    r.add_argument("--cpus-per-task", type=int, default=1)
    r.add_argument("--max-running", type=int, default=None, help="at most this many array tasks at once")
    r.add_argument("--account")
    r.add_argument("--signal-lead", type=int, default=None,
                   help="seconds ahead of the time limit at which a task is told to stop")
    r.add_argument("--print-script", action="store_true", help="show the array script, submit nothing")
    r.add_argument("--wait", action="store_true", help="follow the array job until it has ended")
    s = sub.add_parser("status", help="pending, running, requeued, done and failed tasks")
    s.add_argument("sweep")
    c = sub.add_parser("collect", help="one CSV row per task, and a picture")
    c.add_argument("sweep")
    c.add_argument("-o", "--output", help="CSV file (default: results.csv in the sweep's folder)")
    c.add_argument("--plot", help="columns to draw, comma-separated (e.g. final_energy,acceptance)")
    c.add_argument("--x", help="the varied value along the x axis (default: the first one that is not the seed)")
    c.add_argument("--replicas", help="the varied value averaged over (default: seed)")
    c.add_argument("--plot-output", help="PNG file to write")
    c.add_argument("--equilibration", type=float, default=0.2,
                   help="fraction of each log's rows left out of the means, from its start (default 0.2)")
    c.add_argument("--blocks", type=int, default=10, help="blocks of the block errors (default 10)")
    k = sub.add_parser("cancel", help="cancel the sweep's Slurm jobs; their tasks stop with their checkpoints")
    k.add_argument("sweep")
    for command in (p, r, s, c, k):
        command.add_argument("--max-tasks", type=int, default=MAX_TASKS, metavar="N",
                             help="allow a sweep of up to this many tasks (default %d)" % MAX_TASKS)
    return parser


def main(argv, home):
    """The command of argv; home is the folder the vornax-sweep command lies
    in, where an installed vornax lies beside it."""
    args = build_parser().parse_args(argv)
    try:
        if args.max_tasks < 1:
            fail("--max-tasks takes a number of at least 1")
        sweep = read_sweep(args.sweep, args.max_tasks)
        plan = do_plan(sweep, getattr(args, "force", False), quiet=args.command != "plan")
        if args.command == "plan":
            return 0
        if args.command == "run":
            return do_run(sweep, plan, args, home)
        if args.command == "status":
            return do_status(sweep, plan)
        if args.command == "cancel":
            return do_cancel(sweep, plan)
        rows = do_collect(sweep, plan, args)
        if args.plot:
            return plot(sweep, plan, rows, args)
        return 0
    except Refused as e:
        print("ERROR: " + str(e), file=sys.stderr)
        return 1
    except OSError as e:
        # What the checks before could not foresee (a full disk, a folder
        # made read-only meanwhile): the file and the reason, no traceback.
        where = e.filename if e.filename is not None else "a file"
        print("ERROR: cannot write or read %s: %s" % (where, e.strerror or e), file=sys.stderr)
        return 1


def do_run(sweep, plan, args, home):
    if args.cpus_per_task < 1 or (args.max_running is not None and args.max_running < 1):
        fail("--cpus-per-task and --max-running take a number of at least 1")
    if args.slurm and args.print_script:
        vornax = find_vornax(args.vornax, home)
        return run_slurm(sweep, plan, args, vornax)
    if args.local and any(x is not None for x in (args.partition, args.time, args.account, args.max_running)):
        fail("--partition, --time, --account and --max-running are for --slurm")
    vornax = find_vornax(args.vornax, home)
    if args.local:
        if args.jobs is not None and args.jobs < 1:
            fail("-j takes a number of at least 1")
        jobs = args.jobs or available_cpus()
        if args.progress_every is not None and not args.progress_every >= 0:
            fail("--progress-every takes a number of seconds, 0 or more")
        return run_local(sweep, plan, jobs, args.retry_failed, vornax, args.progress_every)
    return run_slurm(sweep, plan, args, vornax)

"""vornax-sweep's Slurm path against a real Slurm (scripts/slurm-start.sh starts
a one-node one in CI).

  sweep_slurm_test.py run FOLDER
      An 8-task sweep through run --slurm --wait, and the same sweep through
      run --local beside it: every task's outputs are the same both ways, the
      CSVs are the same but for the times, and the task whose structure vornax
      refuses is reported failed with status 1. Task 7 runs longer than its
      1-minute time limit allows before the scheduler's stop signal, when
      vornax can resume from a checkpoint.
  sweep_slurm_test.py requeue FOLDER
      Task 7 of that sweep: stopped by the scheduler ahead of its time limit,
      requeued, resumed from its checkpoint, and ending with the same files as
      its uninterrupted local run.

  sweep_slurm_test.py cancel FOLDER
      A cancel lands mid-run, once by scancel and once by vornax-sweep
      cancel: the running task stops with its checkpoint and is not
      requeued, the one still waiting is cancelled, status says so; a run
      afterwards ends both tasks byte-identical to their uninterrupted local
      runs.

Where no Slurm answers (no sbatch, or scontrol ping fails) both report a skip
(status 77), unless VORNAX_REQUIRE_SLURM=1, which makes it a failure. VORNAX names the vornax program."""
import csv
import json
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "vornax-sweep")
EXAMPLE = os.path.join(ROOT, "examples", "zif8-sweep")
VORNAX = os.environ.get("VORNAX", os.path.join(ROOT, "build", "vornax"))
SKIP = 77
LONG_TASK = 7
FAILING_TASK = 8
# slurmctld looks at its jobs' clocks every 30 s and signals a job at the
# first look that finds it within the lead plus 30 s of its limit: with a
# 1-minute limit and a 20 s lead, between 10 and 40 s after each start. The
# long task's uninterrupted run is longer than that.
LEAD = 20
LONG_SECONDS = 45
# 45 s at 13600 trials/s, the rate of this example's run measured on an
# unloaded 15-core machine of the CI kind (584000 trials in 43 s).
LONG_TRIALS_AT_LEAST = 612000
# Files a task writes about its attempts rather than results.
NOT_RESULTS = ("vornax.err", "vornax.out", "attempts", "done", "requeued", "running")
CLOCK_LINES = ("End MCRUN time:", "Elapsed run time")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def finish(what):
    if failures:
        print("%d checks failed in %s" % (len(failures), what))
        return 1
    print("PASS: " + what)
    return 0


def skip(reason, required_by_ci):
    # Not VORNAX_REQUIRE_ALL: that asks for the packages a test needs, and a
    # Slurm needs daemons besides, which CI starts for its own step.
    required = os.environ.get("VORNAX_REQUIRE_SLURM") == "1"
    if required and required_by_ci:
        print("FAIL (VORNAX_REQUIRE_SLURM=1): " + reason)
        return 1
    print("SKIP: " + reason)
    return SKIP


def slurm_reason():
    """Why no Slurm can run jobs here, or None."""
    if not shutil.which("sbatch") or not shutil.which("scontrol"):
        return "no sbatch/scontrol on the PATH (start one with scripts/slurm-start.sh DIR and source DIR/env)"
    try:
        r = subprocess.run(["scontrol", "ping"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError) as e:
        return "scontrol ping failed: %s" % e
    if r.returncode != 0 or "UP" not in r.stdout:
        return "scontrol ping finds no controller: %s" % (r.stdout + r.stderr).strip()
    return None


def vornax_resumes():
    r = subprocess.run([VORNAX, "--help"], capture_output=True, text=True)
    return "--resume" in r.stdout


def sweep(*args, cwd):
    env = dict(os.environ, VORNAX=VORNAX)
    return subprocess.run([sys.executable, SCRIPT] + list(args), cwd=cwd, capture_output=True, text=True, env=env)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def trials_per_second(folder, base_text):
    """This machine's rate on the example at its fastest, the best of three
    10000-trial runs: the long task takes at least as long as planned
    however the load changes."""
    d = os.path.join(folder, "calibrate")
    os.makedirs(d)
    for name in ("zif8-mc.cif", "zif8-mc.bonds", "zif8.pot"):
        shutil.copy(os.path.join(EXAMPLE, name), d)
    write(os.path.join(d, "run.inp"), base_text.replace("mcrun 2000", "mcrun 10000").replace("mcfreq 2000",
                                                                                             "mcfreq 10000"))
    best = 0.0
    for _ in range(3):
        start = time.time()
        subprocess.run([VORNAX, "--quiet", "run.inp"], cwd=d, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        best = max(best, 10000 / (time.time() - start))
    return best


def setup(folder, resumes):
    os.makedirs(folder)
    base = read(os.path.join(EXAMPLE, "run.inp"))
    long_trials = 3000
    if resumes:
        # The rate measured now, but never fewer trials than this machine
        # runs in that time unloaded: measured under a passing load, the rate
        # would make the task too short once the load has gone.
        long_trials = max(int(trials_per_second(folder, base) * LONG_SECONDS), LONG_TRIALS_AT_LEAST)
        long_trials = long_trials // 4000 * 4000 + 4000
        # A checkpoint now and then, and at the stop.
        base = base.replace("log 500", "log 500\ncheckpoint %d" % (long_trials // 4))
    base = base.replace("mcrun 2000", "mcrun 3000").replace("mcfreq 2000", "mcfreq 1000")
    mcrun = [3000] * 6 + [long_trials, 3000]
    mcfreq = [1000] * 6 + [long_trials // 4, 1000]
    text = ('# Eight tasks: six short ones, one long one (task 7) and one whose\n'
            '# structure vornax refuses (task 8).\nbase = "run.inp"\nfolder = "s"\n[zip]\n'
            'seed = [1, 2, 3, 4, 5, 6, 7, 8]\n'
            'mcrun = %s\nmcfreq = %s\n' % (json.dumps(mcrun), json.dumps(mcfreq)) +
            'structure = %s\n' % json.dumps(["zif8-mc.cif"] * 7 + ["broken.cif"]))
    for where in ("slurm", "local"):
        d = os.path.join(folder, where)
        os.makedirs(d)
        for name in ("zif8-mc.cif", "zif8-mc.bonds", "zif8.pot"):
            shutil.copy(os.path.join(EXAMPLE, name), d)
        write(os.path.join(d, "run.inp"), base)
        write(os.path.join(d, "broken.cif"), "data_broken\n_cell_length_a 10\n")
        write(os.path.join(d, "s.toml"), text)
    return long_trials


def result_files(task_dir):
    """Name -> content of a task's result files, the log's clock lines left out."""
    out = {}
    for name in sorted(os.listdir(task_dir)):
        path = os.path.join(task_dir, name)
        if name in NOT_RESULTS or name.endswith(".checkpoint") or not os.path.isfile(path):
            continue
        data = read(path, "rb")
        if name.endswith(".log"):
            data = b"".join(line for line in data.splitlines(keepends=True)
                            if not line.decode(errors="replace").startswith(CLOCK_LINES))
        out[name] = data
    return out


def compare_task(folder, n):
    a = result_files(os.path.join(folder, "slurm", "s", "task-%04d" % n))
    b = result_files(os.path.join(folder, "local", "s", "task-%04d" % n))
    check(sorted(a) == sorted(b), "task %d: files through Slurm %s, locally %s" % (n, sorted(a), sorted(b)))
    for name in sorted(set(a) & set(b)):
        check(a[name] == b[name], "task %d: %s differs between the Slurm and the local run" % (n, name))
    return bool(a)


def csv_rows(path):
    with open(path) as f:
        return [{k: v for k, v in row.items() if k not in ("trials_per_second", "wall_seconds")}
                for row in csv.DictReader(f)]


def run(folder):
    reason = slurm_reason()
    if reason:
        return skip(reason, True)
    shutil.rmtree(folder, ignore_errors=True)
    resumes = vornax_resumes()
    long_trials = setup(folder, resumes)
    print("Long task: %d trials (%s)" % (long_trials, "resumable" if resumes else
                                         "vornax has no --resume, so it is as short as the others"), flush=True)
    started = time.time()
    local = {}

    def local_run():
        local["r"] = sweep("run", "s.toml", "--local", "-j", "8", cwd=os.path.join(folder, "local"))
        local["seconds"] = time.time() - started

    thread = threading.Thread(target=local_run)
    thread.start()
    r = sweep("run", "s.toml", "--slurm", "--time", "1", "--signal-lead", str(LEAD), "--wait",
              cwd=os.path.join(folder, "slurm"))
    slurm_seconds = time.time() - started
    thread.join()
    print(r.stderr, end="")
    print("Slurm sweep %.1f s, local sweep %.1f s" % (slurm_seconds, local["seconds"]))
    check(r.returncode == 1, "run --slurm --wait ends 1 when a task failed (got %d)" % r.returncode)
    check("Submitted array job" in r.stderr, "run --slurm says which job it submitted")
    check(r.stderr.rstrip().endswith("Tasks: 7 done, 1 failed, 0 running, 0 requeued, 0 pending"),
          "the last progress line of run --slurm --wait counts 7 done and 1 failed")
    check(local["r"].returncode == 1, "run --local ends 1 when a task failed")

    status = sweep("status", "s.toml", cwd=os.path.join(folder, "slurm"))
    print(status.stdout, end="")
    lines = status.stdout.splitlines()
    check(len(lines) == 9 and lines[FAILING_TASK - 1].startswith("task-0008  failed    ") and
          lines[FAILING_TASK - 1].endswith("(exit status 1)"), "status reports task 8 failed with exit status 1")
    check(lines[-1] == "8 tasks: 7 done, 1 failed, 0 running, 0 requeued, 0 pending", "status counts: " + lines[-1])
    marker = read(os.path.join(folder, "slurm", "s", "task-0008", "done"))
    check(marker == "status 1\n", "task 8's done marker holds its exit status 1: %r" % marker)

    for n in range(1, 8):
        compare_task(folder, n)

    for where in ("slurm", "local"):
        c = sweep("collect", "s.toml", cwd=os.path.join(folder, where))
        check(c.returncode == 0, "collect in %s: %s" % (where, c.stderr))
    a = csv_rows(os.path.join(folder, "slurm", "s", "results.csv"))
    b = csv_rows(os.path.join(folder, "local", "s", "results.csv"))
    check(a == b, "the CSV of the Slurm run equals the local one but for the times")
    check(len(a) == 8 and all(row["status"] == "done" for row in a[:7]) and a[7]["status"] == "failed",
          "the CSV has 7 done rows and one failed")
    check(a[LONG_TASK - 1]["trials"] == str(long_trials), "the long task ran all %d trials" % long_trials)
    write(os.path.join(folder, "result.json"), json.dumps({"resumes": resumes, "long_trials": long_trials,
                                                           "passed": not failures}) + "\n")
    return finish("8-task sweep through Slurm equals the local run")


def requeue(folder):
    reason = slurm_reason()
    if reason:
        return skip(reason, True)
    if not vornax_resumes():
        return skip("requeue case: this vornax has no --resume (vornax --help), so a task stopped at its time "
                    "limit cannot go on from a checkpoint", False)
    try:
        result = json.loads(read(os.path.join(folder, "result.json")))
    except (OSError, ValueError):
        print("FAIL: no result of the sweep in %s: the vornax-sweep-slurm test runs it first" % folder)
        return 1
    if not result["resumes"]:
        print("FAIL: the sweep in %s was run with a vornax that could not resume; run vornax-sweep-slurm again"
              % folder)
        return 1
    task = os.path.join(folder, "slurm", "s", "task-%04d" % LONG_TASK)
    attempts = [line.split() for line in read(os.path.join(task, "attempts")).splitlines() if line.strip()]
    print("Task %d attempts (start, end, status):" % LONG_TASK)
    for a in attempts:
        print("  %s" % " ".join(a))
    check(len(attempts) >= 2, "the long task was stopped and started again (%d attempts)" % len(attempts))
    check(all(a[2] == "143" for a in attempts[:-1]) and attempts[-1][2] == "0",
          "every attempt but the last ended 143 (SIGTERM), the last 0")
    requeues = [line for line in read(os.path.join(task, "requeued")).splitlines() if line.strip()] \
        if os.path.exists(os.path.join(task, "requeued")) else []
    check(len(requeues) == len(attempts) - 1, "one requeue per stop (%d requeues)" % len(requeues))
    first_run = float(attempts[0][1]) - float(attempts[0][0])
    check(first_run < 60 - LEAD + 1, "the first attempt was stopped ahead of its 1-minute limit (%.1f s)"
          % first_run)
    err = read(os.path.join(task, "vornax.err"))
    check(err.count("MCRUN stats for you:") == len(attempts), "each attempt closed with its statistics")
    status = sweep("status", "s.toml", cwd=os.path.join(folder, "slurm"))
    line = status.stdout.splitlines()[LONG_TASK - 1]
    check(line.startswith("task-0007  done ") and
          "(after %d requeue%s)" % (len(requeues), "" if len(requeues) == 1 else "s") in line,
          "status reports the long task done after its requeues: " + line)
    same = compare_task(folder, LONG_TASK)
    check(same, "the long task wrote result files")
    frames = [n for n in result_files(task) if n.endswith(".cif")]
    check(len(frames) == 4, "the long task wrote its 4 frames: %s" % frames)
    return finish("the long task, stopped by the scheduler and requeued, ends as its uninterrupted run")


CANCEL_TRIALS = 400000


def setup_cancel(folder):
    """Two long tasks (a checkpoint every 20000 trials), for Slurm and locally."""
    os.makedirs(folder)
    base = read(os.path.join(EXAMPLE, "run.inp")).replace("mcrun 2000", "mcrun %d" % CANCEL_TRIALS) \
        .replace("mcfreq 2000", "mcfreq %d" % (CANCEL_TRIALS // 4)).replace("log 500", "log 10000\ncheckpoint 20000")
    for where in ("slurm", "local"):
        d = os.path.join(folder, where)
        os.makedirs(d)
        for name in ("zif8-mc.cif", "zif8-mc.bonds", "zif8.pot"):
            shutil.copy(os.path.join(EXAMPLE, name), d)
        write(os.path.join(d, "run.inp"), base)
        write(os.path.join(d, "s.toml"), 'base = "run.inp"\nfolder = "s"\n[vary]\nseed = [1, 2]\n')


def squeue_task_states(job):
    r = subprocess.run(["squeue", "-h", "-r", "-t", "all", "-j", job, "-o", "%K %T"], capture_output=True, text=True)
    return dict(line.split() for line in r.stdout.splitlines() if len(line.split()) == 2)


def cancel_mid_run(folder, how):
    """Submits the tasks one at a time, waits for task 1 to run past its first
    checkpoint, and cancels: by scancel or by vornax-sweep cancel."""
    d = os.path.join(folder, "slurm")
    task = os.path.join(d, "s", "task-0001")
    r = sweep("run", "s.toml", "--slurm", "--max-running", "1", cwd=d)
    if not check(r.returncode == 0, "%s: run --slurm submits: %s" % (how, r.stderr)):
        return
    job = r.stderr.split("Submitted array job ")[1].split(":")[0]
    checkpoint = os.path.join(task, "zif8.checkpoint")

    def written():
        return os.path.getmtime(checkpoint) if os.path.exists(checkpoint) else 0

    # Mid-run: after the task has written a checkpoint of this start.
    before, deadline = written(), time.time() + 120
    while time.time() < deadline and written() == before:
        time.sleep(0.1)
    check(written() != before, "%s: task 1 wrote a checkpoint" % how)
    if how == "scancel":
        c = subprocess.run(["scancel", job], capture_output=True, text=True)
        check(c.returncode == 0, "scancel %s: %s" % (job, c.stderr))
    else:
        c = sweep("cancel", "s.toml", cwd=d)
        check(c.returncode == 0 and c.stderr.startswith("Cancelled array job %s: tasks 1-2." % job),
              "vornax-sweep cancel: %d %s" % (c.returncode, c.stderr))
    deadline = time.time() + 60
    while time.time() < deadline and any(s in ("PENDING", "RUNNING", "COMPLETING", "REQUEUED")
                                         for s in squeue_task_states(job).values()):
        time.sleep(0.2)
    # Long enough for a requeued task to show again.
    time.sleep(3)
    states = squeue_task_states(job)
    check(states.get("1") == "CANCELLED" and states.get("2") == "CANCELLED",
          "%s: both tasks cancelled and none requeued (squeue: %s)" % (how, states))
    check(not os.path.exists(os.path.join(task, "requeued")), "%s: task 1 did not requeue itself" % how)
    check(not os.path.exists(os.path.join(task, "done")), "%s: task 1 wrote no done marker" % how)
    check(read(os.path.join(task, "stopped")).startswith("cancelled "), "%s: task 1 marked cancelled" % how)
    err = read(os.path.join(task, "vornax.err"))
    check(err.count("Checkpoint written to zif8.checkpoint; to go on: vornax --resume zif8.checkpoint") ==
          err.count("MCRUN stats for you:") and "by SIGTERM." in err,
          "%s: vornax stopped by SIGTERM and wrote its checkpoint at the stop" % how)
    status = sweep("status", "s.toml", cwd=d).stdout.splitlines()
    print("\n".join(status))
    check(status[0] == "task-0001  cancelled  seed 1  (run resumes it from its checkpoint)",
          "%s: status says task 1 cancelled: %s" % (how, status[0]))
    check(status[1] == "task-0002  cancelled  seed 2  (run starts it again from the beginning)",
          "%s: status says task 2 cancelled: %s" % (how, status[1]))
    check(status[-1] == "2 tasks: 0 done, 0 failed, 0 running, 0 requeued, 0 pending, 2 cancelled",
          "%s: status counts: %s" % (how, status[-1]))


def cancel(folder):
    reason = slurm_reason()
    if reason:
        return skip(reason, True)
    if not vornax_resumes():
        return skip("cancel case: this vornax has no --resume", False)
    shutil.rmtree(folder, ignore_errors=True)
    setup_cancel(folder)
    local = {}
    thread = threading.Thread(target=lambda: local.update(r=sweep("run", "s.toml", "--local", "-j", "2",
                                                                   cwd=os.path.join(folder, "local"))))
    thread.start()
    cancel_mid_run(folder, "scancel")
    cancel_mid_run(folder, "vornax-sweep cancel")
    r = sweep("run", "s.toml", "--slurm", "--wait", cwd=os.path.join(folder, "slurm"))
    thread.join()
    check(r.returncode == 0, "run --slurm --wait after the cancels: %s" % r.stderr)
    check(local["r"].returncode == 0, "the local run: %s" % local["r"].stderr)
    task = os.path.join(folder, "slurm", "s", "task-0001")
    check(read(os.path.join(task, "vornax.err")).count("Resuming the run of checkpoint zif8.checkpoint") == 2,
          "task 1 resumed twice from its checkpoint")
    for n in (1, 2):
        compare_task(folder, n)
    return finish("a cancel stops a Slurm sweep's tasks with their checkpoints and no requeue")


def main(argv):
    if len(argv) != 2 or argv[0] not in ("run", "requeue", "cancel"):
        print(__doc__)
        return 2
    folder = os.path.abspath(argv[1])
    return {"run": run, "requeue": requeue, "cancel": cancel}[argv[0]](folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

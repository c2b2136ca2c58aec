"""Plans: the tasks of a sweep as a value, written as one folder per task
with its command file and manifest, and plan.json over them."""
import hashlib
import json
import os
import shutil

from .commands import (command_value, has_guest_line, read_commands, read_commands_text, relocate_inputs,
                       set_guest_pressure, set_keyword, words_of)
from . import locks
from .common import COMMANDFILE, LOCK, PLANFILE, TASKFILE, fail, note, rel, write_atomic
from .keywords import FILE_KEYWORDS, KEYWORDS, is_number, word_number
from .paths import check_no_link, check_task_folder
from .sweepfile import MAX_COMMAND_BYTES, tasks_of

def sha256(data):
    return hashlib.sha256(data).hexdigest()


def task_name(number):
    return "task-%04d" % number


def value_text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, list):
        return " ".join(value_text(x) for x in v)
    if is_number(v):
        return word_number(v)
    return str(v)


def make_plan(sweep):
    """The plan as a value: per task its number, values and command file text."""
    base_lines = read_commands(sweep.base, MAX_COMMAND_BYTES)
    base_dir = os.path.dirname(sweep.base)
    tasks = []
    rows = tasks_of(sweep)
    if "mcguestpressure" in sweep.keys and not has_guest_line(base_lines):
        fail("%s: mcguestpressure is varied but the base command file has no mcguest line in OPTION"
             % os.path.relpath(sweep.path))
    for number, (values, words) in enumerate(rows, 1):
        task_dir = os.path.join(sweep.folder, task_name(number))
        lines = relocate_inputs(base_lines, base_dir, task_dir)
        for keyword in sweep.keys:
            word = words[keyword]
            if keyword in FILE_KEYWORDS:
                word = os.path.relpath(os.path.join(sweep.dir, values[keyword]), task_dir)
            if keyword == "mcguestpressure":
                lines = set_guest_pressure(lines, word)
            else:
                lines = set_keyword(lines, KEYWORDS[keyword][0], keyword, word)
        shown = ", ".join("%s %s" % (k, value_text(values[k])) for k in sweep.keys)
        header = ["# vornax-sweep task %d of %d: %s" % (number, len(rows), shown),
                  "# from %s" % os.path.relpath(sweep.base, task_dir)]
        text = "\n".join(header + [t for t, _, _ in lines]) + "\n"
        planned = read_commands_text(text)
        mcname = command_value(planned, "output", "mcname") or ""
        dolog = any(d and b == "option" and words_of(t)[0] == "log" for t, b, d in planned)
        tasks.append({
            "task": number,
            "folder": task_name(number),
            "values": values,
            "command_file": COMMANDFILE,
            "command_sha256": sha256(text.encode()),
            "mcname": mcname,
            "checkpoint": mcname + ".checkpoint",
            "frames": mcname + ".frames",
            "log": (command_value(planned, "output", "logname") or "MClog.txt") if dolog else None,
            "text": text,
        })
    seeded = "seed" in sweep.keys or command_value(base_lines, "option", "seed") is not None
    return {
        "sweep": os.path.relpath(sweep.path, sweep.folder),
        "base": os.path.relpath(sweep.base, sweep.folder),
        "keys": sweep.keys,
        "tasks": tasks,
    }, seeded


def plan_json(plan):
    """plan.json's text: the plan without the command files' text (each is in its folder)."""
    slim = dict(plan)
    slim["tasks"] = [{k: v for k, v in t.items() if k != "text"} for t in plan["tasks"]]
    return json.dumps(slim, indent=1, sort_keys=False) + "\n"


def do_plan(sweep, force, quiet=False):
    """Writes the plan, or checks that the one on disk is the sweep's plan.
    Returns the plan."""
    plan, seeded = make_plan(sweep)
    text = plan_json(plan)
    planfile = os.path.join(sweep.folder, PLANFILE)
    for t in plan["tasks"]:
        check_task_folder(sweep, t["folder"], planfile)
    if os.path.exists(planfile):
        check_no_link(planfile, sweep.folder)
        with open(planfile) as f:
            old_text = f.read()
        if old_text == text and all(os.path.isfile(os.path.join(sweep.folder, t["folder"], COMMANDFILE))
                                    for t in plan["tasks"]):
            if not quiet:
                note("Plan of %d tasks in %s is up to date." % (len(plan["tasks"]), rel(sweep.folder)))
            return plan
        if not force:
            fail("the plan in %s was made from a different sweep (or base command file); plan again with "
                 "--force to replace it (tasks whose command file changes lose their results)" % rel(sweep.folder))
        remove_stale(sweep, plan, old_tasks(old_text, planfile) +
                     [(folder, None) for folder in changed_folders(sweep, plan)], planfile)
    else:
        # Without a plan.json the task folders themselves say what they were
        # planned from: a folder made by another sweep would otherwise keep
        # its results beside a new command file.
        unplanned = changed_folders(sweep, plan)
        if unplanned and not force:
            fail("%s holds task folders planned from a different sweep (or base command file), %s first among "
                 "them, and no plan.json; plan again with --force to replace them (they lose their results)"
                 % (rel(sweep.folder), unplanned[0]))
        remove_stale(sweep, plan, [(folder, None) for folder in unplanned], planfile)
    write_plan(sweep, plan, text, planfile)
    if not quiet:
        note("Planned %d tasks in %s (%s)." % (len(plan["tasks"]), rel(sweep.folder), ", ".join(sweep.keys)))
        note("Values were checked by keyword type against what the command-file reader accepts; "
             "vornax checks the rest of each command file when its task starts.")
    if not seeded:
        note("WARNING: neither the sweep nor %s gives a seed: every task takes its seed from the clock, so no "
             "task can be run again to the same result." % os.path.basename(sweep.base))
    return plan


def old_tasks(old_text, planfile):
    """(folder, command digest) of every task of an earlier plan.json; none
    when it is no JSON at all. Anything else it names is refused by the
    caller's checks."""
    try:
        old = json.loads(old_text)
    except ValueError:
        return []
    tasks = old.get("tasks", []) if isinstance(old, dict) else None
    if not isinstance(tasks, list) or not all(isinstance(t, dict) and "folder" in t for t in tasks):
        fail("%s is no plan (a task without its folder, or no list of tasks); nothing was changed: remove it if "
             "it is damaged and plan again" % planfile)
    return [(t["folder"], t.get("command_sha256")) for t in tasks]


def changed_folders(sweep, plan):
    """The folders of the plan's tasks whose task.json says they were planned
    from another command file. A folder without one holds no results (a task
    runs only once planned), and may be another planner's of this same sweep
    halfway through writing it (task.json follows the command file, and
    plan.json comes last), so it is left to be written over."""
    changed = []
    for t in plan["tasks"]:
        d = os.path.join(sweep.folder, t["folder"])
        manifest = os.path.join(d, TASKFILE)
        if os.path.islink(d) or not os.path.isfile(manifest):
            continue
        try:
            with open(manifest) as f:
                digest = json.load(f).get("command_sha256")
        except (OSError, ValueError, AttributeError):
            digest = None
        if digest != t["command_sha256"]:
            changed.append(t["folder"])
    return changed


def remove_stale(sweep, plan, old, planfile):
    """Removes the folders of the earlier tasks (folder, command digest)
    whose command file changed: every one checked first to be a task folder
    inside the sweep and run by nobody, and held locked while it goes."""
    new = {t["folder"]: t["command_sha256"] for t in plan["tasks"]}
    stale = []
    for folder, digest in old:
        if new.get(folder) != digest:
            path = check_task_folder(sweep, folder, planfile)
            if path not in stale:
                stale.append(path)
    held = []
    try:
        for path in stale:
            if os.path.isdir(path):
                fd = locks.take(path)
                if fd is None:
                    fail("%s is running (another vornax-sweep or vornax holds %s); stop it first: nothing was "
                         "changed" % (path, os.path.join(path, LOCK)))
                held.append(fd)
        for path in stale:
            shutil.rmtree(path, ignore_errors=True)
    finally:
        for fd in held:
            os.close(fd)


def write_plan(sweep, plan, text, planfile):
    os.makedirs(sweep.folder, exist_ok=True)
    for t in plan["tasks"]:
        d = os.path.join(sweep.folder, t["folder"])
        os.makedirs(d, exist_ok=True)
        write_atomic(os.path.join(d, COMMANDFILE), t["text"])
        manifest = {k: v for k, v in t.items() if k != "text"}
        manifest["sweep"] = os.path.relpath(sweep.path, d)
        write_atomic(os.path.join(d, TASKFILE), json.dumps(manifest, indent=1) + "\n")
    write_atomic(planfile, text)

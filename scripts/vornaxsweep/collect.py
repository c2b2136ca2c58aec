"""collect: one CSV row per task from its closing statistics, log and
frames: the counts, then means with block errors, the acceptance of each kind
of move, the bulk modulus and the thermal expansion (stats.py). A sweep whose
runs have guests gains, per component, the loading with its error from the
run's closing guest results (guest_columns): over a pressure sweep, an
isotherm."""
import csv
import io
import os
import re

from . import stats
from .commands import command_value, read_commands_text
from .common import STDERR, array_ranges, fail, note, rel, write_atomic
from .plan import value_text
from .status import task_states
from .tasks import attempts, done_status

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"

COLUMNS = ["status", "exit_status", "trials", "final_energy", "accepted", "rejected", "clash_rejected",
           "link_rejected", "metropolis_rejected", "big_moves", "small_moves", "collective_made",
           "collective_accepted", "acceptance", "trials_per_second", "wall_seconds"] + stats.COLUMNS
TIME_COLUMNS = ("trials_per_second", "wall_seconds")
NUMERIC = COLUMNS[1:]
UNITS = {"final_energy": " (kJ/mol)", "acceptance": " (accepted / trials)", "mct": " (K)",
         "mcguestpressure": " (MPa)", "wall_seconds": " (s)", "mcsmall": " (Å)", "grid": " (Å)", **stats.UNITS}


def closing_block(text):
    """The counts of the last closing statistics block in a run's messages."""
    start = text.rfind("MCRUN stats for you:")
    if start < 0:
        return None
    block = text[start:]
    end = block.find("Thank you and goodnight.")
    if end >= 0:
        block = block[:end]
    out = {}
    for name, label in (("accepted", "Accepted:"), ("clash_rejected", "Clash-rejected:"),
                        ("link_rejected", "Link-rejected:"), ("rejected", "Total rejected:")):
        m = re.search(r"^" + re.escape(label) + r"\s*(\d+)", block, re.M)
        if m:
            out[name] = int(m.group(1))
    m = re.search(r"^Big and small moves:\s*(\d+)\s*,\s*(\d+)", block, re.M)
    if m:
        out["big_moves"], out["small_moves"] = int(m.group(1)), int(m.group(2))
    made = accepted = 0
    sizes = re.findall(r"^\s*Size\s+\d+\s+Made:\s*(\d+)\s+Accepted:\s*(\d+)", block, re.M)
    for a, b in sizes:
        made += int(a)
        accepted += int(b)
    if sizes:
        out["collective_made"], out["collective_accepted"] = made, accepted
    return out


# The guest results' loading line: absolute, or excess with mcguesthelium.
LOADING = (r"^(Excess loading|Loading): (%s) \+- (%s|n/a) molecules per box, (%s) \+- (%s|n/a) per unit cell, "
           r"(%s) \+- (%s|n/a) mol/kg" % ((NUMBER,) * 6))
GUEST_UNITS = (("loading_molkg_", " (mol/kg)"), ("loading_", " (molecules/cell)"), ("excess_", " (molecules/cell)"))


def guest_unit(column):
    return next((unit for prefix, unit in GUEST_UNITS if column.startswith(prefix)), "")


def guest_results(text):
    """Per component of the last closing statistics, in order: its name and
    its loadings per unit cell and in mol/kg, each with its error ("" for
    n/a), and the excess loading when the run gave one."""
    start = text.rfind("MCRUN stats for you:")
    out = []
    if start < 0:
        return out
    for part in re.split(r"^Guest results for ", text[start:], flags=re.M)[1:]:
        name = part.split(" (", 1)[0].strip()
        found = {}
        for m in re.finditer(LOADING, part, re.M):
            kind = "excess" if m.group(1).startswith("Excess") else "loading"
            err = lambda g: "" if g == "n/a" else g
            found[kind] = (m.group(4), err(m.group(5)))
            if kind == "loading":
                found["loading_molkg"] = (m.group(6), err(m.group(7)))
        out.append((name, found))
    return out


def guest_columns(rows):
    """The guest columns the rows hold, in the order first met: for each
    component NAME, loading_NAME and its error, loading_molkg_NAME and its
    error, then excess_NAME and its error when any run gave the excess."""
    columns = []
    for r in rows:
        for c in r.get("_guests", []):
            if c not in columns:
                columns.append(c)
    return columns


def add_guest_values(row, text):
    row["_guests"] = []
    for name, found in guest_results(text):
        for kind in ("loading", "loading_molkg", "excess"):
            if kind in found:
                column = "%s_%s" % (kind, name)
                row[column], row[column + "_error"] = found[kind]
                row["_guests"] += [column, column + "_error"]


def last_energy(path, trials):
    """The energy at the last trial, from a log or frames table whose rows begin
    "trial energy"; None when the last row is not at that trial."""
    if not path or not os.path.isfile(path):
        return None
    last = None
    with open(path, errors="replace") as f:
        for line in f:
            w = line.split()
            if len(w) >= 2 and w[0].isdigit() and re.fullmatch(NUMBER, w[1]):
                last = (int(w[0]), w[1])
    if last and last[0] == trials:
        return last[1]
    return None


def temperature_of(t):
    """The task's MCT (K), from its command file; None without one."""
    try:
        return float(command_value(read_commands_text(t["text"]), "option", "mct"))
    except (TypeError, ValueError, KeyError):
        return None


def task_row(sweep, plan, t, state, args=None):
    d = os.path.join(sweep.folder, t["folder"])
    row = {k: value_text(t["values"][k]) for k in plan["keys"]}
    row["task"] = t["task"]
    row["status"] = state
    status = done_status(d)
    row["exit_status"] = "" if status is None else status
    text = ""
    try:
        with open(os.path.join(d, STDERR), errors="replace") as f:
            text = f.read() if status == 0 else ""
    except OSError:
        pass
    counts = closing_block(text) if text else None
    for c in COLUMNS[2:]:
        row.setdefault(c, "")
    if counts:
        row.update(counts)
        if "accepted" in counts and "rejected" in counts:
            trials = counts["accepted"] + counts["rejected"]
            row["trials"] = trials
            # The closing block leaves out what a run did not do: without
            # small moves every move is big, without collective moves none
            # was made.
            if "big_moves" not in counts:
                row["big_moves"], row["small_moves"] = trials, 0
            if "collective_made" not in counts:
                row["collective_made"], row["collective_accepted"] = 0, 0
            row["metropolis_rejected"] = counts["rejected"] - counts.get("clash_rejected", 0) - \
                counts.get("link_rejected", 0)
            row["acceptance"] = "%.6g" % (counts["accepted"] / trials) if trials else ""
            # The frames table writes the energy to 17 digits, the log to 6.
            energy = last_energy(os.path.join(d, t["frames"]), trials)
            if energy is None:
                energy = last_energy(os.path.join(d, t["log"]) if t["log"] else None, trials)
            row["final_energy"] = energy if energy is not None else ""
    if counts:
        add_guest_values(row, text)
    if counts and row["trials"] != "":
        equilibration = args.equilibration if args is not None else 0.2
        blocks = args.blocks if args is not None else 10
        stats.add_task_stats(row, text, os.path.join(d, t["log"]) if t["log"] else None, temperature_of(t),
                             equilibration, blocks)
    a = attempts(d)
    if a and status is not None:
        wall = sum(end - start for start, end, _ in a)
        row["wall_seconds"] = "%.3f" % wall
        if row["trials"] != "" and wall > 0:
            row["trials_per_second"] = "%.1f" % (row["trials"] / wall)
    return row


def do_collect(sweep, plan, args):
    if not 0 <= args.equilibration < 1 or args.blocks < 2:
        fail("--equilibration takes a fraction from 0 to below 1, --blocks a number of at least 2")
    rows = [task_row(sweep, plan, t, state, args) for t, state, _ in task_states(sweep, plan)]
    # Runs without guests give no guest column: their CSV is what it was.
    guests = guest_columns(rows)
    header = ["task"] + plan["keys"] + COLUMNS + guests
    for r in rows:
        r.pop("_guests", None)
        for c in guests:
            r.setdefault(c, "")
    stats.add_expansion(rows, plan["keys"])
    out = args.output or os.path.join(sweep.folder, "results.csv")
    buffer = io.StringIO()
    writer = csv.DictWriter(buffer, fieldnames=header, lineterminator="\n", extrasaction="ignore")
    writer.writeheader()
    for row in rows:
        # A value a task did not give is "nan": pandas and numpy both read it
        # as a missing number (numpy would fill an empty field of a column of
        # counts with -1).
        writer.writerow({k: ("nan" if v == "" and (k in NUMERIC or k in guests) else v) for k, v in row.items()})
    write_atomic(out, buffer.getvalue())
    done = sum(1 for r in rows if r["status"] == "done")
    note("Wrote %s: %d tasks, %d done." % (rel(out), len(rows), done))
    missing = [r["task"] for r in rows if r["status"] == "done" and r["final_energy"] == ""]
    if missing:
        note("NOTE: no final energy for tasks %s: their log (LOG in OPTION) or frames do not reach the last "
             "trial." % array_ranges(missing))
    return rows

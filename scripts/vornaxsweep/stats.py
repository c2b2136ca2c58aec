"""The statistics collect adds to each task's row: means with block errors
of the energy, the volume and the cell from the task's log, the acceptance
of each kind of move from its closing statistics, the bulk modulus of a run
at constant pressure, and the volumetric thermal expansion over the tasks of
a temperature sweep."""
import math
import re

# Boltzmann's constant (J/K): kT <V> / <dV^2> with V in cubic angstrom, in GPa.
BOLTZMANN = 1.380649e-23
CELL = ["volume", "a", "b", "c", "alpha", "beta", "gamma"]
MEANS = ["energy"] + CELL

COLUMNS = (["log_rows"] + [n + s for n in MEANS for s in ("_mean", "_error")] +
           ["cluster_trials", "cluster_acceptance", "volume_trials", "volume_acceptance", "volume_cell_rejected",
            "collective_acceptance", "bulk_modulus", "bulk_modulus_error",
            "thermal_expansion", "thermal_expansion_error"])
UNITS = {"energy_mean": " (kJ/mol)", "energy_error": " (kJ/mol)", "volume_mean": " (Å³)", "volume_error": " (Å³)",
         "bulk_modulus": " (GPa)", "bulk_modulus_error": " (GPa)", "thermal_expansion": " (1/K)",
         "thermal_expansion_error": " (1/K)"}
for _n in ("a", "b", "c"):
    UNITS[_n + "_mean"] = UNITS[_n + "_error"] = " (Å)"
for _n in ("alpha", "beta", "gamma"):
    UNITS[_n + "_mean"] = UNITS[_n + "_error"] = " (°)"


def log_series(path, volume):
    """Per log row, the energy and (with volume trials) the volume and the six
    cell parameters: columns 2 and 7 to 13 of "trial energy accepted clash
    link rejected [V a b c alpha beta gamma] ..."."""
    rows = []
    try:
        with open(path, errors="replace") as f:
            for line in f:
                w = line.split()
                if len(w) < 6 or not w[0].isdigit():
                    continue
                try:
                    values = [float(w[1])] + ([float(x) for x in w[6:13]] if volume else [])
                except ValueError:
                    continue
                if volume and len(values) < 8:
                    continue
                rows.append(values)
    except OSError:
        return []
    return rows


def blocks_of(x, blocks):
    n = len(x) // blocks
    return [x[k * n:(k + 1) * n] for k in range(blocks)]


def block_mean(x, blocks):
    """The mean of x and its error from the spread of the means of equal
    consecutive blocks (the rows past the last whole block left out)."""
    parts = blocks_of(x, blocks)
    means = [sum(p) / len(p) for p in parts]
    mean = sum(means) / blocks
    var = sum((m - mean) ** 2 for m in means) / (blocks - 1)
    return mean, math.sqrt(var / blocks)


def bulk_modulus(volumes, temperature, blocks):
    """K = kT <V> / <dV^2> in GPa, with its jackknife error over the blocks."""
    parts = blocks_of(volumes, blocks)

    def modulus(values):
        n = len(values)
        mean = sum(values) / n
        var = sum((v - mean) ** 2 for v in values) / (n - 1)
        return BOLTZMANN * temperature * mean / var * 1e30 / 1e9 if var > 0 else float("nan")

    whole = modulus([v for p in parts for v in p])
    leave_one = [modulus([v for j, p in enumerate(parts) if j != k for v in p]) for k in range(blocks)]
    mean = sum(leave_one) / blocks
    error = math.sqrt((blocks - 1) / blocks * sum((k - mean) ** 2 for k in leave_one))
    return whole, error


def closing_moves(text):
    """Counts of the closing statistics per kind of move: the volume line and
    the collective moves' sizes."""
    out = {}
    start = text.rfind("MCRUN stats for you:")
    block = text[start:] if start >= 0 else ""
    m = re.search(r"^Volume trials:\s*(\d+)\s+Accepted:\s*(\d+)\s+Clash-rejected:\s*(\d+)\s+Cell-rejected:\s*(\d+)",
                  block, re.M)
    if m:
        out["volume_trials"], out["volume_accepted"], out["volume_cell_rejected"] = (
            int(m.group(1)), int(m.group(2)), int(m.group(4)))
    return out


def add_task_stats(row, text, log_path, temperature, equilibration, blocks):
    """The statistics of one done task into its row ("" where a run gives none)."""
    for c in COLUMNS:
        row.setdefault(c, "")
    moves = closing_moves(text) if text else {}
    trials = row.get("trials")
    if trials != "" and "accepted" in row:
        vt = moves.get("volume_trials", 0)
        va = moves.get("volume_accepted", 0)
        row["cluster_trials"] = trials - vt
        if trials - vt:
            row["cluster_acceptance"] = "%.6g" % ((row["accepted"] - va) / (trials - vt))
        if moves:
            row["volume_trials"] = vt
            row["volume_cell_rejected"] = moves["volume_cell_rejected"]
            if vt:
                row["volume_acceptance"] = "%.6g" % (va / vt)
        made = row.get("collective_made")
        if made not in ("", None, 0):
            row["collective_acceptance"] = "%.6g" % (row["collective_accepted"] / made)
    if not log_path:
        return
    series = log_series(log_path, bool(moves))
    kept = series[int(len(series) * equilibration):]
    row["log_rows"] = len(kept)
    if len(kept) < 2 * blocks:
        return
    for k, name in enumerate(MEANS[:len(kept[0])]):
        mean, error = block_mean([r[k] for r in kept], blocks)
        row[name + "_mean"], row[name + "_error"] = "%.10g" % mean, "%.3g" % error
    if moves and temperature:
        k, error = bulk_modulus([r[1] for r in kept], temperature, blocks)
        if not math.isnan(k):
            row["bulk_modulus"], row["bulk_modulus_error"] = "%.6g" % k, "%.3g" % error


def number(x):
    try:
        return float(x)
    except (TypeError, ValueError):
        return float("nan")


def add_expansion(rows, keys):
    """Over the tasks that differ only in mct (and seed), the volumetric
    thermal expansion alpha_V = (1/<V>) d<V>/dT: a straight line fitted
    through the mean volume of each temperature (the mean over its seeds),
    weighted by its block error; each row gets the slope over its own mean
    volume, with the slope's error over it."""
    if "mct" not in keys:
        return
    others = [k for k in keys if k not in ("mct", "seed")]
    groups = {}
    for r in rows:
        v, e = number(r.get("volume_mean")), number(r.get("volume_error"))
        if math.isnan(v) or math.isnan(e):
            continue
        groups.setdefault(tuple(str(r[k]) for k in others), {}).setdefault(number(r["mct"]), []).append((v, e))
    for group, temps in groups.items():
        if len(temps) < 2:
            continue
        points = []
        for t, ve in sorted(temps.items()):
            n = len(ve)
            points.append((t, sum(v for v, _ in ve) / n, math.sqrt(sum(e * e for _, e in ve)) / n))
        w = [1 / e ** 2 if e > 0 else None for _, _, e in points]
        weighted = None not in w
        if not weighted:
            w = [1.0] * len(points)
        s, sx, sy = sum(w), sum(wi * p[0] for wi, p in zip(w, points)), sum(wi * p[1] for wi, p in zip(w, points))
        sxx = sum(wi * p[0] ** 2 for wi, p in zip(w, points))
        sxy = sum(wi * p[0] * p[1] for wi, p in zip(w, points))
        det = s * sxx - sx * sx
        if det <= 0:
            continue
        slope = (s * sxy - sx * sy) / det
        if weighted:
            slope_error = math.sqrt(s / det)
        else:
            # Without errors to weigh by, the scatter about the line gives it.
            icept = (sy - slope * sx) / s
            rest = sum((p[1] - icept - slope * p[0]) ** 2 for p in points)
            slope_error = math.sqrt(rest / (len(points) - 2) * s / det) if len(points) > 2 else float("nan")
        means = {t: v for t, v, _ in points}
        for r in rows:
            if tuple(str(r[k]) for k in others) == group and number(r["mct"]) in means:
                v = means[number(r["mct"])]
                r["thermal_expansion"] = "%.6g" % (slope / v)
                r["thermal_expansion_error"] = "%.3g" % (slope_error / v)

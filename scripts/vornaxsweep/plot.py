"""collect --plot: columns of the CSV against a varied value, replicas
averaged. A guest loading (loading_NAME, excess_NAME) or a mean (volume_mean,
energy_mean) without replicas takes its own error bars, the run's block
errors: --plot loading_methane,volume_mean over a pressure sweep draws the
isotherm with the cell."""
import math
import os

from .collect import COLUMNS, UNITS, guest_unit
from .common import fail, note, rel
from .paths import check_no_link


def own_errors(members, column, x, points):
    """The block errors a column carries (COLUMN_error, or NAME_error for
    NAME_mean: the mean volume's and energy's), one per point, or None when
    the column has none."""
    error = column[:-len("_mean")] + "_error" if column.endswith("_mean") else column + "_error"
    if error not in (members[0].keys() if members else []):
        return None
    errors = []
    for v, _ in points:
        es = [float(r[error]) for r in members
              if r[x] == v and r[column] != "" and r[error] not in ("", "nan")]
        errors.append(es[0] if es else 0.0)
    return errors


def plot(sweep, plan, rows, args):
    columns = [c for c in args.plot.split(",") if c]
    guests = [c for c in (rows[0].keys() if rows else []) if c not in COLUMNS and "_" in c and
              c.split("_")[0] in ("loading", "excess")]
    numeric = [c for c in COLUMNS if c not in ("status",)] + guests
    for c in columns:
        if c not in numeric:
            fail("--plot %s: no such column; the numeric columns are %s" % (c, ", ".join(numeric)))
    keys = plan["keys"]
    x = args.x or next((k for k in keys if k != (args.replicas or "seed")), keys[0])
    if x not in keys:
        fail("--x %s is not varied by this sweep (%s)" % (x, ", ".join(keys)))
    replicas = args.replicas if args.replicas is not None else ("seed" if "seed" in keys and x != "seed" else None)
    if replicas is not None and replicas not in keys:
        fail("--replicas %s is not varied by this sweep (%s)" % (replicas, ", ".join(keys)))
    others = [k for k in keys if k not in (x, replicas)]
    done = [r for r in rows if r["status"] == "done"]
    if not done:
        fail("no task is done yet: nothing to plot")
    try:
        xs = {r[x]: float(r[x]) for r in done}
    except ValueError:
        xs = None
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        fail("matplotlib is missing (Debian python3-matplotlib; scripts/setup.sh installs it)")
    fig, axes = plt.subplots(len(columns), 1, figsize=(8, 3.5 * len(columns) if len(columns) > 1 else 5),
                             sharex=True, squeeze=False)
    series = {}
    for r in done:
        series.setdefault(tuple(r[k] for k in others), []).append(r)
    order = sorted({r[x] for r in done}, key=(lambda v: xs[v]) if xs else None)
    position = {v: (xs[v] if xs else i) for i, v in enumerate(order)}
    for ax, column in zip(axes[:, 0], columns):
        for label, members in sorted(series.items()):
            groups = {}
            for r in members:
                if r[column] != "":
                    groups.setdefault(r[x], []).append(float(r[column]))
            points = sorted(groups.items(), key=lambda kv: position[kv[0]])
            if not points:
                continue
            px = [position[v] for v, _ in points]
            means = [sum(vs) / len(vs) for _, vs in points]
            spread = [math.sqrt(sum((v - m) ** 2 for v in vs) / (len(vs) - 1)) if len(vs) > 1 else 0.0
                      for (_, vs), m in zip(points, means)]
            name = ", ".join("%s %s" % (k, v) for k, v in zip(others, label)) or None
            errors = spread if replicas else own_errors(members, column, x, points)
            ax.errorbar(px, means, yerr=errors, marker="o", capsize=4, lw=1.2, label=name)
            if replicas:
                for (v, vs) in points:
                    ax.plot([position[v]] * len(vs), vs, ".", color="0.6", ms=4, zorder=0)
        ax.set_ylabel(column.replace("_", " ") + UNITS.get(column, guest_unit(column) if column in guests else ""))
        if len(series) > 1:
            ax.legend(fontsize="small")
    bottom = axes[-1, 0]
    bottom.set_xlabel(x + UNITS.get(x, ""))
    if not xs:
        bottom.set_xticks(range(len(order)))
        bottom.set_xticklabels(order, rotation=30, ha="right", fontsize="small")
    title = "%s: %s against %s" % (os.path.basename(sweep.folder), ", ".join(c.replace("_", " ") for c in columns), x)
    if replicas:
        title += "\n(mean over %s, error bars one standard deviation; grey dots single tasks)" % replicas
    axes[0, 0].set_title(title, fontsize="medium")
    fig.tight_layout()
    out = args.plot_output or os.path.join(sweep.folder, "%s-vs-%s.png" % ("-".join(columns), x))
    if not args.plot_output:
        check_no_link(out, sweep.folder)
    fig.savefig(out, dpi=110)
    note("Wrote " + rel(out))
    return 0

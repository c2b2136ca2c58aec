#!/usr/bin/env python3
"""The long version of examples/zif8-osmotic: methane in ZIF-8 at 298 K,
the framework moving under the bonded model and the cell under the gas's
pressure, at several pressures with many more trials than the example.

    bench/osmotic_example.py OUTDIR [--vornax build/vornax] [--trials N] [--jobs 3]

Copies the example into OUTDIR, prepares the crystal, writes a sweep over
mcguestpressure with the longer run as its base, runs it locally and
collects loading_methane and volume_mean against the pressure (results.csv
and the picture isotherm-cell.png), then runs the framework alone at the
highest pressure; prints one line per pressure with the closing cell
statistics of each run, and the empty framework's volume and energy."""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PRESSURES = [0.1, 1, 3, 10, 30, 100]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("outdir")
    p.add_argument("--vornax", default=os.path.join(ROOT, "build", "vornax"))
    p.add_argument("--trials", type=int, default=6000000)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--pressures", default=",".join("%g" % x for x in PRESSURES))
    a = p.parse_args()
    vornax = os.path.abspath(a.vornax)
    out = os.path.abspath(a.outdir)
    if os.path.exists(out):
        sys.exit("%s exists: give a new folder" % out)
    shutil.copytree(os.path.join(ROOT, "examples", "zif8-osmotic"), out)
    subprocess.run([vornax, "1-prepare.inp"], cwd=out, check=True, stderr=subprocess.DEVNULL)
    with open(os.path.join(out, "2-osmotic.inp")) as f:
        text = f.read()
    # The longer run: ten blocks, one log line per 1000 trials, one frame.
    for word, value in (("mcrun", a.trials), ("mcfreq", a.trials), ("log", 1000), ("mcguestblocks", 10)):
        text, n = re.subn(r"(?m)^%s .*$" % word, "%s %d" % (word, value), text)
        assert n == 1, word
    with open(os.path.join(out, "long.inp"), "w") as f:
        f.write(text)
    with open(os.path.join(out, "long.toml"), "w") as f:
        f.write('base = "long.inp"\nfolder = "long"\n\n[vary]\nmcguestpressure = [%s]\n' % a.pressures)
    # The framework alone at the highest pressure, for what the guests do to the cell.
    top = max(float(x) for x in a.pressures.split(","))
    empty = re.sub(r"(?m)^mcguest.*\n", "", text)
    empty = re.sub(r"(?m)^mcvolume \S+ ", "mcvolume %g " % top, empty)
    for word in ("mcrun", "mcfreq"):
        empty = re.sub(r"(?m)^%s .*$" % word, "%s %d" % (word, a.trials // 2), empty)
    with open(os.path.join(out, "empty.inp"), "w") as f:
        f.write(empty)
    sweep = os.path.join(ROOT, "scripts", "vornax-sweep")
    env = dict(os.environ, VORNAX=vornax)
    subprocess.run([sweep, "run", "long.toml", "--local", "-j", str(a.jobs)], cwd=out, env=env, check=True)
    subprocess.run([sweep, "collect", "long.toml", "--plot", "loading_methane,volume_mean", "--x", "mcguestpressure",
                    "--plot-output", "isotherm-cell.png"], cwd=out, env=env, check=True)
    with open(os.path.join(out, "empty.err"), "w") as err:
        subprocess.run([vornax, "empty.inp"], cwd=out, check=True, stderr=err, stdout=subprocess.DEVNULL)
    with open(os.path.join(out, "empty.err")) as f:
        for line in f.read().split("End MCRUN time:")[-1].splitlines():
            if line.startswith(("Mean volume", "Mean framework energy")):
                print("Without guests at %g MPa: %s" % (top, line))
    import csv
    with open(os.path.join(out, "long", "results.csv")) as f:
        rows = list(csv.DictReader(f))
    for r in sorted(rows, key=lambda r: float(r["mcguestpressure"])):
        print("P %s MPa: loading %s +- %s per cell, %s +- %s mol/kg; volume %s +- %s A^3" % (
            r["mcguestpressure"], r["loading_methane"], r["loading_methane_error"], r["loading_molkg_methane"],
            r["loading_molkg_methane_error"], r["volume_mean"], r["volume_error"]))
        err = os.path.join(out, "long", "task-%04d" % int(r["task"]), "vornax.err")
        if os.path.exists(err):
            with open(err) as f:
                tail = f.read().split("End MCRUN time:")[-1].splitlines()
            for line in tail:
                if line.startswith(("Volume trials", "Mean", "Bulk", "Heat")) and "angles" not in line:
                    print("    " + line)


if __name__ == "__main__":
    main()

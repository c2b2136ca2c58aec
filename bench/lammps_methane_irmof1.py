#!/usr/bin/python3
"""Methane in rigid IRMOF-1 by vornax and by LAMMPS fix gcmc, side by side.

Both runs: data/p1/IRMOF-1.cif held fixed, UFF framework atoms, TraPPE-UA
methane, Lorentz-Berthelot mixing, 12-6 Lennard-Jones cut and shifted at
12 A, no tail correction, 298 K, the same fugacity (the Peng-Robinson
coefficient vornax prints, handed to LAMMPS as fugacity_coeff). vornax reads
the guest tables `vornax-cif potentials --guests ch4` writes; LAMMPS takes
the analytic curves (pair lj/cut, pair_modify shift yes mix arithmetic). For
each pressure the script prints both loadings (molecules per unit cell) with
their errors (standard error of 5 block means), their z-score, and the
microseconds per trial of each program (LAMMPS: per Monte Carlo move, 50
exchanges and 50 translations per step, its count sampled every step: one
sample per 100 moves, as vornax's log every 100 trials).

  lammps_methane_irmof1.py BUILD [--trials N] [--pressures 1,10,35,65]

BUILD is the folder holding vornax and vornax-cif. Status 0 when every
|z| < 4, 1 otherwise, 77 when LAMMPS (/usr/bin/lmp) or vornax-cif is not
there (the test's skip; 1 under VORNAX_REQUIRE_ALL=1).
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
UFF = {"zn": (2.763, 0.124), "o": (3.500, 0.060), "c": (3.851, 0.105), "h": (2.886, 0.044)}  # x1 A, D1 kcal/mol
MASS = {"zn": 65.38, "o": 15.999, "c": 12.011, "h": 1.008}
CH4_EPS_K, CH4_SIGMA = 148.0, 3.73
KB_KCAL = 0.0019872043  # kcal/mol/K


def readcif(path):
    atoms, cell = [], {}
    for line in open(path):
        w = line.split()
        if len(w) == 2 and w[0].startswith("_cell_length_"):
            cell[w[0][-1]] = float(w[1])
        if len(w) == 5 and w[0] in UFF:
            atoms.append((w[0], float(w[2]), float(w[3]), float(w[4])))
    return cell["a"], atoms


def lammps_input(folder, L, atoms, pbar, phi, steps, seed):
    types = ["zn", "o", "c", "h"]
    with open(os.path.join(folder, "irmof.data"), "w") as f:
        f.write("IRMOF-1\n\n%d atoms\n5 atom types\n\n0 %.6f xlo xhi\n0 %.6f ylo yhi\n0 %.6f zlo zhi\n\nMasses\n\n"
                % (len(atoms), L, L, L))
        for k, t in enumerate(types):
            f.write("%d %.4f\n" % (k + 1, MASS[t]))
        f.write("5 16.043\n\nAtoms # atomic\n\n")
        for i, (t, x, y, z) in enumerate(atoms):
            f.write("%d %d %.8f %.8f %.8f\n" % (i + 1, types.index(t) + 1, x * L, y * L, z * L))
    coeffs = "".join("pair_coeff %d %d %.8f %.8f\n" % (k + 1, k + 1, UFF[t][1], UFF[t][0] / 2 ** (1 / 6))
                     for k, t in enumerate(types))
    coeffs += "pair_coeff 5 5 %.8f %.8f\n" % (CH4_EPS_K * KB_KCAL, CH4_SIGMA)
    with open(os.path.join(folder, "in.gcmc"), "w") as f:
        f.write("""units real
atom_style atomic
boundary p p p
read_data irmof.data
pair_style lj/cut 12.0
pair_modify shift yes mix arithmetic
%sgroup framework type 1 2 3 4
group gas type 5
neigh_modify exclude type 1 1 exclude type 1 2 exclude type 1 3 exclude type 1 4 exclude type 2 2 exclude type 2 3 \
exclude type 2 4 exclude type 3 3 exclude type 3 4 exclude type 4 4 every 1 delay 0 check yes
timestep 1.0
fix mc gas gcmc 1 50 50 5 %d 298.0 0.0 1.0 pressure %.8f fugacity_coeff %.8f
variable n equal count(gas)
thermo_style custom step v_n
thermo 1
run %d
""" % (coeffs, seed, pbar / 1.01325, phi, steps))


def blocks(values, nblocks=5):
    per = len(values) // nblocks
    means = [sum(values[b * per:(b + 1) * per]) / per for b in range(nblocks)]
    mean = sum(means) / nblocks
    err = math.sqrt(sum((m - mean) ** 2 for m in means) / (nblocks - 1) / nblocks)
    return mean, err


def run_lammps(L, atoms, pbar, phi, steps):
    folder = tempfile.mkdtemp(prefix="vornax-lammps-")
    lammps_input(folder, L, atoms, pbar, phi, steps, 4321)
    start = time.time()
    out = subprocess.run(["/usr/bin/lmp", "-in", "in.gcmc", "-log", "none", "-screen", "lmp.out"], cwd=folder,
                         capture_output=True, text=True)
    seconds = time.time() - start
    text = open(os.path.join(folder, "lmp.out")).read()
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0:
        raise RuntimeError("lmp failed:\n" + text[-2000:])
    counts = [float(m.group(2)) for m in re.finditer(r"^\s*(\d+)\s+(\d+)\s*$", text, re.M)]
    counts = counts[len(counts) // 5:]  # the first fifth equilibrates
    mean, err = blocks(counts)
    return mean, err, 1e6 * seconds / (100 * steps)


def run_vornax(build, pbar, trials):
    folder = tempfile.mkdtemp(prefix="vornax-gcmc-")
    shutil.copy(os.path.join(DATA, "p1", "IRMOF-1.cif"), folder)
    shutil.copy(os.path.join(DATA, "guests", "methane.guest"), folder)
    subprocess.run([os.path.join(build, "vornax-cif"), "potentials", "IRMOF-1.cif", "--cutoff", "12", "--guests",
                    "ch4", "-o", "guests.pot"], cwd=folder, check=True, capture_output=True)
    with open(os.path.join(folder, "run.inp"), "w") as f:
        f.write("element\nzn 1.2 metal\no 0.6\nc 0.7\nh 0.4\n/element\ninput\nstructure IRMOF-1.cif\n/input\n"
                "bond\nc c\n/bond\noption\nseed 7\nmcrun %d\nmct 298\nrigid framework\nmcguest methane.guest %.6f\n"
                "mcguestpot guests.pot\nmcguestmoves 1 1 0 0 0\nmcfreq %d\nlog 100\n/option\noutput\nmcname irm\n"
                "logname irm.log\n/output\n" % (trials, pbar / 10.0, trials))
    start = time.time()
    out = subprocess.run([os.path.join(build, "vornax"), "--quiet", "run.inp"], cwd=folder, capture_output=True,
                         text=True)
    seconds = time.time() - start
    if out.returncode != 0:
        raise RuntimeError("vornax failed:\n" + out.stderr[-2000:])
    phi = float(re.search(r"fugacity coefficient ([0-9.eE+-]+)", out.stderr).group(1))
    counts = []
    for line in open(os.path.join(folder, "irm.log")):
        if line.startswith("End MCRUN"):
            break
        counts.append(float(line.split()[-1]))
    shutil.rmtree(folder, ignore_errors=True)
    counts = counts[len(counts) // 5:]
    mean, err = blocks(counts)
    return mean, err, phi, 1e6 * seconds / trials


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--trials", type=int, default=200000)
    p.add_argument("--pressures", default="1,10,35,65")
    a = p.parse_args()
    # A peer that is missing is a skip (77), never a pass; CI, which installs
    # it (scripts/setup.sh), sets VORNAX_REQUIRE_ALL=1 to make it a failure.
    missing = 1 if os.environ.get("VORNAX_REQUIRE_ALL") == "1" else 77
    if not os.path.exists("/usr/bin/lmp"):
        print("SKIP: LAMMPS (/usr/bin/lmp, Debian's lammps) is not installed")
        return missing
    if not os.path.exists(os.path.join(a.build, "vornax-cif")):
        print("SKIP: vornax-cif is not built in " + a.build)
        return missing
    L, atoms = readcif(os.path.join(DATA, "p1", "IRMOF-1.cif"))
    print("methane in rigid IRMOF-1, 298 K, 12 A cut and shifted; molecules per unit cell, 5 block errors")
    print("  bar      phi     vornax            LAMMPS            z     vornax us/trial  LAMMPS us/move  ratio")
    worst = 0.0
    for pbar in [float(x) for x in a.pressures.split(",")]:
        vm, ve, phi, vt = run_vornax(a.build, pbar, a.trials)
        lm, le, lt = run_lammps(L, atoms, pbar, phi, a.trials // 100)
        z = (vm - lm) / math.sqrt(ve * ve + le * le) if ve + le > 0 else 0.0
        worst = max(worst, abs(z))
        print("%5.0f %8.5f %8.3f +- %-6.3f %8.3f +- %-6.3f %6.2f %12.1f %15.1f %8.2f"
              % (pbar, phi, vm, ve, lm, le, z, vt, lt, lt / vt))
    return 0 if worst < 4.0 else 1


if __name__ == "__main__":
    sys.exit(main())

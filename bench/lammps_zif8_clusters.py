#!/usr/bin/python3
"""Rigid cluster moves in ZIF-8 by vornax and by LAMMPS fix gcmc, side by side.

The case: data/p1/ZIF-8.cif as n x n x n supercells, prepared by vornax's
TRANSFORM as examples/zif8-mc/1-prepare.inp does (each N shared by a zinc and
a linker split in two, so the 36 clusters of a cell, ZnN4 tetrahedra and
linkers, own their atoms); 12-6 Lennard-Jones (UFF, Lorentz-Berthelot) for
the element pairs cut at 8 A plus the N-N joint; small moves of 0.2 A only,
300 K; vornax end to end with frames off and its trial lines in a file.

The energy model both programs compute is vornax's: each table is the cubic
Hermite spline vornax makes of the keypoints in the potential file, and
LAMMPS reads it sampled finely (pair_style table). The tables are those
`vornax-cif potentials` gives a prepared crystal: the tetrahedra's copies
of N carry the joint alone and zinc meets no N. vornax lets only the nearest
of a cluster's like copies act on a partner, which LAMMPS cannot say; with
the copies' Lennard-Jones terms left out, that rule only ever touches the
joint, whose 1.5 A range holds one copy at a time, so both sides sum the
same terms. The joint stays a pair term (LAMMPS's table between the linker
N and the copy types); as a bond it would need full_energy, a whole-system
sum and neighbour build per move. LAMMPS's tables cannot start at 0, so
its copies sit 2e-5 A from their N (1e-7 kJ/mol of the joint each).

LAMMPS moves molecules (one per cluster) by fix gcmc, no exchanges, half
translations up to 0.2 A and half rotations up to 0.2/sqrt(n) rad for n
atoms (vornax's small move shifts and turns at once by up to these); one
fix for the tetrahedra and one for the linkers, with moves in their numbers'
ratio 1:2, so that each cluster is picked as often as in vornax. Its pair
lists exclude every pair during the moves: fix gcmc sums a move's energy
itself, so the lists would only add a force sum per step.

For each size the script prints the starting energies of both (kJ/mol),
each program's time as a whole process, its time per trial (the whole
process less a run of one LAMMPS step's 1500 trials, over the rest), the
ratio LAMMPS over vornax (the medians of R repeats, each ratio inside one
repeat), the acceptances, and vornax's time per trial on
the all-tables form (the Lennard-Jones tables on every atom, copies and
zinc-nitrogen too, as bench_mc times it) beside it.

  lammps_zif8_clusters.py BUILD [--trials N] [--sizes 1,2,3,4] [--repeats R]

BUILD is the folder holding vornax. Status 0 when the starting energies
agree within 1e-6 of their size at every size, 1 otherwise, 77 when LAMMPS
(/usr/bin/lmp) or vornax is not there (a skip; a failure, 1, when
VORNAX_REQUIRE_ALL=1).
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lammps_methane_irmof1 import DATA, MASS, UFF  # noqa: E402

UFF = dict(UFF, n=(3.660, 0.069))  # x1 A, D1 kcal/mol
MASS = dict(MASS, n=14.007)
KCAL = 4.184  # kJ per kcal
CUT = 8.0
# Trials in one LAMMPS step, a third of them tetrahedron moves: fix gcmc has
# LAMMPS build its lists again after every step, so long steps are cheaper
# (4x4x4: 1150 us per move against 1310 with 150 a step). The same for the
# skin: 0.5 A against the default 2 (1310 against 1530 us); a move's energy
# runs over every image within the cut of the box, whatever the skin.
STEP = 1500
SKIN = 0.5
JOINT = "pot n n 12\n0.0 -100.0\n0.3 -85.0\n0.6 -50.0\n1.0 -15.0\n1.5 0.0\nend\n"
RECIPE = ("element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n"
          "poly\ntet zn n 1.987\n/poly\nbond within 1.6\nc c n h\nn c\n/bond\n")


def allpairs(cut):
    """Every pair of zn n c h: keypoints on the 12-6 curve from 0.85 sigma by
    0.05 sigma to 1.6 sigma, then every 0.4 A, and 0 at the cut; the joint."""
    text, names = JOINT, ["zn", "n", "c", "h"]
    for i, a in enumerate(names):
        for b in names[i:]:
            si, sj = UFF[a][0] / 2.0 ** (1.0 / 6.0), UFF[b][0] / 2.0 ** (1.0 / 6.0)
            sigma, eps = 0.5 * (si + sj), KCAL * math.sqrt(UFF[a][1] * UFF[b][1])
            text += "pot %s %s\n" % (a, b)
            r = 0.85 * sigma
            while r < cut - 0.3:
                s6 = (sigma / r) ** 6
                text += "%.4f %.6g\n" % (r, 4.0 * eps * (s6 * s6 - s6))
                r += 0.05 * sigma if r < 1.6 * sigma else 0.4
            text += "%.1f 0.0\nend\n" % cut
    return text


def toolriders(text):
    """The tables as vornax-cif potentials gives them to a prepared crystal:
    no zn-n table; n as itself only (rider 11 with n, 1 with c and h)."""
    out, skip = [], False
    for line in text.splitlines():
        if line.startswith("pot "):
            skip = line == "pot zn n"
            line += {"pot n n": " 11", "pot n c": " 1", "pot n h": " 1"}.get(line, "")
        if not skip:
            out.append(line)
    return "\n".join(out) + "\n"


def splines(text):
    """Each block of a potential file as vornax's spline: {(a, b, rider): f}
    with f(r) giving (energy, derivative). Gradient 0 at both ends and at a
    strict extremum, the secant elsewhere; e(0) below the first keypoint."""
    blocks, key, pts = {}, None, []
    for line in text.splitlines():
        w = line.split()
        if w and w[0] == "pot":
            key, pts = (w[1], w[2], int(w[3]) if len(w) > 3 else 0), []
        elif w == ["end"]:
            blocks[key] = hermite(pts)
        elif key and len(w) >= 2:
            pts.append((float(w[0]), float(w[1])))
    return blocks


def hermite(pts):
    d, e = [p[0] for p in pts], [p[1] for p in pts]
    g = [0.0] * len(d)
    for k in range(1, len(d) - 1):
        extremum = (e[k] > e[k - 1] and e[k] > e[k + 1]) or (e[k] < e[k - 1] and e[k] < e[k + 1])
        g[k] = 0.0 if extremum else (e[k + 1] - e[k - 1]) / (d[k + 1] - d[k - 1])

    def f(r):
        if r >= d[-1]:
            return 0.0, 0.0
        if r < d[0]:
            return e[0], 0.0
        k = next(j for j in range(1, len(d)) if d[j] > r) - 1
        h = d[k + 1] - d[k]
        t = (r - d[k]) / h
        lin, quad = g[k] * h, 3.0 * (e[k + 1] - e[k]) - 2.0 * h * g[k] - h * g[k + 1]
        cube = 2.0 * (e[k] - e[k + 1]) + h * g[k] + h * g[k + 1]
        return e[k] + lin * t + quad * t * t + cube * t ** 3, (lin + 2.0 * quad * t + 3.0 * cube * t * t) / h
    return f


def vornax(build, folder, name, text, capture=True):
    """Runs vornax on the command file text; (seconds, status, stderr)."""
    with open(os.path.join(folder, name + ".inp"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, name + ".err"), "w") as err:
        start = time.perf_counter()
        status = subprocess.run([os.path.join(build, "vornax"), name + ".inp"], cwd=folder, stdout=subprocess.DEVNULL,
                                stderr=err).returncode
        seconds = time.perf_counter() - start
    out = open(os.path.join(folder, name + ".err")).read() if capture else ""
    if status != 0:
        raise RuntimeError("vornax %s failed:\n%s" % (name, open(os.path.join(folder, name + ".err")).read()[-2000:]))
    return seconds, out


def prepare(build, folder, n):
    """ZIF-8 as n x n x n copies (the copies in (i, j, k) order, k fastest),
    prepared by TRANSFORM; the cell edge, the atoms and the clusters."""
    cell, atoms = None, []
    for line in open(os.path.join(DATA, "p1", "ZIF-8.cif")):
        w = line.split()
        if len(w) == 2 and w[0] == "_cell_length_a":
            cell = float(w[1])
        if len(w) == 5 and w[0] in UFF:
            atoms.append((w[0], float(w[2]), float(w[3]), float(w[4])))
    with open(os.path.join(folder, "zif8.cif"), "w") as f:
        f.write("data_zif8\n_cell_length_a %.6f\n_cell_length_b %.6f\n_cell_length_c %.6f\n_cell_angle_alpha 90\n"
                "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                "_symmetry_Int_Tables_number 1\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" % (cell * n, cell * n, cell * n))
        count = 0
        for i in range(n):
            for j in range(n):
                for k in range(n):
                    for t, x, y, z in atoms:
                        count += 1
                        f.write("%s %s_%d %.8f %.8f %.8f\n" % (t, t, count, (x + i) / n, (y + j) / n, (z + k) / n))
    vornax(build, folder, "prepare", RECIPE + "input\nstructure zif8.cif\n/input\noption\nseed 2026\ntransform\n"
           "/option\noutput\nstructure prepared.cif\nbonding prepared.bonds\n/output\n", capture=False)
    prepared = [(w[0], float(w[2]), float(w[3]), float(w[4])) for w in
                (line.split() for line in open(os.path.join(folder, "prepared.cif"))) if len(w) == 5 and w[0] in UFF]
    return cell * n, prepared, clusters(folder, prepared)


def clusters(folder, atoms):
    """The tetrahedra (a zinc and the copies it is bonded to) and the linkers
    (the bonded pieces of the rest), as lists of atom indices from 0."""
    links = [[] for _ in atoms]
    for line in open(os.path.join(folder, "prepared.bonds")):
        w = line.split()
        a, b = int(w[0]) - 1, int(w[1]) - 1
        links[a].append(b)
        links[b].append(a)
    tets = [[i] + sorted(links[i]) for i, a in enumerate(atoms) if a[0] == "zn"]
    copies = {j for t in tets for j in t[1:]}
    seen, linkers = set(copies) | {t[0] for t in tets}, []
    for i in range(len(atoms)):
        if i in seen:
            continue
        piece, stack = [], [i]
        seen.add(i)
        while stack:
            j = stack.pop()
            piece.append(j)
            for k in links[j]:
                if k not in seen and k not in copies:
                    seen.add(k)
                    stack.append(k)
        linkers.append(sorted(piece))
    cells = len(atoms) // 324
    if len(atoms) != 324 * cells or len(tets) != 12 * cells or len(linkers) != 24 * cells or \
            any(len(t) != 5 for t in tets) or any(len(p) != 11 for p in linkers):
        raise RuntimeError("the prepared crystal is not 12 ZnN4 tetrahedra and 24 linkers of 11 atoms per cell")
    return tets, linkers


def run_vornax(build, folder, pot, trials):
    """A seeded run of small moves; (seconds, starting and final energy, accepted)."""
    with open(os.path.join(folder, "run.pot"), "w") as f:
        f.write(pot)
    seconds, err = vornax(build, folder, "run", RECIPE + "input\nstructure prepared.cif\nbonding prepared.bonds\n"
                          "mcpot run.pot\n/input\noption\nseed 2026\nmcrun %d\nmct 300\nmcsmall 0.2\nmcprob 0 1\n"
                          "mcfreq %d\nlog %d\n/option\noutput\nmcname frame\nlogname run.log\n/output\n"
                          % (trials, trials + 1, trials))
    start = float(re.search(r"^Starting energy: (\S+)$", err, re.M).group(1))
    last = open(os.path.join(folder, "run.log")).readline().split()
    return seconds, start, float(last[1]), int(last[2])


# LAMMPS types: zinc, linker N, the tetrahedra's copies of N, C, H.
TYPES = ["zn", "n", "nv", "c", "h"]


def lammps_tables(folder, pot):
    """pair_coeff lines over one table file (kcal/mol) sampling vornax's
    splines: the joint from 1e-5 A by 0.0005, the others from 0.5 A."""
    s = splines(pot)
    pairs = {("zn", "zn"): ("zn", "zn", 0), ("zn", "c"): ("zn", "c", 0), ("zn", "h"): ("zn", "h", 0),
             ("n", "n"): ("n", "n", 11), ("n", "nv"): ("n", "n", 12), ("n", "c"): ("n", "c", 1),
             ("n", "h"): ("n", "h", 1), ("c", "c"): ("c", "c", 0), ("c", "h"): ("c", "h", 0), ("h", "h"): ("h", "h", 0)}
    lines = []
    with open(os.path.join(folder, "zif8.table"), "w") as f:
        f.write("# vornax's splines, kcal/mol\n\nZERO\nN 2\n\n1 0.5 0 0\n2 0.6 0 0\n")
        for (a, b), key in pairs.items():
            lo, hi = (1e-5, 1.5) if b == "nv" else (0.5, CUT)
            count = int(round((hi - lo) / 0.0005)) + 1
            f.write("\n%s_%s\nN %d\n\n" % (a.upper(), b.upper(), count))
            for k in range(count):
                r = lo + (hi - lo) * k / (count - 1)
                e, de = s[key](r)
                f.write("%d %.10f %.12g %.12g\n" % (k + 1, r, e / KCAL, -de / KCAL))
        for i in range(5):
            for j in range(i, 5):
                pair = (TYPES[i], TYPES[j])
                if pair in pairs:
                    cut = 1.5 if pair[1] == "nv" else CUT
                    lines.append("pair_coeff %d %d zif8.table %s_%s %.4f\n" % (i + 1, j + 1, pair[0].upper(),
                                                                               pair[1].upper(), cut))
                else:
                    lines.append("pair_coeff %d %d zif8.table ZERO 0.6\n" % (i + 1, j + 1))
    return "".join(lines)


def lammps_input(folder, edge, atoms, tets, linkers, pot, steps):
    """The data file (one molecule per cluster), the two templates fix gcmc
    asks for and the input: the starting energy, the moves, the final energy."""
    kind, molecule = ["n"] * len(atoms), [0] * len(atoms)
    for m, piece in enumerate(tets + linkers):
        for i in piece:
            molecule[i] = m + 1
    for t in tets:
        for i in t[1:]:
            kind[i] = "nv"
    for i, a in enumerate(atoms):
        if kind[i] != "nv":
            kind[i] = a[0]
    xyz = [[a[1] * edge + (2e-5 if kind[i] == "nv" else 0.0), a[2] * edge, a[3] * edge] for i, a in enumerate(atoms)]
    # fix gcmc turns a molecule about its centre from unwrapped positions, so
    # each molecule is made whole (members by the least image of its first
    # atom) and its atoms are wrapped into the box with image flags.
    image, whole = [[0, 0, 0] for _ in atoms], [list(x) for x in xyz]
    for piece in tets + linkers:
        first = list(xyz[piece[0]])
        for i in piece:
            for c in range(3):
                whole[i][c] = xyz[i][c] - edge * round((xyz[i][c] - first[c]) / edge)
                image[i][c] = math.floor(whole[i][c] / edge)
                xyz[i][c] = whole[i][c] - edge * image[i][c]
    with open(os.path.join(folder, "zif8.data"), "w") as f:
        f.write("ZIF-8 prepared\n\n%d atoms\n5 atom types\n\n0 %.8f xlo xhi\n0 %.8f ylo yhi\n0 %.8f zlo zhi\n\n"
                "Masses\n\n" % (len(atoms), edge, edge, edge))
        for k, t in enumerate(TYPES):
            f.write("%d %.4f\n" % (k + 1, MASS["n" if t == "nv" else t]))
        f.write("\nAtoms # molecular\n\n")
        for i in range(len(atoms)):
            f.write("%d %d %d %.10f %.10f %.10f %d %d %d\n" % (i + 1, molecule[i], TYPES.index(kind[i]) + 1, *xyz[i],
                                                          *image[i]))
    for name, piece in (("tet", tets[0]), ("linker", linkers[0])):
        # Only an insertion would place a template's atoms; there is none.
        with open(os.path.join(folder, name + ".mol"), "w") as f:
            f.write("%s\n\n%d atoms\n\nCoords\n\n" % (name, len(piece)))
            f.writelines("%d %.6f %.6f %.6f\n" % (k + 1, *whole[i]) for k, i in enumerate(piece))
            f.write("\nTypes\n\n")
            f.writelines("%d %d\n" % (k + 1, TYPES.index(kind[i]) + 1) for k, i in enumerate(piece))
    exclude = " ".join("exclude type %d %d" % (i, j) for i in range(1, 6) for j in range(i, 6))
    angle = {name: math.degrees(0.2 / math.sqrt(size)) for name, size in (("tet", 5), ("linker", 11))}
    counts = " ".join("f_%s[%d]" % (fix, k) for fix in ("tet", "linker") for k in (1, 2, 7, 8))
    with open(os.path.join(folder, "in.zif8"), "w") as f:
        f.write("""units real
atom_style molecular
boundary p p p
read_data zif8.data
pair_style table linear 20000
%sneighbor %.1f bin
neigh_modify exclude molecule/intra all every 1 delay 0 check yes
molecule tet tet.mol
molecule linker linker.mol
group tet type 1 3
group linker type 2 4 5
thermo_style custom step pe
thermo_modify format float %%.6f
run 0
neigh_modify exclude none
neigh_modify %s
fix tet tet gcmc 1 0 %d 0 4321 300.0 0.0 0.2 mol tet mcmoves 0 1 1 maxangle %.6f
fix linker linker gcmc 1 0 %d 0 4322 300.0 0.0 0.2 mol linker mcmoves 0 1 1 maxangle %.6f
thermo_style custom step %s
thermo %d
run %d
unfix tet
unfix linker
neigh_modify exclude none
neigh_modify exclude molecule/intra all
thermo_style custom step pe
run 0
""" % (lammps_tables(folder, pot), SKIN, exclude, STEP // 3, angle["tet"], 2 * STEP // 3, angle["linker"], counts,
       steps, steps))


def run_lammps(folder, steps):
    """(seconds as a whole process, starting and final energy in kJ/mol,
    accepted moves)."""
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/lmp", "-in", "in.zif8", "-log", "none", "-screen", "lmp.out"], cwd=folder,
                         capture_output=True, text=True)
    seconds = time.perf_counter() - start
    text = open(os.path.join(folder, "lmp.out")).read()
    if out.returncode != 0 or "ERROR" in text:
        raise RuntimeError("lmp failed:\n" + text[-2000:])
    energies = [float(m.group(1)) for m in re.finditer(r"^\s*\d+\s+(-?[0-9.]+)\s*$", text, re.M)]
    rows = [line.split() for line in text.splitlines() if re.match(r"^\s*%d(\s+[0-9.]+){8}\s*$" % steps, line)]
    accepted = int(float(rows[-1][2]) + float(rows[-1][4]) + float(rows[-1][6]) + float(rows[-1][8]))
    return seconds, KCAL * energies[0], KCAL * energies[-1], accepted


def side_by_side(build, n, trials, repeats):
    """The figures of one size; times the medians of the repeats, each a
    short and a long run of each program (the lammps input written anew)."""
    folder = tempfile.mkdtemp(prefix="vornax-lammps-zif8-")
    pot, everywhere, rows = toolriders(allpairs(CUT)), allpairs(CUT), []
    try:
        edge, atoms, (tets, linkers) = prepare(build, folder, n)
        for _ in range(repeats):
            runs = {}
            for length in (STEP, trials):
                vornaxrun = run_vornax(build, folder, pot, length)
                lammps_input(folder, edge, atoms, tets, linkers, pot, length // STEP)
                runs[length] = vornaxrun, run_lammps(folder, length // STEP), run_vornax(build, folder, everywhere,
                                                                                         length)[0]
            rows.append(runs)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    rest = trials - STEP

    def median(f):
        return statistics.median(f(r[trials], r[STEP]) for r in rows)
    (vs, v0, v1, vacc), (ls, l0, l1, lacc), _ = rows[-1][trials]
    return dict(n=n, atoms=len(atoms), v0=v0, l0=l0, v1=v1, l1=l1, vacc=vacc / trials, lacc=lacc / trials,
                vs=median(lambda a, b: a[0][0]), ls=median(lambda a, b: a[1][0]),
                vt=median(lambda a, b: 1e6 * (a[0][0] - b[0][0]) / rest),
                lt=median(lambda a, b: 1e6 * (a[1][0] - b[1][0]) / rest),
                ratio=median(lambda a, b: (a[1][0] - b[1][0]) / (a[0][0] - b[0][0])),
                at=median(lambda a, b: 1e6 * (a[2] - b[2]) / rest))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--trials", type=int, default=150000)
    p.add_argument("--sizes", default="1,2,3,4")
    p.add_argument("--repeats", type=int, default=1)
    a = p.parse_args()
    a.build = os.path.abspath(a.build)
    # A peer that is missing is a skip (77), never a pass; CI, which installs
    # it (scripts/setup.sh), sets VORNAX_REQUIRE_ALL=1 to make it a failure.
    missing = 1 if os.environ.get("VORNAX_REQUIRE_ALL") == "1" else 77
    if not os.path.exists("/usr/bin/lmp"):
        print("SKIP: LAMMPS (/usr/bin/lmp, Debian's lammps) is not installed")
        return missing
    if not os.path.exists(os.path.join(a.build, "vornax")):
        print("SKIP: vornax is not built in " + a.build)
        return missing
    trials = max(2, a.trials // STEP) * STEP
    print("ZIF-8 after TRANSFORM, Lennard-Jones (UFF, Lorentz-Berthelot) at 8 A plus the N-N joint as vornax-cif gives")
    print("them, small rigid moves of 0.2 A, 300 K, %d trials; starting energies in kJ/mol; times the median of %d;"
          % (trials, max(1, a.repeats)))
    print("us per trial net of a %d-trial run; ratio LAMMPS over vornax; 'all tables': vornax with every table on"
          " every atom" % STEP)
    print(" size  atoms   E0 vornax     E0 LAMMPS   rel. diff  vornax s  LAMMPS s  vornax us  LAMMPS us   ratio"
          "  accepted v/L   all tables us")
    worst = 0.0
    for n in [int(x) for x in a.sizes.split(",")]:
        r = side_by_side(a.build, n, trials, max(1, a.repeats))
        diff = abs(r["v0"] - r["l0"]) / abs(r["v0"])
        worst = max(worst, diff)
        print("%dx%dx%d %6d %13.3f %13.3f %10.1e %9.2f %9.2f %10.1f %10.1f %7.2f  %5.3f/%5.3f %12.1f"
              % (n, n, n, r["atoms"], r["v0"], r["l0"], diff, r["vs"], r["ls"], r["vt"], r["lt"], r["ratio"],
                 r["vacc"], r["lacc"], r["at"]), flush=True)
        print("         final energies: vornax %.3f, LAMMPS %.3f" % (r["v1"], r["l1"]), flush=True)
    return 0 if worst < 1e-6 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Does the crystal hold? Each framework of data/original at constant pressure,
with and without the bonded model (OPTION forcefield), the steps a new user
takes:

  vornax-cif import X.cif crystal.cif                 the crystal in P1
  vornax-cif supercell crystal.cif super.cif NA NB NC  at least 17 A wide across every pair of faces
  vornax-cif import super.cif --study run             prepared.cif (TRANSFORM), npt.inp
  vornax-cif potentials prepared.cif --cutoff 8 --joints E -o run.pot --forcefield run.ff
                                                      (rest values balanced at the crystal; the crystal's
                                                      own with --unbalanced)
  vornax T.inp                                        npt.inp at T K, 20,000 trials, 0.1 MPa,
                                                      mcvolume 0.1 0.01 0.05 iso, with and without
                                                      "forcefield run.ff"

and reports the mean volume over the second half against the crystal's, and
the mean metal-linker bond length (each metal to the linker's atom of its
joint, in the frames of the second half) against the crystal's.

  bench/forcefield_study.py BUILD OUTDIR [--jobs 6] [--trials 20000] [--temperatures 300]
                            [--frameworks ZIF-8,IRMOF-1] [--stress] [--unbalanced] [--relaxed]
                            [--seed 1] [--modelonly]

With --relaxed the model's file asks for "balance relaxed" (the rest values
balanced so that the crystal holds its volume once its clusters relax); --seed
gives the runs another seed (their files are tagged with it); --modelonly
leaves out the runs without the model.

With --stress it runs no study but prints, for each framework, the pressure
-dE/dV of the pair sums at the crystal, table by table, with and without the
model's exclusions: along a volume trial's path (every cluster's centroid
scaled by 1 +- STEP, the clusters rigid), each energy the engine's own at the
first trial. The stretches, bends and joints are at their minimum at the
crystal and add nothing to it, so a cell strains by about P/K. That holds for
the crystal's own rest values (--unbalanced); with the balanced ones the bonded
terms take up the pull, and the model's column of the "all" row is the whole
model's pressure, about 0.

BUILD holds vornax and vornax-cif. Prints a Markdown table; each run's files
stay in OUTDIR/FRAMEWORK/run.
"""
import argparse
import concurrent.futures
import math
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "original")
NAMES = {"ZIF-8.cif": "ZIF-8", "ZIF-1.cif": "ZIF-1", "IRMOF-1.cif": "IRMOF-1", "Cu-BTC.cif": "HKUST-1",
         "UiO66_Zr_opt.cif": "UiO-66", "MIL-47.cif": "MIL-47"}
WIDTH = 17.0
UNBALANCED = []  # ["--unbalanced"]: the model's file without its balance line
OPTIONS = {"relaxed": False, "seed": 1}


def run(cmd, cwd, out=None):
    with open(out or os.devnull, "w") as sink:
        done = subprocess.run(cmd, cwd=cwd, stdout=sink, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} in {cwd}: status {done.returncode}")


def readcif(path):
    """Cell (a, b, c, alpha, beta, gamma) and atoms (symbol, fractional) of a P1 file vornax reads."""
    cell, atoms = {}, []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0].startswith("_cell_length_") or w[0].startswith("_cell_angle_"):
            cell[w[0]] = float(w[1])
        elif len(w) >= 5 and not w[0].startswith("_") and re.match(r"^[a-z]+$", w[0]):
            try:
                atoms.append((w[0], [float(w[2]), float(w[3]), float(w[4])]))
            except ValueError:
                pass
    keys = ["_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha", "_cell_angle_beta",
            "_cell_angle_gamma"]
    return [cell[k] for k in keys], atoms


def cellvectors(p):
    a, b, c, al, be, ga = p[0], p[1], p[2], *(math.radians(x) for x in p[3:])
    va = [a, 0.0, 0.0]
    vb = [b * math.cos(ga), b * math.sin(ga), 0.0]
    cx = c * math.cos(be)
    cy = c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    vc = [cx, cy, math.sqrt(max(c * c - cx * cx - cy * cy, 0.0))]
    return va, vb, vc


def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


def dot(u, v):
    return sum(x * y for x, y in zip(u, v))


def widths(p):
    va, vb, vc = cellvectors(p)
    vol = abs(dot(va, cross(vb, vc)))
    return [vol / math.sqrt(dot(n, n)) for n in (cross(vb, vc), cross(vc, va), cross(va, vb))], vol


def distance(p, f, g):
    va, vb, vc = cellvectors(p)
    d = [x - y for x, y in zip(f, g)]
    d = [x - round(x) for x in d]
    v = [d[0] * va[k] + d[1] * vb[k] + d[2] * vc[k] for k in range(3)]
    return math.sqrt(dot(v, v))


def reactive_and_metals(inp):
    reactive, metals, inblock = [], [], False
    for line in open(inp):
        w = line.split()
        if not w:
            continue
        if w[0].lower() == "element":
            inblock = True
        elif w[0].lower() == "/element":
            inblock = False
        elif inblock and len(w) >= 3:
            (reactive if w[2].lower() == "reactive" else metals if w[2].lower() == "metal" else []).append(w[0].lower())
    return reactive, metals


def bondpairs(rundir, metals):
    """Each metal's bond to a joint, as the model's stretches take it: the metal and
    the joint's atom that the linker holds (at a joint of metals only, each other copy)."""
    p, atoms = readcif(os.path.join(rundir, "prepared.cif"))
    bonds = {i: [] for i in range(len(atoms))}
    for line in open(os.path.join(rundir, "prepared.bonds")):
        w = line.split()
        if len(w) >= 2 and w[0].isdigit() and w[1].isdigit():
            i, j = int(w[0]) - 1, int(w[1]) - 1
            bonds[i].append(j)
            bonds[j].append(i)
    point = list(range(len(atoms)))
    for i in range(len(atoms)):
        for j in range(i):
            if point[j] == j and atoms[i][0] == atoms[j][0] and distance(p, atoms[i][1], atoms[j][1]) < 0.01:
                point[i] = j
                break
    members = {}
    for i, q in enumerate(point):
        members.setdefault(q, []).append(i)
    pairs = []
    for group in members.values():
        if len(group) < 2:
            continue
        linker = [x for x in group if any(atoms[y][0] not in metals and point[y] != point[x] for y in bonds[x])]
        for x in group:
            for m in bonds[x]:
                if atoms[m][0] not in metals:
                    continue
                ends = [y for y in (linker or group) if y != x]
                pairs += [(m, y) for y in ends]
    return pairs


def meanbond(rundir, name, pairs, frames):
    values = []
    for f in frames:
        p, atoms = readcif(os.path.join(rundir, f))
        values += [distance(p, atoms[m][1], atoms[y][1]) for m, y in pairs]
    return statistics.fmean(values) if values else float("nan")


def prepare(build, outdir, cif):
    name = NAMES[cif]
    work = os.path.join(outdir, name)
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(build, "vornax-cif")
    run([tool, "import", os.path.join(DATA, cif), "crystal.cif"], work, os.path.join(work, "import.txt"))
    p, _ = readcif(os.path.join(work, "crystal.cif"))
    w, _ = widths(p)
    n = [max(1, math.ceil(WIDTH / x - 1e-9)) for x in w]
    source = "crystal.cif"
    if n != [1, 1, 1]:
        run([tool, "supercell", "crystal.cif", "super.cif", *map(str, n)], work)
        source = "super.cif"
    env = dict(os.environ, PATH=build + os.pathsep + os.environ.get("PATH", ""))
    if not os.path.exists(os.path.join(work, "run", "prepared.cif")):
        subprocess.run([tool, "import", source, "--study", "run"], cwd=work, env=env, check=True,
                       stdout=open(os.path.join(work, "study.txt"), "w"), stderr=subprocess.STDOUT)
    rundir = os.path.join(work, "run")
    reactive, metals = reactive_and_metals(os.path.join(rundir, "npt.inp"))
    relaxed = ["--relaxed"] if OPTIONS["relaxed"] else []
    run([tool, "potentials", "prepared.cif", "--cutoff", "8", "--joints", ",".join(reactive), "-o", "run.pot",
         "--forcefield", "run.ff", *UNBALANCED, *relaxed], rundir)
    return name, rundir, "x".join(map(str, n)), metals


def oneinput(rundir, model, temperature, trials):
    tag = f"{'ff' if model else 'lj'}{temperature}" + (f"s{OPTIONS['seed']}" if OPTIONS["seed"] != 1 else "")
    out = []
    for line in open(os.path.join(rundir, "npt.inp")):
        w = line.split()
        key = w[0].lower() if w else ""
        if key in ("mcrun", "mct", "log", "mcfreq", "checkpoint", "mcname", "logname", "mismatch", "seed"):
            continue
        if key == "/option":
            out += [f"seed {OPTIONS['seed']}", f"mcrun {trials}", f"mct {temperature}", f"log {trials // 200}", f"mcfreq {trials // 20}"]
            if model:
                out.append("forcefield run.ff")
        if key == "/output":
            out += [f"mcname {tag}-", f"logname {tag}.log"]
        out.append(line.rstrip("\n"))
    with open(os.path.join(rundir, tag + ".inp"), "w") as f:
        f.write("\n".join(out) + "\n")
    return tag


def study(build, rundir, metals, model, temperature, trials):
    tag = oneinput(rundir, model, temperature, trials)
    with open(os.path.join(rundir, tag + ".err"), "w") as err:
        status = subprocess.run([os.path.join(build, "vornax"), tag + ".inp"], cwd=rundir, stderr=err,
                                stdout=subprocess.DEVNULL).returncode
    if status != 0:
        raise RuntimeError(f"vornax {tag}.inp in {rundir}: status {status}")
    rows = [l.split() for l in open(os.path.join(rundir, tag + ".log")) if l[:1].isdigit()]
    rows = [r for r in rows if len(r) >= 13 and int(r[0]) > trials // 2]
    volumes = [float(r[6]) for r in rows]
    frames = sorted(f for f in os.listdir(rundir) if re.match(re.escape(tag) + r"-\d+\.cif$", f)
                    and int(f[len(tag) + 1:-4]) > trials // 2)
    pairs = bondpairs(rundir, metals)
    return statistics.fmean(volumes), meanbond(rundir, tag, pairs, frames)


STEP = 0.001  # small enough that TRANSFORM's copies stay within 0.01 A of their atoms
GPA = 1.66054  # GPa per kJ/mol/A^3


def scaledcif(rundir, s, out):
    """prepared.cif with every cluster's centroid scaled by s about the origin and each cluster rigid."""
    p, atoms = readcif(os.path.join(rundir, "prepared.cif"))
    va, vb, vc = cellvectors(p)
    cart = lambda f: [f[0] * va[k] + f[1] * vb[k] + f[2] * vc[k] for k in range(3)]
    moved = [[s * x for x in cart(f)] for _, f in atoms]  # an atom of no cluster is its own centre
    for line in open(os.path.join(rundir, "prepared.clusters")):
        if not line.startswith("CLUSTER"):
            continue
        group = [int(x) - 1 for x in line.split()[3:]]
        first = atoms[group[0]][1]
        points = [cart([first[k] + (d - round(d)) for k, d in enumerate(x - y for x, y in zip(atoms[i][1], first))])
                  for i in group]
        centre = [statistics.fmean(q[k] for q in points) for k in range(3)]
        for i, q in zip(group, points):
            moved[i] = [q[k] + (s - 1.0) * centre[k] for k in range(3)]

    def fractional(x):  # in the cell scaled by s: va along x, vb in the xy plane
        x = [v / s for v in x]
        f2 = x[2] / vc[2]
        f1 = (x[1] - f2 * vc[1]) / vb[1]
        return [(x[0] - f1 * vb[0] - f2 * vc[0]) / va[0], f1, f2]

    lines, k = [], 0
    for line in open(os.path.join(rundir, "prepared.cif")):
        w = line.split()
        if w and w[0] in ("_cell_length_a", "_cell_length_b", "_cell_length_c"):
            line = f"{w[0]} {float(w[1]) * s:.10f}\n"
        elif len(w) >= 5 and re.match(r"^[a-z]+$", w[0]) and re.match(r"^-?[0-9.]+$", w[2]):
            line = " ".join(w[:2] + [f"{x:.12f}" for x in fractional(moved[k])] + w[5:]) + "\n"
            k += 1
        lines.append(line)
    with open(out, "w") as f:
        f.writelines(lines)


def startenergy(build, rundir, cif, blocks, text, where):
    """The engine's energy of cif (with the run's bonds and clusters) under the tables in blocks, text
    the command file."""
    os.makedirs(where, exist_ok=True)
    for x in ("prepared.bonds", "prepared.clusters", "prepared.mismatch", "run.ff"):
        if os.path.exists(os.path.join(rundir, x)):
            subprocess.run(["cp", os.path.join(rundir, x), where], check=True)
    subprocess.run(["cp", cif, os.path.join(where, "prepared.cif")], check=True)
    with open(os.path.join(where, "sub.pot"), "w") as f:
        f.write("\n".join(blocks))
    with open(os.path.join(where, "e.inp"), "w") as f:
        f.write(text.replace("mcpot run.pot", "mcpot sub.pot"))
    done = subprocess.run([os.path.join(build, "vornax"), "e.inp"], cwd=where, capture_output=True, text=True)
    found = re.search(r"Starting energy: (\S+)", done.stderr)
    if not found:
        raise RuntimeError(f"vornax e.inp in {where}: no starting energy")
    model = re.search(r"Force field: .*", done.stderr)
    return float(found.group(1)), model.group(0) if model else ""


def stress(build, pool, name, rundir):
    """Rows of the pair sums' pressure at the crystal (GPa), table by table, without and with the model."""
    blocks = re.findall(r"^pot [^\n]*\n.*?^end\n", open(os.path.join(rundir, "run.pot")).read(), re.S | re.M)
    tables = {b.split("\n")[0][4:].strip(): [b] for b in blocks if b.split()[3] not in ("12", "22")}
    tables["all"] = blocks
    texts = {m: open(os.path.join(rundir, oneinput(rundir, m, 300, 200) + ".inp")).read().replace(
        "mcrun 200", "mcrun 1") for m in (False, True)}
    cifs = {}
    for s in (1.0 - STEP, 1.0 + STEP):
        cifs[s] = os.path.join(rundir, "stress", f"scaled{s:.4f}.cif")
        os.makedirs(os.path.dirname(cifs[s]), exist_ok=True)
        scaledcif(rundir, s, cifs[s])
    jobs = {(t, model, s): pool.submit(startenergy, build, rundir, cifs[s], blocks_, texts[model],
                                        os.path.join(rundir, "stress", f"{t.replace(' ', '-')}-{model}-{s:.4f}"))
            for t, blocks_ in tables.items() for model in (False, True) for s in cifs}
    p, _ = readcif(os.path.join(rundir, "prepared.cif"))
    dv = widths(p)[1] * ((1.0 + STEP) ** 3 - (1.0 - STEP) ** 3)
    crystal = startenergy(build, rundir, os.path.join(rundir, "prepared.cif"), blocks, texts[True],
                          os.path.join(rundir, "stress", "crystal"))[1]
    if any(jobs[("all", True, s)].result()[1] != crystal for s in cifs):
        raise RuntimeError(f"{name}: a scaled structure's model is not the crystal's (copies moved off their atoms)")
    rows = []
    for t in tables:
        pressure = [-(jobs[(t, m, 1.0 + STEP)].result()[0] - jobs[(t, m, 1.0 - STEP)].result()[0]) / dv * GPA
                    for m in (False, True)]
        rows.append(f"| {name} | {t} | {pressure[0]:+.3f} | {pressure[1]:+.3f} |")
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build")
    ap.add_argument("outdir")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--trials", type=int, default=20000)
    ap.add_argument("--temperatures", default="300")
    ap.add_argument("--frameworks", default="")
    ap.add_argument("--stress", action="store_true")
    ap.add_argument("--unbalanced", action="store_true")
    ap.add_argument("--relaxed", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--modelonly", action="store_true")
    args = ap.parse_args()
    OPTIONS["relaxed"], OPTIONS["seed"] = args.relaxed, args.seed
    if args.unbalanced:
        UNBALANCED.append("--unbalanced")
    build, outdir = os.path.abspath(args.build), os.path.abspath(args.outdir)
    chosen = [c for c in NAMES if not args.frameworks or NAMES[c] in args.frameworks.split(",")]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        prepared = list(pool.map(lambda c: prepare(build, outdir, c), chosen))
        if args.stress:
            print("| framework | table | P, pair sums only (GPa) | P, with the model (GPa) |")
            print("|---|---|---|---|")
            for name, rundir, cells, metals in prepared:
                print("\n".join(stress(build, pool, name, rundir)))
            return
        jobs = {}
        for name, rundir, cells, metals in prepared:
            for t in map(int, args.temperatures.split(",")):
                for model in ((True,) if args.modelonly else (False, True)):
                    jobs[(name, t, model)] = pool.submit(study, build, rundir, metals, model, t, args.trials)
    print("| framework | cells | T (K) | crystal V (A^3) | mean V, pair sums only | ratio | mean V, bonded model |"
          " ratio | crystal M-X (A) | M-X, pair sums only | M-X, bonded model |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for name, rundir, cells, metals in prepared:
        p, _ = readcif(os.path.join(rundir, "prepared.cif"))
        _, v0 = widths(p)
        pairs = bondpairs(rundir, metals)
        b0 = meanbond(rundir, "", pairs, ["prepared.cif"])
        for t in map(int, args.temperatures.split(",")):
            try:
                vl, bl = jobs[(name, t, False)].result() if not args.modelonly else (float("nan"), float("nan"))
                vf, bf = jobs[(name, t, True)].result()
            except Exception as e:  # one framework failing leaves the others' rows
                print(f"| {name} | {cells} | {t} | failed: {e} |")
                continue
            print(f"| {name} | {cells} | {t} | {v0:,.0f} | {vl:,.0f} | {vl / v0:.3f} | {vf:,.0f} | {vf / v0:.3f} |"
                  f" {b0:.3f} | {bl:.3f} | {bf:.3f} |")
    sys.stdout.flush()


if __name__ == "__main__":
    main()

"""Tests of scripts/vornax-sweep on this machine: sweep files refused with
their file and line before anything is planned, the plan (order, zipped lists,
globs, command file edits, the same plan twice, a changed sweep refused),
run --local with the real vornax (done markers, failures with their status,
reruns), the CSV against the tasks' own logs, and the picture.

VORNAX names the vornax program (CTest passes the build's)."""
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "vornax-sweep")
EXAMPLE = os.path.join(ROOT, "examples", "zif8-sweep")
VORNAX = os.environ.get("VORNAX", os.path.join(ROOT, "build", "vornax"))

# The example's base command file, 300 trials: a task takes a fraction of a second.
SHORT = {"mcrun 2000": "mcrun 300", "mcfreq 2000": "mcfreq 150", "log 500": "log 100"}


def sweep(*args, cwd):
    env = dict(os.environ, VORNAX=VORNAX)
    return subprocess.run([sys.executable, SCRIPT] + list(args), cwd=cwd, capture_output=True, text=True, env=env)


def write(folder, name, text):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def read(path):
    with open(path) as f:
        return f.read()


def setup_inputs(folder):
    """The example's structure, bonds and potentials, and its base command file made short."""
    for name in ("zif8-mc.cif", "zif8-mc.bonds", "zif8.pot"):
        shutil.copy(os.path.join(EXAMPLE, name), folder)
    text = read(os.path.join(EXAMPLE, "run.inp"))
    for a, b in SHORT.items():
        assert a in text
        text = text.replace(a, b)
    write(folder, "run.inp", text)


class Refusals(unittest.TestCase):
    """Each bad sweep file: status 1, the message with file and line, and no plan folder."""

    CASES = [
        # (sweep file text, expected start of the message after "ERROR: ")
        ('base = "run.inp"\n[vary]\nmct = [300]\nmctt = [1, 2]\n',
         "s.toml line 4: unknown keyword 'mctt'"),
        ('base = "run.inp"\n[vary]\nseed = []\n', "s.toml line 3: seed has an empty list"),
        ('base = "run.inp"\n[vary]\nmct = [300, -5]\n', 's.toml line 3: mct value -5 refused: '
         'a negative number does not begin with a digit'),
        ('base = "run.inp"\n[vary]\nmct = [0]\n', "s.toml line 3: mct value 0 refused: it must be above 0"),
        ('base = "run.inp"\n\n[vary]\nmcrun = [0, 10]\n', "s.toml line 4: mcrun value 0 refused: it must be at least 1"),
        ('base = "run.inp"\n[vary]\nseed = [1.5]\n', "s.toml line 3: seed value 1.5 refused: a whole number is needed"),
        ('base = "run.inp"\n[vary]\nseed = [3000000000]\n', "s.toml line 3: seed value 3000000000 refused: it must be "
         "at most 2147483647"),
        ('base = "run.inp"\n[vary]\nmct = ["300"]\n', 's.toml line 3: mct value "300" refused: a number is needed'),
        ('base = "run.inp"\n[vary]\ncollective = [0.5, 1.5]\n', "s.toml line 3: collective value 1.5 refused"),
        ('base = "run.inp"\n[vary]\nmcprob = [1]\n', "s.toml line 3: mcprob value [1] refused: two weights are needed"),
        ('base = "run.inp"\n[vary]\nrdf = ["yes"]\n', 's.toml line 3: rdf value "yes" refused: true'),
        ('base = "run.inp"\n[vary]\nstructure = ["missing.cif"]\n',
         's.toml line 3: structure value "missing.cif" names no file'),
        ('base = "run.inp"\n[vary]\nstructure = { glob = "cifs/*.cif" }\n',
         's.toml line 3: structure glob "cifs/*.cif" matches no file'),
        ('base = "run.inp"\n[vary]\nmct = { glob = "*.cif" }\n', "s.toml line 3: mct takes no glob"),
        ('base = "run.inp"\n[vary]\nseed = [1, 2, 1]\n', "s.toml line 3: seed has a value twice"),
        ('base = "run.inp"\n[zip]\nseed = [1, 2, 3]\nmct = [100, 200]\n',
         "s.toml line 3: the [zip] lists have different lengths (seed 3, mct 2)"),
        ('base = "run.inp"\n[zip]\nseed = [1, 1]\nmct = [100, 100]\n', "s.toml line 3: two rows of the [zip] lists"),
        ('base = "run.inp"\n[vary]\nseed = [1]\n[zip]\nSEED = [2]\n', "s.toml line 5: seed is varied twice"),
        ('base = "run.inp"\nseeds = 3\n', "s.toml line 2: unknown entry 'seeds'"),
        ('base = "other.inp"\n[vary]\nseed = [1]\n', "s.toml line 1: base command file other.inp does not exist"),
        ('base = "run.inp"\n', "s.toml: nothing to vary"),
        ('base = "run.inp"\n[vary]\nseed = [1, 2\n', "s.toml is not TOML: "),
        # Values are compared as numbers, file names as the files they name.
        ('base = "run.inp"\n[vary]\nmct = [1, 1.0]\n', "s.toml line 3: mct has a value twice (1 and 1.0 are the "
         "same), so two tasks would be the same run"),
        ('base = "run.inp"\n[vary]\nmcpot = ["zif8.pot", "./zif8.pot"]\n', 's.toml line 3: mcpot has a value twice '
         '("zif8.pot" and "./zif8.pot" are the same)'),
        ('base = "run.inp"\n[zip]\nseed = [1, 1]\nmct = [100, 100.0]\n', "s.toml line 3: two rows of the [zip] lists"),
        # The sweep's folder lies below the sweep file's unless given as an absolute path.
        ('base = "run.inp"\nfolder = "../x"\n[vary]\nseed = [1]\n', "s.toml line 2: folder ../x is "),
        ('base = "run.inp"\nfolder = "/"\n[vary]\nseed = [1]\n', "s.toml line 2: folder / (/) would hold the sweep "
         "file's own folder"),
        ('base = "run.inp"\n[vary]\nseed = %s\nmcrun = %s\n' % (list(range(1, 10001)), list(range(1, 10001))),
         "s.toml: the sweep makes 100000000 tasks, more than 10000 (each task is a folder of its own); --max-tasks N "
         "allows up to N"),
    ]

    def test_refused_before_anything_is_planned(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            for text, message in self.CASES:
                with self.subTest(text=text):
                    write(d, "s.toml", text)
                    r = sweep("plan", "s.toml", cwd=d)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertTrue(r.stderr.startswith("ERROR: " + message), r.stderr)
                    self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                    self.assertFalse(os.path.exists(os.path.join(d, "s")))


class Planning(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        setup_inputs(self.d)

    def tearDown(self):
        self.tmp.cleanup()

    def manifests(self, folder):
        plan = json.loads(read(os.path.join(self.d, folder, "plan.json")))
        return [t["values"] for t in plan["tasks"]]

    def test_product_zip_and_glob_in_order(self):
        os.makedirs(os.path.join(self.d, "cifs"))
        for name in ("b.cif", "a.cif", "c.txt"):
            shutil.copy(os.path.join(self.d, "zif8-mc.cif"), os.path.join(self.d, "cifs", name))
        write(self.d, "s.toml", 'base = "run.inp"\nfolder = "out"\n[vary]\nmct = [100, 200]\n'
              'structure = { glob = "cifs/*.cif" }\n[zip]\nseed = [7, 8]\nmcsmall = [0.1, 0.25]\n')
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Planned 8 tasks in out (mct, structure, seed, mcsmall).", r.stderr)
        expected = []
        for t in (100, 200):
            for cif in ("cifs/a.cif", "cifs/b.cif"):
                for seed, small in ((7, 0.1), (8, 0.25)):
                    expected.append({"mct": t, "structure": cif, "seed": seed, "mcsmall": small})
        self.assertEqual(self.manifests("out"), expected)
        task = json.loads(read(os.path.join(self.d, "out", "task-0006", "task.json")))
        self.assertEqual(task["task"], 6)
        self.assertEqual(task["values"], expected[5])
        self.assertEqual(task["mcname"], "zif8")
        self.assertEqual(task["checkpoint"], "zif8.checkpoint")

    def test_a_lost_plan_does_not_keep_another_sweeps_results(self):
        # Without plan.json the task folders' own task.json tell what they
        # were planned from: a folder of another sweep is refused, and goes
        # under --force, where one of this sweep keeps its results.
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2]\n')
        self.assertEqual(sweep("plan", "s.toml", cwd=self.d).returncode, 0)
        write(self.d, "s/task-0001/done", "status 0\n")
        write(self.d, "s/task-0002/done", "status 0\n")
        os.remove(os.path.join(self.d, "s", "plan.json"))
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 3]\n')
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, "ERROR: s holds task folders planned from a different sweep (or base command "
                                   "file), task-0002 first among them, and no plan.json; plan again with --force "
                                   "to replace them (they lose their results)\n")
        self.assertFalse(os.path.exists(os.path.join(self.d, "s", "plan.json")))
        r = sweep("plan", "s.toml", "--force", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.d, "s/task-0001/done")))
        self.assertFalse(os.path.exists(os.path.join(self.d, "s/task-0002/done")))
        self.assertIn("seed 3", read(os.path.join(self.d, "s", "task-0002", "vnx.inp")))

    def test_command_file_edits(self):
        # The varied keyword replaces the base's line in place; a keyword the
        # base lacks joins the end of its block; a flag set false removes its
        # line; input files are named from the task's folder.
        base = read(os.path.join(self.d, "run.inp")).replace("mcfreq 150\n", "mcfreq 150\nrdf\n")
        write(self.d, "run.inp", base)
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nmct = [350.5]\njiggle = [0.02]\nrdf = [false]\n'
              'mcprob = [[1, 4]]\nmcpot = ["zif8.pot"]\n')
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = read(os.path.join(self.d, "s", "task-0001", "vnx.inp"))
        self.assertTrue(text.startswith("# vornax-sweep task 1 of 1: mct 350.5, jiggle 0.02, rdf false, "
                                        "mcprob 1 4, mcpot zif8.pot\n# from ../../run.inp\n"), text)
        option = text[text.index("\noption\n") + 1:text.index("/option\n")]
        self.assertEqual(option, "option\nseed 1\nmcrun 300\nmct 350.5\nmcsmall 0.1\nmcprob 1 4\nmcfreq 150\n"
                                 "log 100\njiggle 0.02\n")
        inputs = text[text.index("\ninput\n") + 1:text.index("/input\n")]
        self.assertEqual(inputs, "input\nstructure ../../zif8-mc.cif\nbonding ../../zif8-mc.bonds\n"
                                 "mcpot ../../zif8.pot\n")

    def test_planning_twice_and_a_changed_sweep(self):
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 3]\n')
        self.assertEqual(sweep("plan", "s.toml", cwd=self.d).returncode, 0)
        first = {}
        for root, _, files in os.walk(os.path.join(self.d, "s")):
            for f in files:
                first[os.path.join(root, f)] = read(os.path.join(root, f))
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Plan of 3 tasks in s is up to date.", r.stderr)
        again = {os.path.join(root, f): read(os.path.join(root, f))
                 for root, _, files in os.walk(os.path.join(self.d, "s")) for f in files}
        self.assertEqual(first, again)
        # A marker in task 1, whose command file stays, and in task 3, whose changes.
        write(self.d, "s/task-0001/done", "status 0\n")
        write(self.d, "s/task-0003/done", "status 0\n")
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 4]\n')
        for command in (["plan", "s.toml"], ["run", "s.toml", "--local"], ["status", "s.toml"], ["collect", "s.toml"]):
            r = sweep(*command, cwd=self.d)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("ERROR: the plan in s was made from a different sweep", r.stderr)
        self.assertEqual(self.manifests("s"), [{"seed": 1}, {"seed": 2}, {"seed": 3}])
        r = sweep("plan", "s.toml", "--force", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.manifests("s"), [{"seed": 1}, {"seed": 2}, {"seed": 4}])
        self.assertTrue(os.path.exists(os.path.join(self.d, "s/task-0001/done")))
        self.assertFalse(os.path.exists(os.path.join(self.d, "s/task-0003/done")))
        # A changed base command file changes the plan as well.
        write(self.d, "run.inp", read(os.path.join(self.d, "run.inp")).replace("mct 298", "mct 299"))
        self.assertEqual(sweep("plan", "s.toml", cwd=self.d).returncode, 1)

    def test_no_seed_is_warned(self):
        write(self.d, "run.inp", read(os.path.join(self.d, "run.inp")).replace("seed 1\n", ""))
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nmct = [100, 200]\n')
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("WARNING: neither the sweep nor run.inp gives a seed", r.stderr)


def log_rows(path):
    rows = []
    for line in read(path).splitlines():
        w = line.split()
        if len(w) >= 6 and w[0].isdigit():
            rows.append(w)
    return rows


class LocalRuns(unittest.TestCase):
    """A six-task sweep run here: four good tasks at two temperatures, and two
    whose structure vornax refuses."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.d = cls.tmp.name
        setup_inputs(cls.d)
        os.makedirs(os.path.join(cls.d, "cifs"))
        shutil.copy(os.path.join(cls.d, "zif8-mc.cif"), os.path.join(cls.d, "cifs", "a.cif"))
        write(cls.d, "cifs/b.cif", "data_broken\n_cell_length_a 10\n")
        write(cls.d, "s.toml", 'base = "run.inp"\n[vary]\nstructure = { glob = "cifs/*.cif" }\nmct = [150, 450]\n'
              'seed = [11, 12]\n')
        cls.first = sweep("run", "s.toml", "--local", "-j", "4", cwd=cls.d)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_run_marks_and_reports(self):
        r = self.first
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("Running 8 of 8 tasks, 4 at a time", r.stderr)
        self.assertIn("Tasks: 4 done, 4 failed, 0 running, 0 waiting; all ended after", r.stderr)
        self.assertIn("4 of 8 tasks failed", r.stderr)
        for n in range(1, 9):
            marker = read(os.path.join(self.d, "s", "task-%04d" % n, "done"))
            self.assertEqual(marker, "status 0\n" if n <= 4 else "status 1\n")
        err = read(os.path.join(self.d, "s", "task-0005", "vornax.err"))
        self.assertIn("Goodbye" if "Goodbye" in err else "b.cif", err)
        s = sweep("status", "s.toml", cwd=self.d)
        self.assertEqual(s.returncode, 0, s.stderr)
        lines = s.stdout.splitlines()
        self.assertEqual(lines[0], "task-0001  done      structure cifs/a.cif, mct 150, seed 11")
        self.assertEqual(lines[4], "task-0005  failed    structure cifs/b.cif, mct 150, seed 11  (exit status 1)")
        self.assertEqual(lines[-1], "8 tasks: 4 done, 4 failed, 0 running, 0 requeued, 0 pending")
        # A second run skips what is done and leaves the failed alone unless asked.
        again = sweep("run", "s.toml", "--local", cwd=self.d)
        self.assertEqual(again.returncode, 1)
        self.assertIn("Nothing to run: 4 of 8 tasks are done, 4 failed (--retry-failed runs them again).", again.stderr)
        retry = sweep("run", "s.toml", "--local", "--retry-failed", "-j", "2", cwd=self.d)
        self.assertEqual(retry.returncode, 1)
        self.assertIn("Running 4 of 8 tasks, 2 at a time", retry.stderr)
        self.assertIn("Tasks: 0 done, 4 failed, 0 running, 0 waiting", retry.stderr)

    def test_task_equals_a_run_by_hand(self):
        # Task 3 (a.cif, 450 K, seed 11) run by hand from the base with the two values edited in.
        with tempfile.TemporaryDirectory() as hand:
            setup_inputs(hand)
            text = read(os.path.join(hand, "run.inp")).replace("mct 298", "mct 450").replace("seed 1\n", "seed 11\n")
            write(hand, "hand.inp", text)
            r = subprocess.run([VORNAX, "hand.inp"], cwd=hand, capture_output=True, text=True)
            self.assertEqual(r.returncode, 0)
            task = os.path.join(self.d, "s", "task-0003")
            self.assertEqual(json.loads(read(os.path.join(task, "task.json")))["values"],
                             {"structure": "cifs/a.cif", "mct": 450, "seed": 11})
            for name in ("zif800000150.cif", "zif800000300.cif"):
                self.assertEqual(read(os.path.join(task, name)), read(os.path.join(hand, name)), name)
            self.assertEqual(log_rows(os.path.join(task, "zif8.log")), log_rows(os.path.join(hand, "zif8.log")))

    def test_collect_csv(self):
        r = sweep("collect", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Wrote s/results.csv: 8 tasks", r.stderr)
        with open(os.path.join(self.d, "s", "results.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(list(rows[0].keys())[:4], ["task", "structure", "mct", "seed"])
        self.assertEqual(len(rows), 8)
        for row in rows[:4]:
            task = os.path.join(self.d, "s", "task-%04d" % int(row["task"]))
            log = log_rows(os.path.join(task, "zif8.log"))
            self.assertEqual(row["status"], "done")
            self.assertEqual(row["exit_status"], "0")
            self.assertEqual(int(row["trials"]), 300)
            # From the frames table, to 17 digits, where vornax writes one; the log has 6.
            self.assertAlmostEqual(float(row["final_energy"]) / float(log[-1][1]), 1.0, places=5)
            frames = os.path.join(task, "zif8.frames")
            if os.path.exists(frames):
                self.assertEqual(row["final_energy"], read(frames).splitlines()[-1].split()[1])
            self.assertEqual(int(row["accepted"]), int(log[-1][2]))
            self.assertEqual(int(row["clash_rejected"]), int(log[-1][3]))
            self.assertEqual(int(row["rejected"]), int(log[-1][5]))
            self.assertEqual(int(row["accepted"]) + int(row["rejected"]), 300)
            self.assertEqual(int(row["metropolis_rejected"]),
                             int(row["rejected"]) - int(row["clash_rejected"]) - int(row["link_rejected"]))
            self.assertEqual(int(row["big_moves"]) + int(row["small_moves"]), 300)
            self.assertEqual((row["collective_made"], row["collective_accepted"]), ("0", "0"))
            self.assertAlmostEqual(float(row["acceptance"]), int(row["accepted"]) / 300, places=5)
            self.assertGreater(float(row["trials_per_second"]), 0)
            self.assertGreater(float(row["wall_seconds"]), 0)
        # Hotter runs accept more.
        self.assertGreater(float(rows[2]["acceptance"]), float(rows[0]["acceptance"]))
        for row in rows[4:]:
            self.assertEqual((row["status"], row["exit_status"], row["trials"], row["final_energy"]),
                             ("failed", "1", "nan", "nan"))
        # Opened without cleaning: numeric columns are numbers, missing values NaN.
        import numpy
        table = numpy.genfromtxt(os.path.join(self.d, "s", "results.csv"), delimiter=",", names=True, dtype=None,
                                 encoding="utf-8")
        self.assertEqual(table["trials"].dtype.kind, "f")
        self.assertEqual(list(table["mct"]), [150, 150, 450, 450] * 2)
        self.assertTrue(numpy.isnan(table["final_energy"][5]))
        self.assertTrue(numpy.isnan(table["trials"][5]))
        self.assertEqual(table["exit_status"].dtype.kind, "i")
        self.assertAlmostEqual(float(table["final_energy"][0]), float(rows[0]["final_energy"]))
        try:
            import pandas
        except ImportError:
            pandas = None
        if pandas is not None:
            frame = pandas.read_csv(os.path.join(self.d, "s", "results.csv"))
            self.assertEqual(frame["final_energy"].dtype.kind, "f")
            self.assertEqual(int(frame["trials"].sum()), 1200)

    def test_plot(self):
        out = os.path.join(self.d, "p.png")
        r = sweep("collect", "s.toml", "--plot", "final_energy,acceptance", "--x", "mct", "--plot-output", out,
                  cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Wrote " + os.path.relpath(out, self.d), r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        import matplotlib.image
        pixels = matplotlib.image.imread(out)
        self.assertGreater(len({tuple(p) for row in pixels[::7] for p in row[::7]}), 20)
        bad = sweep("collect", "s.toml", "--plot", "energy", cwd=self.d)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("ERROR: --plot energy: no such column", bad.stderr)
        bad = sweep("collect", "s.toml", "--plot", "acceptance", "--x", "grid", cwd=self.d)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("ERROR: --x grid is not varied by this sweep (structure, mct, seed)", bad.stderr)


class CollectiveCounts(unittest.TestCase):
    def test_collective_and_link_counts(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "s.toml", 'base = "run.inp"\n[vary]\ncollective = [[0.5, 0.3], 1]\n')
            r = sweep("run", "s.toml", "--local", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            text = read(os.path.join(d, "s", "task-0001", "vnx.inp"))
            self.assertIn("\ncollective 0.5 0.3\n", text)
            self.assertIn("\ncollective 1\n", read(os.path.join(d, "s", "task-0002", "vnx.inp")))
            self.assertEqual(sweep("collect", "s.toml", cwd=d).returncode, 0)
            with open(os.path.join(d, "s", "results.csv")) as f:
                rows = list(csv.DictReader(f))
            self.assertEqual([row["collective"] for row in rows], ["0.5 0.3", "1"])
            for n, row in enumerate(rows, 1):
                err = read(os.path.join(d, "s", "task-%04d" % n, "vornax.err"))
                block = err[err.rindex("MCRUN stats for you:"):]
                made = accepted = 0
                for line in block.splitlines():
                    w = line.split()
                    if len(w) == 6 and w[0] == "Size":
                        made += int(w[3])
                        accepted += int(w[5])
                self.assertGreater(made, 0)
                self.assertEqual((int(row["collective_made"]), int(row["collective_accepted"])), (made, accepted))
                link = [line for line in block.splitlines() if line.startswith("Link-rejected: ")][0]
                self.assertEqual(row["link_rejected"], link.split()[1])
            self.assertGreater(sum(int(row["link_rejected"]) for row in rows), 0)


class LocalStatus(unittest.TestCase):
    def test_running_and_stopped_tasks(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "run.inp", read(os.path.join(d, "run.inp")).replace("mcrun 300", "mcrun 400000")
                  .replace("mcfreq 150", "mcfreq 400000").replace("log 100", "log 100000"))
            write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2]\n')
            env = dict(os.environ, VORNAX=VORNAX)
            runner = subprocess.Popen([sys.executable, SCRIPT, "run", "s.toml", "--local", "-j", "1"], cwd=d,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            seen = None
            for _ in range(200):
                status = sweep("status", "s.toml", cwd=d).stdout.splitlines()
                if status and status[0].startswith("task-0001  running"):
                    seen = status
                    break
                time.sleep(0.05)
            # Stopped, the runner stops its task; without a checkpoint the
            # task ends failed with vornax's status for SIGTERM.
            runner.send_signal(signal.SIGINT)
            _, err = runner.communicate(timeout=120)
            self.assertIsNotNone(seen, "status never showed task 1 running")
            self.assertEqual(seen[0], "task-0001  running   seed 1  (on this machine)")
            self.assertEqual(seen[1], "task-0002  pending   seed 2")
            self.assertEqual(runner.returncode, 130, err)
            self.assertIn("Stopping: the running tasks end their current trial; run again to go on.", err)
            after = sweep("status", "s.toml", cwd=d).stdout.splitlines()
            self.assertTrue(after[0].startswith("task-0001  failed    seed 1  (exit status "), after)
            self.assertEqual(after[1], "task-0002  pending   seed 2")


class LocalResume(unittest.TestCase):
    def test_stopped_task_resumes_to_the_same_files(self):
        if "--resume" not in subprocess.run([VORNAX, "--help"], capture_output=True, text=True).stdout:
            self.skipTest("this vornax has no --resume")
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "run.inp", read(os.path.join(d, "run.inp")).replace("mcrun 300", "mcrun 60000")
                  .replace("mcfreq 150", "mcfreq 20000").replace("log 100", "log 1000\ncheckpoint 5000"))
            write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [5]\n')
            env = dict(os.environ, VORNAX=VORNAX)
            runner = subprocess.Popen([sys.executable, SCRIPT, "run", "s.toml", "--local"], cwd=d,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            task = os.path.join(d, "s", "task-0001")
            for _ in range(400):
                if os.path.exists(os.path.join(task, "zif8.checkpoint")):
                    break
                time.sleep(0.02)
            runner.send_signal(signal.SIGINT)
            _, err = runner.communicate(timeout=120)
            self.assertEqual(runner.returncode, 130, err)
            self.assertFalse(os.path.exists(os.path.join(task, "done")))
            status = sweep("status", "s.toml", cwd=d).stdout.splitlines()
            self.assertEqual(status[0], "task-0001  pending   seed 5  (stopped, resumes from its checkpoint)")
            again = sweep("run", "s.toml", "--local", cwd=d)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertIn("Resuming the run of checkpoint zif8.checkpoint", read(os.path.join(task, "vornax.err")))
            self.assertEqual([line.split()[2] for line in read(os.path.join(task, "attempts")).splitlines()],
                             ["143", "0"])
            # The same task run through without a stop, in a folder as deep
            # as the task's, so that its input names hold.
            plain = os.path.join(d, "x", "plain")
            os.makedirs(plain)
            shutil.copy(os.path.join(task, "vnx.inp"), plain)
            r = subprocess.run([VORNAX, "--quiet", "vnx.inp"], cwd=plain, capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            for name in ("zif800020000.cif", "zif800040000.cif", "zif800060000.cif"):
                self.assertEqual(read(os.path.join(task, name)), read(os.path.join(plain, name)), name)
            self.assertEqual(log_rows(os.path.join(task, "zif8.log")), log_rows(os.path.join(plain, "zif8.log")))


class Bounds(unittest.TestCase):
    """What is too big, or not what it should be, is refused with a message that names it."""

    def test_bounds(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "big.toml", "# a comment line\n" * 70000)
            write(d, "blocked.toml", 'base = "run.inp"\n[vary]\nseed = [1]\n')
            write(d, "blocked", "a file where the sweep's folder would go\n")
            write(d, "twelve.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 3, 4, 5, 6]\nmct = [100, 200]\n')
            cases = [
                (["plan", "/dev/zero"], "ERROR: /dev/zero is not a file: a sweep file is a text file\n"),
                (["plan", "big.toml"], "ERROR: big.toml is larger than 1048576 bytes, too big for a sweep file: "
                                       "is it the right file?\n"),
                (["plan", "blocked.toml"], "ERROR: blocked.toml: folder blocked: %s exists and is not a folder; "
                                           "remove it or give another folder\n" % os.path.join(d, "blocked")),
                (["plan", "twelve.toml", "--max-tasks", "10"],
                 "ERROR: twelve.toml: the sweep makes 12 tasks, more than 10 (each task is a folder of its own); "
                 "--max-tasks N allows up to N\n"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    r = sweep(*args, cwd=d)
                    self.assertEqual((r.returncode, r.stderr), (1, message))
            self.assertEqual(read(os.path.join(d, "blocked")), "a file where the sweep's folder would go\n")
            r = sweep("plan", "twelve.toml", "--max-tasks", "12", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("Planned 12 tasks in twelve", r.stderr)


class CrLf(unittest.TestCase):
    def test_crlf_base_plans_and_runs_as_lf(self):
        # A base command file with CR LF line ends gives the same tasks, and
        # the same runs, as the file with LF.
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            text = read(os.path.join(d, "run.inp"))
            with open(os.path.join(d, "crlf.inp"), "w", newline="") as f:
                f.write(text.replace("\n", "\r\n"))
            write(d, "lf.toml", 'base = "run.inp"\n[vary]\nmct = [200, 400]\n')
            write(d, "crlf.toml", 'base = "crlf.inp"\n[vary]\nmct = [200, 400]\n')
            for name in ("lf", "crlf"):
                r = sweep("run", name + ".toml", "--local", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn("WARNING", r.stderr)
            for n in (1, 2):
                a = os.path.join(d, "lf", "task-%04d" % n)
                b = os.path.join(d, "crlf", "task-%04d" % n)
                self.assertEqual(read(os.path.join(b, "vnx.inp")),
                                 read(os.path.join(a, "vnx.inp")).replace("# from ../../run.inp",
                                                                          "# from ../../crlf.inp"))
                self.assertNotIn("\r", read(os.path.join(b, "vnx.inp")))
                self.assertEqual(log_rows(os.path.join(b, "zif8.log")), log_rows(os.path.join(a, "zif8.log")))
                self.assertEqual(read(os.path.join(b, "zif800000300.cif")), read(os.path.join(a, "zif800000300.cif")))


class ForceStaysInside(unittest.TestCase):
    """plan --force with a plan.json that names folders outside the sweep: refused, nothing removed."""

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            victim = os.path.join(d, "victim")
            write(victim, "keep.txt", "precious\n")
            os.makedirs(os.path.join(d, "x"))
            write(d, "x/keep.txt", "precious\n")
            cases = [
                ("../x", 'names the task folder "../x", which is no task folder of this sweep'),
                ("", 'names the task folder "", which is no task folder of this sweep'),
                ("/", 'names the task folder "/", which is no task folder of this sweep'),
                (victim, 'names the task folder "%s", which is no task folder of this sweep' % victim),
                ("task-0009", "%s is a link (to %s)" % (os.path.join(d, "s", "task-0009"), victim)),
            ]
            for folder, message in cases:
                with self.subTest(folder=folder):
                    shutil.rmtree(os.path.join(d, "s"), ignore_errors=True)
                    write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2]\n')
                    self.assertEqual(sweep("plan", "s.toml", cwd=d).returncode, 0)
                    if folder == "task-0009":
                        os.symlink(victim, os.path.join(d, "s", "task-0009"))
                    planfile = os.path.join(d, "s", "plan.json")
                    plan = json.loads(read(planfile))
                    plan["tasks"].append({"task": 9, "folder": folder, "command_sha256": "0"})
                    write(d, "s/plan.json", json.dumps(plan, indent=1) + "\n")
                    before = read(planfile)
                    # Task 2's command file changes, so --force would remove its folder.
                    write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 3]\n')
                    r = sweep("plan", "s.toml", "--force", cwd=d)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertTrue(r.stderr.startswith("ERROR: %s %s" % (planfile, message))
                                    or r.stderr.startswith("ERROR: " + message), r.stderr)
                    self.assertIn("nothing was changed" if folder != "task-0009" else "remove the link", r.stderr)
                    self.assertEqual(read(planfile), before)
                    self.assertTrue(os.path.isfile(os.path.join(d, "s", "task-0002", "vnx.inp")))
                    self.assertIn("seed 2\n", read(os.path.join(d, "s", "task-0002", "vnx.inp")))
                    self.assertEqual(read(os.path.join(victim, "keep.txt")), "precious\n")
                    self.assertEqual(read(os.path.join(d, "x", "keep.txt")), "precious\n")
                    self.assertTrue(os.path.isfile(os.path.join(d, "run.inp")))


class NegativeZero(unittest.TestCase):
    def test_minus_zero_is_written_as_a_number_the_reader_takes(self):
        # TOML reads -0.0 as a float 0 or above; its word must begin with a digit.
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "z.toml", 'base = "run.inp"\n[vary]\nmcsmall = [-0.0, 0.5]\ncollective = [[-0.0, 1]]\n')
            r = sweep("plan", "z.toml", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            text = read(os.path.join(d, "z", "task-0001", "vnx.inp"))
            self.assertIn("\nmcsmall 0.0\n", text)
            self.assertIn("\ncollective 0.0 1\n", text)
            self.assertTrue(text.startswith("# vornax-sweep task 1 of 2: mcsmall 0.0, collective 0.0 1\n"), text)


# Files a task writes about its attempts rather than results.
NOT_RESULTS = ("vornax.err", "vornax.out", "attempts", "done", "requeued", "running", "lock")
CLOCK_LINES = ("End MCRUN time:", "Elapsed run time")


def result_files(task_dir):
    """Name -> content of a task's result files, the log's clock lines left out."""
    out = {}
    for name in sorted(os.listdir(task_dir)):
        path = os.path.join(task_dir, name)
        if name in NOT_RESULTS or name.endswith(".checkpoint") or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".log"):
            data = b"".join(line for line in data.splitlines(keepends=True)
                            if not line.decode(errors="replace").startswith(CLOCK_LINES))
        out[name] = data
    return out


# A vornax that notes every start, and "OVERLAP" when another vornax still
# runs in the same task folder (it holds a lock of its own beside the folder
# for its whole life).
WRAPPER = """#!/bin/sh
[ "$1" = --help ] && exec "$VORNAX_REAL" "$@"
exec 8>>"$PWD.wrapper-lock"
flock -n 8 || echo "OVERLAP $(basename "$PWD")" >>"$CALLS"
echo "$(basename "$PWD") $*" >>"$CALLS"
exec "$VORNAX_REAL" "$@"
"""


class OneRunnerPerTask(unittest.TestCase):
    """Runners at once on one plan, or one killed and started again: every
    task runs once, in one vornax at a time, and ends as with one runner."""

    def setUp(self):
        if "--resume" not in subprocess.run([VORNAX, "--help"], capture_output=True, text=True).stdout:
            self.skipTest("this vornax has no --resume")
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def prepare(self, where, trials, seeds):
        d = os.path.join(self.d, where)
        os.makedirs(d)
        setup_inputs(d)
        write(d, "run.inp", read(os.path.join(d, "run.inp")).replace("mcrun 300", "mcrun %d" % trials)
              .replace("mcfreq 150", "mcfreq %d" % (trials // 4)).replace("log 100", "log 1000\ncheckpoint %d"
                                                                          % (trials // 8)))
        write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = %s\n' % json.dumps(seeds))
        write(self.d, "wrapper.sh", WRAPPER)
        os.chmod(os.path.join(self.d, "wrapper.sh"), 0o755)
        return d

    def start(self, d, *args):
        env = dict(os.environ, VORNAX=os.path.join(self.d, "wrapper.sh"), VORNAX_REAL=VORNAX,
                   CALLS=os.path.join(d, "calls"))
        return subprocess.Popen([sys.executable, SCRIPT, "run", "s.toml", "--local"] + list(args), cwd=d,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

    def calls(self, d):
        out = {}
        for line in read(os.path.join(d, "calls")).splitlines():
            self.assertFalse(line.startswith("OVERLAP"), "two vornax at once in one task: " + line)
            task, args = line.split(" ", 1)
            out.setdefault(task, []).append(args)
        return out

    def same_as_one_runner(self, d, seeds, trials):
        ref = self.prepare("ref-%s" % os.path.basename(d), trials, seeds)
        r = sweep("run", "s.toml", "--local", cwd=ref)
        self.assertEqual(r.returncode, 0, r.stderr)
        for n in range(1, len(seeds) + 1):
            task = "task-%04d" % n
            self.assertEqual(read(os.path.join(d, "s", task, "done")), "status 0\n")
            a, b = result_files(os.path.join(d, "s", task)), result_files(os.path.join(ref, "s", task))
            self.assertEqual(sorted(a), sorted(b), task)
            self.assertEqual(len([x for x in a if x.endswith(".cif")]), 4, task)
            for name in a:
                self.assertEqual(a[name], b[name], "%s %s" % (task, name))

    def test_two_runners_at_once(self):
        seeds = [1, 2, 3, 4, 5, 6]
        d = self.prepare("two", 4000, seeds)
        runners = [self.start(d, "-j", "2"), self.start(d, "-j", "2")]
        outs = [p.communicate(timeout=240) for p in runners]
        for p, (_, err) in zip(runners, outs):
            self.assertEqual(p.returncode, 0, err)
        # Every task started once, from its command file, by one runner.
        calls = self.calls(d)
        self.assertEqual(calls, {"task-%04d" % n: ["--quiet vnx.inp"] for n in range(1, 7)})
        done = [int(err.strip().splitlines()[-1 if "left to" not in err else -2].split()[1]) for _, err in outs]
        self.assertEqual(sum(done), 6, outs)
        for _, err in outs:
            for line in err.splitlines():
                if "skipped" in line:
                    # The holder writes who it is just after it takes the lock, so
                    # a runner that comes in between names no process.
                    self.assertRegex(line, r"^task-000[1-6]: skipped, another runner (runs it \((process \d+|"
                                           r"another process) holds .*/lock\)|ran it meanwhile)$")
        self.same_as_one_runner(d, seeds, 4000)

    def test_killed_runner_started_again(self):
        seeds = [1, 2, 3]
        d = self.prepare("killed", 40000, seeds)
        first = self.start(d, "-j", "3")
        checkpoints = [os.path.join(d, "s", "task-%04d" % n, "zif8.checkpoint") for n in (1, 2, 3)]
        for _ in range(1000):
            if all(os.path.exists(c) for c in checkpoints):
                break
            time.sleep(0.01)
        first.kill()
        first.communicate(timeout=60)
        self.assertTrue(all(os.path.exists(c) for c in checkpoints), "no checkpoints before the kill")
        second = self.start(d, "-j", "3")
        _, err = second.communicate(timeout=240)
        self.assertEqual(second.returncode, 0, err)
        # Each task: its start, then one resume from the checkpoint its
        # vornax wrote when the killed runner's guard stopped it.
        calls = self.calls(d)
        for n in (1, 2, 3):
            task = "task-%04d" % n
            self.assertIn(calls[task], (["--quiet vnx.inp", "--quiet --resume zif8.checkpoint"],
                                        ["--quiet vnx.inp"]), calls)
            self.assertTrue("Run stopped at trial" in read(os.path.join(d, "s", task, "vornax.err")),
                            "%s was not stopped by the killed runner's guard" % task)
        self.same_as_one_runner(d, seeds, 40000)

    def test_a_locked_task_is_skipped(self):
        import fcntl
        d = self.prepare("locked", 4000, [1, 2, 3])
        self.assertEqual(sweep("plan", "s.toml", cwd=d).returncode, 0)
        lock = os.path.join(d, "s", "task-0002", "lock")
        with open(lock, "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            r = self.start(d)
            _, err = r.communicate(timeout=120)
            self.assertEqual(r.returncode, 0, err)
            self.assertIn("task-0002: skipped, another runner runs it (another process holds %s)\n" % lock, err)
            self.assertIn("1 of 3 tasks were left to the runner that ran them (vornax-sweep status follows them).",
                          err)
            status = sweep("status", "s.toml", cwd=d).stdout.splitlines()
            self.assertEqual(status[1], "task-0002  pending   seed 2")
            self.assertEqual(status[-1], "3 tasks: 2 done, 0 failed, 0 running, 0 requeued, 1 pending")
        again = self.start(d)
        _, err = again.communicate(timeout=120)
        self.assertEqual(again.returncode, 0, err)
        self.assertIn("Running 1 of 3 tasks", err)
        self.assertEqual(self.calls(d)["task-0002"], ["--quiet vnx.inp"])


class StopStates(unittest.TestCase):
    def test_cancelled_and_timed_out(self):
        # The markers a Slurm task's script (or vornax-sweep cancel) leaves,
        # as status shows them.
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 3]\n')
            self.assertEqual(sweep("plan", "s.toml", cwd=d).returncode, 0)
            write(d, "s/task-0001/stopped", "cancelled 1700000000 17 143\n")
            write(d, "s/task-0001/zif8.checkpoint", "a checkpoint\n")
            write(d, "s/task-0002/stopped", "timeout 1700000000 18 143\n")
            lines = sweep("status", "s.toml", cwd=d).stdout.splitlines()
            self.assertEqual(lines, [
                "task-0001  cancelled  seed 1  (run resumes it from its checkpoint)",
                "task-0002  timed-out  seed 2  (Slurm's time limit ended it; run starts it again from the beginning "
                "(a longer --time, or a checkpoint and a --signal-lead long enough for the last trial, lets it "
                "requeue itself))",
                "task-0003  pending   seed 3",
                "3 tasks: 0 done, 0 failed, 0 running, 0 requeued, 1 pending, 1 cancelled, 1 timed-out"])
            # A run goes on with them and clears the markers.
            r = sweep("run", "s.toml", "--local", cwd=d)
            self.assertIn("Running 3 of 3 tasks", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(d, "s", "task-0002", "stopped")))


class SlurmScript(unittest.TestCase):
    def test_print_script(self):
        with tempfile.TemporaryDirectory() as d:
            setup_inputs(d)
            write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 3, 5]\n')
            r = sweep("run", "s.toml", "--slurm", "--print-script", "--time", "2:00:00", "--partition", "short",
                      "--account", "lab", "--max-running", "2", "--cpus-per-task", "1", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            lines = r.stdout.splitlines()
            self.assertEqual(lines[:10], [
                "#!/bin/bash", "#SBATCH --job-name=vornax-s", "#SBATCH --array=1-4%2",
                "#SBATCH --output=%s/s/slurm/task-%%a.out" % os.path.realpath(d), "#SBATCH --open-mode=append",
                "#SBATCH --requeue", "#SBATCH --signal=B:USR1@120", "#SBATCH --cpus-per-task=1",
                "#SBATCH --ntasks=1", "#SBATCH --time=2:00:00"])
            self.assertIn("#SBATCH --partition=short", lines)
            self.assertIn("#SBATCH --account=lab", lines)
            self.assertIn('  if scontrol requeue "$SLURM_JOB_ID"; then', lines)
            self.assertFalse(os.path.exists(os.path.join(d, "s", "slurm", "jobs")))
            # A done task is left out of the array.
            write(d, "s/task-0002/done", "status 0\n")
            r = sweep("run", "s.toml", "--slurm", "--print-script", "--time", "1", cwd=d)
            self.assertIn("#SBATCH --array=1,3-4", r.stdout.splitlines())
            self.assertIn("#SBATCH --signal=B:USR1@15", r.stdout.splitlines())


def overlap(task_dirs):
    """The most tasks that ran at once, from their attempts files (start end status)."""
    events = []
    for d in task_dirs:
        for line in read(os.path.join(d, "attempts")).splitlines():
            start, end, _ = line.split()
            events += [(float(start), 1), (float(end), -1)]
    most = now = 0
    for _, step in sorted(events, key=lambda e: (e[0], e[1])):
        now += step
        most = max(most, now)
    return most


def npt_inputs(folder, trials):
    """The example's inputs with volume trials at 0.1 MPa, trials long, a log row every 20."""
    setup_inputs(folder)
    text = read(os.path.join(folder, "run.inp")).replace("mcrun 300", "mcrun %d" % trials).replace(
        "mcfreq 150", "mcfreq %d" % trials).replace("log 100", "log 20").replace(
        "mcprob 1 19\n", "mcprob 1 19\nmcvolume 0.1 0.01 0.05 iso\n")
    write(folder, "run.inp", text)


@unittest.skipUnless(shutil.which("taskset") and hasattr(os, "sched_getaffinity") and
                     len(os.sched_getaffinity(0)) >= 4, "needs taskset and 4 CPUs")
class CpuSet(unittest.TestCase):
    """run --local takes as many tasks at a time as the CPUs it may use: its
    CPU set, and SLURM_CPUS_ON_NODE when that is lower; progress lines come
    from the tasks' own --progress lines while they run."""

    def run_under(self, d, cpus, extra_env):
        env = dict(os.environ, VORNAX=VORNAX, **extra_env)
        if "SLURM_CPUS_ON_NODE" not in extra_env:
            env.pop("SLURM_CPUS_ON_NODE", None)
        return subprocess.run(["taskset", "-c", cpus, sys.executable, SCRIPT, "run", "s.toml", "--local",
                               "--progress-every", "0.3"], cwd=d, capture_output=True, text=True, env=env)

    def test_taskset_runs_four_at_a_time(self):
        cases = [("0-3", {}, 4), ("0-3", {"SLURM_CPUS_ON_NODE": "2"}, 2), ("1", {}, 1)]
        for cpus, extra, jobs in cases:
            with self.subTest(cpus=cpus, env=extra), tempfile.TemporaryDirectory() as d:
                npt_inputs(d, 6000)
                write(d, "s.toml", 'base = "run.inp"\n[vary]\nseed = [1, 2, 3, 4, 5, 6, 7, 8]\n')
                r = self.run_under(d, cpus, extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("Running 8 of 8 tasks, %d at a time" % jobs, r.stderr)
                tasks = [os.path.join(d, "s", "task-%04d" % n) for n in range(1, 9)]
                self.assertEqual(overlap(tasks), jobs)
                if jobs == 4:
                    # While they run, where each is by its own progress line.
                    lines = [l for l in r.stderr.splitlines() if l.startswith("Running: task-")]
                    self.assertTrue(lines, r.stderr)
                    import re
                    self.assertRegex(lines[0], r"^Running: task-\d{4} (starting|trial \d+ of 6000)")
                    self.assertTrue(any(re.search(r"trial \d+ of 6000, \S+ left", l) for l in lines), lines)
                    self.assertNotIn("time left unknown", r.stderr.split("Running: ", 2)[-1])
                    out = read(os.path.join(tasks[0], "vornax.out"))
                    self.assertIn("progress: trial 6000 of 6000", out)


class NptCollect(unittest.TestCase):
    """collect on a temperature sweep at constant pressure: means with block
    errors, acceptance per kind of move, the bulk modulus and the thermal
    expansion, as numbers numpy and pandas read."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.d = cls.tmp.name
        npt_inputs(cls.d, 4000)
        write(cls.d, "s.toml", 'base = "run.inp"\n[vary]\nmct = [200, 400, 600]\nseed = [1, 2]\n')
        cls.ran = sweep("run", "s.toml", "--local", "-j", "4", cwd=cls.d)
        cls.collect = sweep("collect", "s.toml", cwd=cls.d)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_means_errors_moduli_and_expansion(self):
        self.assertEqual(self.ran.returncode, 0, self.ran.stderr)
        self.assertEqual(self.collect.returncode, 0, self.collect.stderr)
        path = os.path.join(self.d, "s", "results.csv")
        with open(path) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(rows), 6)
        volumes = {}
        for row in rows:
            task = os.path.join(self.d, "s", "task-%04d" % int(row["task"]))
            log = [[float(x) for x in w] for w in log_rows(os.path.join(task, "zif8.log"))]
            self.assertEqual(len(log), 200)
            kept = log[40:]  # the first 20% left out
            self.assertEqual(int(row["log_rows"]), 160)
            for column, k in (("energy", 1), ("volume", 6), ("a", 7), ("gamma", 12)):
                x = [r[k] for r in kept]
                self.assertAlmostEqual(float(row[column + "_mean"]), sum(x) / len(x), delta=1e-6 * abs(sum(x)))
                means = [sum(x[16 * b:16 * b + 16]) / 16 for b in range(10)]
                m = sum(means) / 10
                error = (sum((y - m) ** 2 for y in means) / 9 / 10) ** 0.5
                self.assertAlmostEqual(float(row[column + "_error"]), error, delta=0.006 * error + 1e-12)  # written to 3 digits
            self.assertGreater(float(row["volume_error"]), 0)
            # K = kT <V> / <dV^2>, in GPa.
            v = [r[6] for r in kept]
            mean = sum(v) / len(v)
            var = sum((y - mean) ** 2 for y in v) / (len(v) - 1)
            k = 1.380649e-23 * float(row["mct"]) * mean / var * 1e21
            self.assertAlmostEqual(float(row["bulk_modulus"]) / k, 1.0, places=4)
            self.assertGreater(float(row["bulk_modulus_error"]), 0)
            # Acceptance per kind of move, from the closing statistics.
            err = read(os.path.join(task, "vornax.err"))
            import re
            m = re.search(r"^Volume trials: (\d+) Accepted: (\d+) Clash-rejected: \d+ Cell-rejected: (\d+)", err, re.M)
            self.assertEqual(int(row["volume_trials"]), int(m.group(1)))
            self.assertAlmostEqual(float(row["volume_acceptance"]), int(m.group(2)) / int(m.group(1)), places=5)
            self.assertEqual(int(row["volume_cell_rejected"]), int(m.group(3)))
            self.assertEqual(int(row["cluster_trials"]), 4000 - int(m.group(1)))
            self.assertAlmostEqual(float(row["cluster_acceptance"]),
                                   (int(row["accepted"]) - int(m.group(2))) / (4000 - int(m.group(1))), places=5)
            volumes.setdefault(float(row["mct"]), []).append(float(row["volume_mean"]))
        # alpha_V: the slope of <V> against T over <V>, the same slope on every row.
        slopes = [float(r["thermal_expansion"]) * sum(volumes[float(r["mct"])]) / 2 for r in rows]
        self.assertLess(max(slopes) / min(slopes) - 1, 1e-5)
        # The weighted line through the mean volume of each temperature.
        points = []
        for t in (200.0, 400.0, 600.0):
            errors = [float(r["volume_error"]) for r in rows if float(r["mct"]) == t]
            points.append((t, sum(volumes[t]) / 2, (sum(e * e for e in errors)) ** 0.5 / 2))
        w = [1 / e ** 2 for _, _, e in points]
        sw, sx = sum(w), sum(wi * p[0] for wi, p in zip(w, points))
        sy, sxx = sum(wi * p[1] for wi, p in zip(w, points)), sum(wi * p[0] ** 2 for wi, p in zip(w, points))
        sxy = sum(wi * p[0] * p[1] for wi, p in zip(w, points))
        self.assertAlmostEqual(slopes[0] / ((sw * sxy - sx * sy) / (sw * sxx - sx * sx)), 1.0, places=3)
        self.assertTrue(all(float(r["thermal_expansion_error"]) > 0 for r in rows))
        # Read without cleaning: every statistic a float column.
        import numpy
        table = numpy.genfromtxt(path, delimiter=",", names=True, dtype=None, encoding="utf-8")
        for column in ("energy_mean", "energy_error", "volume_mean", "a_mean", "volume_acceptance", "bulk_modulus",
                       "bulk_modulus_error", "thermal_expansion", "thermal_expansion_error", "collective_acceptance"):
            self.assertEqual(table[column].dtype.kind, "f", column)
        self.assertTrue(numpy.isnan(table["collective_acceptance"]).all())
        import pandas
        frame = pandas.read_csv(path)
        self.assertEqual(frame["bulk_modulus"].dtype.kind, "f")
        self.assertAlmostEqual(float(frame.groupby("mct")["volume_mean"].mean()[400]), sum(volumes[400.0]) / 2,
                               places=4)


if __name__ == "__main__":
    unittest.main()


GUEST_BOX = ("data_box\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
             "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
             "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\n")
GUEST_RUN = ("element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nc c\n/bond\noption\nseed 19\n"
             "mct 300\nrigid framework\nmcrun 20000\nmcguest methane.guest 1 ideal\nmcguestpot guests.pot\n"
             "mcguestmoves 1 0 0 0 0\nmcfreq 20000\nlog 1000\n/option\noutput\nmcname box\nlogname box.log\n"
             "/output\n")


class Isotherm(unittest.TestCase):
    """A sweep over the guests' pressure: each task's command file with its
    pressure on the mcguest line, the loading with its block error per task
    in the CSV (an ideal gas: beta P V molecules), and the picture."""

    def setUp(self):
        self.d = tempfile.mkdtemp(prefix="vornax-isotherm-")
        write(self.d, "box.cif", GUEST_BOX)
        write(self.d, "methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n")
        write(self.d, "guests.pot", "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n")
        write(self.d, "run.inp", GUEST_RUN)
        write(self.d, "s.toml", 'base = "run.inp"\n[vary]\nmcguestpressure = [0.5, 1, 2]\n')

    def tearDown(self):
        shutil.rmtree(self.d, ignore_errors=True)

    def test_loading_against_pressure(self):
        r = sweep("run", "--local", "--jobs", "2", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        task = read(os.path.join(self.d, "s", "task-0003", "vnx.inp"))
        self.assertIn("\nmcguest ../../methane.guest 2 ideal\nmcguestpot ../../guests.pot\n", task)
        self.assertNotIn("\nmcguestpressure", task)
        r = sweep("collect", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.d, "s", "results.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([row["mcguestpressure"] for row in rows], ["0.5", "1", "2"])
        for name in ("loading_methane", "loading_methane_error", "loading_molkg_methane"):
            self.assertIn(name, rows[0])
        self.assertNotIn("excess_methane", rows[0])
        # An ideal gas: beta P V molecules in the 8000 A^3 box.
        for row in rows:
            p = float(row["mcguestpressure"])
            expect = 1000.0 / (8.3144621 * 300.0) * 6.02214076e-4 * p * 8000.0
            loading, error = float(row["loading_methane"]), float(row["loading_methane_error"])
            self.assertGreater(error, 0.0)
            self.assertLess(abs(loading - expect), 5.0 * error + 0.05 * expect, row)
        # The same numbers as the run's own closing lines.
        text = read(os.path.join(self.d, "s", "task-0002", "vornax.err"))
        self.assertIn("per box, %s +- %s per unit cell" % (rows[1]["loading_methane"], rows[1]["loading_methane_error"]),
                      text)
        out = os.path.join(self.d, "iso.png")
        r = sweep("collect", "s.toml", "--plot", "loading_methane", "--x", "mcguestpressure", "--plot-output", out,
                  cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_loading_and_volume_against_pressure_with_the_cell_free(self):
        # Two free clusters and ideal methane under Peng-Robinson fugacity,
        # the cell under the same pressure: each task's mcvolume line takes
        # the task's pressure and its bonded model's file is found from the
        # task's folder; the CSV has the loading and the volume with their
        # errors, and the picture draws both.
        write(self.d, "pairs.cif", GUEST_BOX.replace("_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n",
                                                     "_cell_length_a 30\n_cell_length_b 30\n_cell_length_c 30\n")
              .replace("c c1 0.5 0.5 0.5\n", "c c1 0.1 0.1 0.1\nh h1 0.105 0.1 0.1\nc c2 0.5 0.5 0.5\nh h2 0.505 0.5 0.5\n"))
        write(self.d, "free.ff", "# no terms\n")
        base = ("element\nc 0.01\nh 0.01\n/element\ninput\nstructure pairs.cif\n/input\nbond within 1.2\nc c h\n/bond\n"
                "option\nseed 3\nmct 300\nmcrun 20000\nmcvolume 1 0.3 1\nmcguest methane.guest 1\n"
                "mcguestpot guests.pot\nmcguestmoves 2 0 0 0 0\nmcfreq 20000\nlog 100\n/option\noutput\nmcname pairs\n"
                "logname pairs.log\n/output\n")
        write(self.d, "cell.inp", base)
        write(self.d, "c.toml", 'base = "cell.inp"\n[vary]\nmcguestpressure = [2, 5]\n')
        r = sweep("run", "--local", "--jobs", "2", "c.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        task = read(os.path.join(self.d, "c", "task-0002", "vnx.inp"))
        self.assertIn("\nmcvolume 5 0.3 1\nmcguest ../../methane.guest 5\n", task)
        r = sweep("collect", "c.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.d, "c", "results.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([row["mcguestpressure"] for row in rows], ["2", "5"])
        for row in rows:
            for name in ("loading_methane", "loading_methane_error", "volume_mean", "volume_error"):
                self.assertGreater(float(row[name]), 0.0, (name, row))
        out = os.path.join(self.d, "cell.png")
        r = sweep("collect", "c.toml", "--plot", "loading_methane,volume_mean", "--x", "mcguestpressure",
                  "--plot-output", out, cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        # The error bars of volume_mean are its volume_error.
        sys.path.insert(0, os.path.join(ROOT, "scripts"))
        from vornaxsweep import plot
        members = [dict(row) for row in rows]
        errors = plot.own_errors(members, "volume_mean", "mcguestpressure", [(row["mcguestpressure"], []) for row in rows])
        self.assertEqual(errors, [float(row["volume_error"]) for row in rows])
        # The bonded model's file, named in OPTION, is found from the task.
        write(self.d, "cell.inp", base.replace("mcguestpot guests.pot\n", "mcguestpot guests.pot\nforcefield free.ff\n"))
        write(self.d, "f.toml", 'base = "cell.inp"\nfolder = "f"\n[vary]\nmcguestpressure = [2]\n')
        r = sweep("plan", "f.toml", cwd=self.d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("\nforcefield ../../free.ff\n", read(os.path.join(self.d, "f", "task-0001", "vnx.inp")))

    def test_a_base_without_guests_is_refused(self):
        write(self.d, "run.inp", GUEST_RUN.replace("mcguest methane.guest 1 ideal\n", ""))
        r = sweep("plan", "s.toml", cwd=self.d)
        self.assertEqual(r.returncode, 1)
        self.assertIn("mcguestpressure is varied but the base command file has no mcguest line in OPTION", r.stderr)

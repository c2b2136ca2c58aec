"""Tests of scripts/vornax-plot: the g(r) normalisation against hand values,
the readers of structure, RDF and log files, and whole runs that must leave a
PNG with a picture in it (or fail with status 1 and a message)."""
import importlib.machinery
import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "vornax-plot")
loader = importlib.machinery.SourceFileLoader("vornaxplot", SCRIPT)
spec = importlib.util.spec_from_loader("vornaxplot", loader)
plot = importlib.util.module_from_spec(spec)
loader.exec_module(plot)

# A log in the run's layout: every field followed by a blank, the collective
# field on, then the closing block.
LOG = """100 -12.5 40 30 2 60 Collective:  1:20:10 2:5:1 
200 -20.25 75 70 5 125 Collective:  1:41:20 2:9:2 
300 -21 101 120 9 199 Collective:  1:60:31 2:14:3 
End MCRUN time:1700000300
Elapsed run time 3
SEED was: 5
MCRUN stats for you:
Accepted: 101
Clash-rejected: 120
Link-rejected: 9
Total rejected: 199
Collective move statistics report:
 Size 1 Made: 60 Accepted: 31
 Size 2 Made: 14 Accepted: 3
End of collective move statistics.
Thank you and goodnight.
"""

CIF = """# This CIF file was created from an XTL file t

data_t.cif

_cell_length_a          10
_cell_length_b          10
_cell_length_c          10
_cell_angle_alpha       90
_cell_angle_beta        90
_cell_angle_gamma       90
_symmetry_space_group_name_H-M 'P 1'
_symmetry_Int_Tables_number 1

loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
zn zn_1   0.00000000   0.00000000   0.00000000
o o_2   0.10500000   0.00000000   0.00000000
o o_3   0.50000000   0.50000000   0.50000000
"""


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def rdf_text(counts, width=0.1):
    return "".join("%g %d\n" % (k * width, n) for k, n in enumerate(counts))


def run(*args, cwd):
    return subprocess.run([sys.executable, SCRIPT] + list(args), cwd=cwd, capture_output=True, text=True)


def picture_is_drawn(path):
    """A PNG that is more than a blank page: many distinct grey levels."""
    with open(path, "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            return False
    import matplotlib.image
    pixels = matplotlib.image.imread(path)
    dark = (pixels[:, :, :3].sum(axis=2) < 1.5).sum()
    return dark > 2000


class Numerics(unittest.TestCase):
    def test_pairs_per_partial(self):
        counts = {"zn": 1, "o": 2}
        self.assertEqual(plot.pair_count(None, counts), 3)
        self.assertEqual(plot.pair_count("zn-o", counts), 2)
        self.assertEqual(plot.pair_count("o-o", counts), 1)
        self.assertEqual(plot.pair_count("zn-zn", counts), 0)
        self.assertEqual(plot.pair_count("c-c", counts), 0)

    def test_g_of_r_by_hand(self):
        # One pair in the shell [1.0, 1.1) of a 1000 A^3 cell: ideal count
        # 4/3 pi (1.331 - 1) / 1000 per pair.
        g = plot.g_of_r([0.9, 1.0, 1.1], [0, 1, 0], 1, 1000.0)
        ideal = 4.0 / 3.0 * math.pi * (1.1 ** 3 - 1.0 ** 3) / 1000.0
        self.assertAlmostEqual(g[1], 1.0 / ideal, places=9)
        self.assertEqual(g[0], 0.0)
        # No pairs of a kind: zero, not a division by zero.
        self.assertEqual(plot.g_of_r([0.0, 0.1], [0, 3], 0, 1000.0), [0.0, 0.0])

    def test_cell_volume_and_halfwidth(self):
        v, h = plot.cell_volume_and_halfwidth([10, 10, 10, 90, 90, 90])
        self.assertAlmostEqual(v, 1000.0)
        self.assertAlmostEqual(h, 5.0)
        # Rhombohedral 60 degrees: V = a^3 / sqrt(2); the width is V / face.
        v, h = plot.cell_volume_and_halfwidth([10, 10, 10, 60, 60, 60])
        self.assertAlmostEqual(v, 1000.0 / math.sqrt(2))
        self.assertAlmostEqual(h, 0.5 * v / (100 * math.sin(math.radians(60))))


class Readers(unittest.TestCase):
    def test_structure_composition(self):
        params, names = plot.read_structure(os.path.join(ROOT, "data", "p1", "ZIF-8.cif"))
        self.assertEqual(params, [16.991, 16.991, 16.991, 90, 90, 90])
        self.assertEqual(plot.composition(names), {"zn": 12, "n": 48, "c": 96, "h": 120})
        self.assertEqual(names[:3], ["c", "c", "h"])
        self.assertEqual(plot.composition(names, {0, 2}), {"zn": 12, "n": 48, "c": 95, "h": 119})

    def test_log_rows_skip_collective_field_and_closing_block(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "run.log", LOG)
            rows = plot.read_log(os.path.join(d, "run.log"))
        self.assertEqual(rows, [[100, -12.5, 40, 30, 2, 60, {1: [20, 10], 2: [5, 1]}],
                                [200, -20.25, 75, 70, 5, 125, {1: [41, 20], 2: [9, 2]}],
                                [300, -21, 101, 120, 9, 199, {1: [60, 31], 2: [14, 3]}]])

    def test_intervals_by_hand(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "run.log", LOG)
            parts = plot.intervals(plot.read_log(os.path.join(d, "run.log")))
        self.assertEqual([p["trial"] for p in parts], [100, 200, 300])
        first, second = parts[0], parts[1]
        # 100 trials: 40 accepted, 30 clash-, 2 link-rejected, so 60 - 32 by
        # the Metropolis test; 25 collective moves, 11 of them accepted.
        self.assertAlmostEqual(first["accepted"], 0.40)
        self.assertAlmostEqual(first["clash"], 0.30)
        self.assertAlmostEqual(first["link"], 0.02)
        self.assertAlmostEqual(first["metropolis"], 0.28)
        self.assertAlmostEqual(first["kinds"][(1, 1)], 10 / 20)
        self.assertAlmostEqual(first["kinds"][(2, 3)], 1 / 5)
        self.assertAlmostEqual(first["kinds"]["single"], 29 / 75)
        # The second interval counts only its own trials: 35 of 100 accepted.
        self.assertAlmostEqual(second["accepted"], 0.35)
        self.assertAlmostEqual(second["metropolis"], (65 - 40 - 3) / 100)
        self.assertAlmostEqual(second["kinds"][(1, 1)], 10 / 21)
        self.assertAlmostEqual(second["kinds"]["single"], (35 - 11) / (100 - 25))
        for part in parts:
            self.assertAlmostEqual(part["accepted"] + part["metropolis"] + part["clash"] + part["link"], 1.0)

    def test_size_groups(self):
        self.assertEqual([plot.size_group(n) for n in (1, 2, 3, 4, 7, 8, 15, 16, 40)],
                         [(1, 1), (2, 3), (2, 3), (4, 7), (4, 7), (8, 15), (8, 15), (16, None), (16, None)])
        self.assertEqual(plot.group_label((1, 1)), "collective, 1 cluster")
        self.assertEqual(plot.group_label((4, 7)), "collective, 4-7 clusters")
        self.assertEqual(plot.group_label((16, None)), "collective, 16+ clusters")


# A prepared structure: zn 1, its linker's n 2 (bonded to c 3), and n 4, the
# copy TRANSFORM gave the zinc, at the same place as n 2.
PREPARED = CIF.replace("""zn zn_1   0.00000000   0.00000000   0.00000000
o o_2   0.10500000   0.00000000   0.00000000
o o_3   0.50000000   0.50000000   0.50000000
""", """zn zn_1   0.00000000   0.00000000   0.00000000
n n_2   0.20000000   0.00000000   0.00000000
c c_3   0.33000000   0.00000000   0.00000000
n n_4   0.20000000   0.00000000   0.00000000
""")
BONDS = "1 4   5  zn n\n2 3   5  n c\n"
RUN = """element
Zn 1.0 metal
N 0.8 reactive
C 0.7
/element
input
structure prep.cif
bonding prep.bonds
/input
output
mcname frames/run
/output
"""


class Virtual(unittest.TestCase):
    def test_copies_known_from_the_run(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "prep.cif", PREPARED)
            write(d, "prep.bonds", BONDS)
            write(d, "run.inp", RUN)
            files = plot.read_run(os.path.join(d, "run.inp"))
            self.assertEqual(files["roles"], {"zn": "metal", "n": "reactive", "c": "ordinary"})
            self.assertEqual(files["input"], os.path.join(d, "prep.cif"))
            _, names = plot.read_structure(os.path.join(d, "prep.cif"))
            # n 4 is bonded to the zinc only; n 2 keeps its c.
            self.assertEqual(plot.virtual_atoms(files, names), {3})
            # Without the bond file the copies cannot be told.
            write(d, "t.total.rdf", rdf_text([0, 1, 0]))
            r = run("rdf", "t", "--gr", "--run", "run.inp", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            os.remove(os.path.join(d, "prep.bonds"))
            r = run("rdf", "t", "--gr", "--run", "run.inp", cwd=d)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr, "ERROR: the run has reactive atoms but no bond file to tell its virtual "
                             "atoms by (an INPUT or OUTPUT bonding line)\n")

    def test_gr_of_ideal_counts_is_one_only_without_the_copies(self):
        # Counts that are exactly what an ideal gas of the real atoms gives:
        # g(r) is 1 in every bin with the copies left out, and below 1 with
        # them counted.
        counts = {"zn": 4, "n": 8, "c": 12}
        real = plot.pair_count(None, counts)
        r = [0.1 * k for k in range(50)]
        ideal = [real * 4.0 / 3.0 * math.pi * ((x + 0.1) ** 3 - x ** 3) / 1000.0 for x in r]
        for g in plot.g_of_r(r, ideal, real, 1000.0):
            self.assertAlmostEqual(g, 1.0)
        with_copies = plot.pair_count(None, {"zn": 4, "n": 12, "c": 12})
        for g in plot.g_of_r(r, ideal, with_copies, 1000.0):
            self.assertAlmostEqual(g, real / with_copies)
            self.assertLess(g, 0.8)


class Pictures(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        write(d, "t.cif", CIF)
        total = [0] * 101
        total[10] = 1
        total[86] = 2
        write(d, "t.total.rdf", rdf_text(total))
        zo = [0] * 101
        zo[10] = 1
        zo[86] = 1
        write(d, "t.zn-o.rdf", rdf_text(zo))
        oo = [0] * 101
        oo[86] = 1
        write(d, "t.o-o.rdf", rdf_text(oo))
        write(d, "t.zn-zn.rdf", rdf_text([0] * 101))
        write(d, "run.log", LOG)

    def tearDown(self):
        self.dir.cleanup()

    def test_rdf_counts_and_gr(self):
        d = self.dir.name
        self.assertEqual([t for t, _ in plot.find_partials(os.path.join(d, "t"))], ["o-o", "zn-o", "zn-zn"])
        r = run("rdf", "t", cwd=d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "Wrote t.rdf.png\n")
        self.assertTrue(picture_is_drawn(os.path.join(d, "t.rdf.png")))
        r = run("rdf", "t", "--gr", "--cif", "t.cif", "-o", "g.png", cwd=d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(picture_is_drawn(os.path.join(d, "g.png")))

    def test_log(self):
        d = self.dir.name
        r = run("log", "run.log", cwd=d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(picture_is_drawn(os.path.join(d, "run.log.png")))

    def test_failures(self):
        d = self.dir.name
        write(d, "bad.total.rdf", "0 1\nzero one\n")
        write(d, "empty.log", "Thank you and goodnight.\n")
        cases = [
            (["rdf", "none"], "ERROR: cannot read none.total.rdf: No such file or directory\n"),
            (["rdf", "t", "--gr"], "ERROR: --gr needs the structure: give --cif STRUCTURE.cif or --run RUN.inp\n"),
            (["rdf", "bad"], "ERROR: bad.total.rdf line 2 is not 'r count': zero one\n"),
            (["log", "empty.log"],
             "ERROR: empty.log holds no log lines (trial energy accepted clash link rejected)\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=d)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr, message)
        self.assertFalse(os.path.exists(os.path.join(d, "none.rdf.png")))


# Logs of runs with volume trials: the cell's volume, lengths and angles
# after the six counters, and the collective field after them.
VOLUMELOG_LOW = """10 -5 6 1 0 4 4905.2 16.991 16.991 16.991 90 90 90 
20 -6 12 2 0 8 4858.1 16.937 16.937 16.937 90 90 90 
End MCRUN time:1700000300
Volume trials: 3 Accepted: 2 Clash-rejected: 0 Cell-rejected: 0
Thank you and goodnight.
"""
VOLUMELOG_HIGH = """10 -5 6 1 0 4 4700 16.5 16.6 17.2 90.5 89 91 Collective:  1:3:2 
20 -6 12 2 0 8 4600 16.4 16.5 17.1 90.6 88.9 91.2 Collective:  1:7:4 
"""


class VolumePictures(unittest.TestCase):
    def test_rows_take_fields_one_and_seven_to_thirteen(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "high.log", VOLUMELOG_HIGH)
            rows = plot.read_volume_log(os.path.join(d, "high.log"))
        self.assertEqual(rows, [[10, 4700, 16.5, 16.6, 17.2, 90.5, 89, 91],
                                [20, 4600, 16.4, 16.5, 17.1, 90.6, 88.9, 91.2]])

    def test_two_logs_in_one_picture_and_failures(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "low.log", VOLUMELOG_LOW)
            write(d, "high.log", VOLUMELOG_HIGH)
            write(d, "run.log", LOG)
            r = run("volume", "low.log", "high.log", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(picture_is_drawn(os.path.join(d, "low.log.volume.png")))
            cases = [
                (["volume", "run.log"], "ERROR: run.log holds no log lines with a cell "
                                        "(a run with OPTION mcvolume and LOG writes them)\n"),
                (["log", "low.log", "high.log"], "ERROR: only vornax-plot volume takes more than one file\n"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    r = run(*args, cwd=d)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr, message)

    def test_cell_states_from_the_closing_block(self):
        states = VOLUMELOG_LOW.replace(
            "Thank you and goodnight.\n",
            "Cell states: narrow at or below 4860.000 A^3, wide at or above 4900.000 A^3\n"
            "Narrow state: 1 samples, fraction 0.500 +- 0.500, 1 visits\n"
            "Wide state: 1 samples, fraction 0.500 +- 0.500, 2 visits\n"
            "Thank you and goodnight.\n")
        with tempfile.TemporaryDirectory() as d:
            write(d, "states.log", states)
            write(d, "low.log", VOLUMELOG_LOW)
            self.assertEqual(plot.read_cell_states(os.path.join(d, "states.log")),
                             (4860.0, 4900.0, {"Narrow": (1, 0.5, 0.5, 1), "Wide": (1, 0.5, 0.5, 2)}))
            self.assertIsNone(plot.read_cell_states(os.path.join(d, "low.log")))
            r = run("volume", "states.log", "low.log", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(picture_is_drawn(os.path.join(d, "states.log.volume.png")))


# A run's error stream, cut down: the starting energy and its volume trials.
MESSAGES = """Starting energy: -5200.781
Trial          1 Cluster         28 dE:      1.169 Met: 0.624 Roll: 0.020 , accepting.
Trial          5 Volume   iso V: 4905.201 -> 4858.149 dU: -3.733 PdV: -0.003 lnJ: -0.357 Accepting.
Trial          7 Volume   iso V: 4858.149 -> 4950.001 dU: 9.5 PdV: 0.01 lnJ: 0.3 Met: 0.1 Roll: 0.5 , rejecting.
Trial         15 Volume   iso V: 4858.149 -> 4860.0 dU: 0.1 PdV: 0.0 lnJ: 0.0 Met: 0.9 Roll: 0.2 , accepting.
"""

SITES_CIF = CIF.split("loop_")[0] + """loop_
_atom_site_type_symbol
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
zn zn_1   0.00000000   0.00000000   0.00000000
o o_2   0.20000000   0.00000000   0.00000000
o o_3   0.20000000   0.00000000   0.00000000
o o_4   0.20300000   0.00000000   0.00000000
o o_5   0.30000000   0.00000000   0.00000000
o o_6   0.99990000   0.50000000   0.50000000
o o_7   0.00010000   0.50000000   0.50000000
zn zn_8   0.20000000   0.00000000   0.00000000
"""


class LogVolumeAndStart(unittest.TestCase):
    def test_messages_and_totals(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "run.err", MESSAGES)
            write(d, "low.log", VOLUMELOG_LOW)
            start, volume = plot.read_messages(os.path.join(d, "run.err"))
            totals = plot.volume_totals(os.path.join(d, "low.log"))
        self.assertEqual(start, -5200.781)
        self.assertEqual(volume, [(5, True), (7, False), (15, True)])
        self.assertEqual(totals, (3, 2, 0))

    def test_picture_with_and_without_messages(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "run.err", MESSAGES)
            write(d, "low.log", VOLUMELOG_LOW)
            for extra in ([], ["--messages", "run.err"]):
                with self.subTest(extra=extra):
                    r = run("log", "low.log", "-o", "p.png", *extra, cwd=d)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(picture_is_drawn(os.path.join(d, "p.png")))
            r = run("log", "low.log", "--messages", "none.err", cwd=d)
            self.assertEqual((r.returncode, r.stderr), (1, "ERROR: cannot read none.err: No such file or directory\n"))


class SiteComposition(unittest.TestCase):
    def test_one_per_site_of_one_element(self):
        # Coincident o (and one 0.03 A off), o across the cell face, a zn on an
        # o's place (another element: its own site), an o 1 A away (its own).
        with tempfile.TemporaryDirectory() as d:
            write(d, "s.cif", SITES_CIF)
            params, names = plot.read_structure(os.path.join(d, "s.cif"))
            positions = plot.read_positions(os.path.join(d, "s.cif"))
        self.assertEqual(len(positions), 8)
        self.assertEqual(positions[1], (0.2, 0.0, 0.0))
        self.assertEqual(plot.site_composition(params, names, positions), {"zn": 2, "o": 3})
        self.assertEqual(plot.composition(names), {"zn": 2, "o": 6})


if __name__ == "__main__":
    unittest.main(verbosity=2)

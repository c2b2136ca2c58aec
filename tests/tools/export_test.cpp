// vornax-cif export read back by ASE and gemmi (Debian python3-ase and
// python3-gemmi), and the cell list that merges copies checked against the
// plain pairwise search on random crystals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/readerreport.h"
#include "support/text.h"
#include <vornax/structure/Structure.h>
#include <vornax/structure/readcif.h>
#include <vornax/structure/writers.h>
#include "vornaxcif.h"

using namespace vornax;

namespace {

// Checks the vornax-cif tool from outside and its merging code from inside. For the tool,
// runprogram starts it in a new folder, a Python script reads the file it wrote, and the script's
// report is compared with a structure read in this process or with fixed lines. The copy merging
// and the coordinate wrapping are called directly, on random and on chosen values. Results of one
// program reach the next through the map of files, since each run has its own folder.
const std::string python = "/usr/bin/python3";

std::string readexport(const std::string& mode, const std::string& path, int& status)
{
  // The single quotes let the path hold spaces. What comes back is the script's standard output,
  // with status 0 when it succeeded.
  return runcommand(python + " " + VORNAX_SOURCE_DIR + "/tests/tools/read_export.py " + mode + " '" + path + "'",
                    status);
}

// Reads "cell ..." and then n "atom ..." lines and compares them with s.
void expectsame(std::istringstream& lines, const Structure& s, const std::string& reader)
{
  SCOPED_TRACE(reader);
  // A fatal failure in a helper ends just that helper, so this wrapper is needed to stop here too.
  // The tolerance is relative: a 10 A edge must agree within 1e-5.
  ASSERT_NO_FATAL_FAILURE(expectcellline(lines, s.cell.params, 1e-6, 0.0));
  std::string word;
  for (std::size_t n = 0; n < s.atoms.size(); ++n) {
    std::string symbol;
    Vector f;
    ASSERT_TRUE(lines >> word >> symbol >> f.x >> f.y >> f.z) << "atom " << n + 1;
    ASSERT_EQ(word, "atom");
    // Atoms are matched by position in the list, so the reader must give them in the structure's
    // order.
    const Atom& a = s.atoms[n];
    EXPECT_EQ(symbol, capitalised(a.name)) << "atom " << n + 1;
    // Fractions are compared without wrapping: 0.0 and 1.0 count as different although they are
    // the same place in the crystal.
    EXPECT_NEAR(f.x, a.frac.x, 1e-7) << "atom " << n + 1;
    EXPECT_NEAR(f.y, a.frac.y, 1e-7) << "atom " << n + 1;
    EXPECT_NEAR(f.z, a.frac.z, 1e-7) << "atom " << n + 1;
  }
}

Structure readquietly(const std::string& path)
{
  Structure s;
  CaptureErr quiet;
  // EXPECT, because the fatal ASSERT forms cannot be used in a function that returns a value.
  EXPECT_TRUE(readcif(quiet.log, s, path)) << path;
  return s;
}

}  // namespace

TEST(VornaxCifExport, AseAndGemmiReadTheCif)
{
  int status = 0;
  // Tried first so that a missing package fails once with a clear message, not as a broken report
  // for each file.
  runcommand(python + " -c 'import ase, gemmi' 2>/dev/null", status);
  ASSERT_EQ(status, 0) << "python3-ase or python3-gemmi is missing: run scripts/setup.sh";
  // A cubic, a monoclinic and an orthorhombic cell.
  for (const char* file : {"p1/HKUST-1.cif", "p1/ZIF-1.cif", "p1/MIL-47.cif"}) {
    SCOPED_TRACE(file);
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath(file))}}, {"export", "in.cif", "out.cif"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    // Read from the data file, not from the tool's output, so a mistake in the export cannot
    // appear on both sides of the comparison.
    const Structure source = readquietly(datapath(file));
    const std::string report = readexport("cif", r.dir + "/out.cif", status);
    ASSERT_EQ(status, 0) << report;
    std::istringstream lines(report);
    std::string word, reader;
    // The report holds ASE's reading and then gemmi's, each opened by two words of which the
    // second names the reader. An extra ASE atom would be caught at the next header, where its
    // symbol would stand in place of "gemmi".
    ASSERT_TRUE(lines >> word >> reader);
    ASSERT_EQ(reader, "ase");
    expectsame(lines, source, "ase");
    ASSERT_TRUE(lines >> word >> reader);
    ASSERT_EQ(reader, "gemmi");
    expectsame(lines, source, "gemmi");
    EXPECT_FALSE(lines >> word) << "more atoms than " << source.atoms.size();
  }
}

TEST(VornaxCifExport, AseReadsTheFramesAsOneTrajectoryInTrialOrder)
{
  // Frames as a run writes them: one structure, an atom moved between frames.
  Structure s = readquietly(datapath("p1/MIL-47.cif"));
  // This is also the order of the numbers sorted as text ("1000", "20000", "500"), so sorting by
  // name would not pass; by number it is 500, 1000, 20000.
  const int trials[] = {1000, 20000, 500};  // the order given on the command line
  std::map<int, Structure> frames;
  std::vector<std::string> args = {"export"};
  for (int t : trials) {
    Structure f = s;
    // Gives each frame its own x, so that swapped frames are noticed: 1000 gives 0.003, 20000
    // gives 0.060 and 500 gives 0.500.
    f.atoms[0].frac = Vector(0.001 * (t % 997), 0.5, 0.25);
    const std::string name = "run" + std::to_string(t) + ".cif";
    {
      CaptureErr quiet;
      ASSERT_TRUE(writecif(quiet.log, f, scratchpath(name), "MC frame " + std::to_string(t)));
    }
    frames[t] = f;
    args.push_back(scratchpath(name));
  }
  args.push_back("run.xyz");
  // The frames are named by their scratch paths and need no copying; run.xyz is a bare name and
  // lands in the run folder.
  RunResult r = runprogram(VORNAX_CIF_EXE, {}, args);
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Wrote 3 frames of 72 atoms to run.xyz, in trial order."));
  int status = 0;
  const std::string report = readexport("xyz", r.dir + "/run.xyz", status);
  ASSERT_EQ(status, 0) << report;
  std::istringstream lines(report);
  for (int t : {500, 1000, 20000}) {
    SCOPED_TRACE(t);
    std::string word;
    int trial = 0;
    std::size_t n = 0;
    ASSERT_TRUE(lines >> word >> trial >> n);
    ASSERT_EQ(word, "frame");
    EXPECT_EQ(trial, t);
    // Fatal, because expectsame reads exactly as many atoms as the structure has, and a different
    // count would put all later reads out of step.
    ASSERT_EQ(n, s.atoms.size());
    expectsame(lines, frames[t], "ase");
  }
  // Anything left after the third frame means an extra frame or atom.
  std::string extra;
  EXPECT_FALSE(lines >> extra);
}

TEST(VornaxCifExport, RefusesFramesOfDifferentRuns)
{
  Structure s = readquietly(datapath("p1/MIL-47.cif"));
  Structure fewer = s;
  // One atom fewer is enough to make the second file a frame of a different structure.
  fewer.atoms.pop_back();
  {
    CaptureErr quiet;
    ASSERT_TRUE(writecif(quiet.log, s, scratchpath("a.cif"), "MC frame 1"));
    ASSERT_TRUE(writecif(quiet.log, fewer, scratchpath("b.cif"), "MC frame 2"));
  }
  RunResult r = runprogram(VORNAX_CIF_EXE, {}, {"export", scratchpath("a.cif"), scratchpath("b.cif"), "run.xyz"});
  EXPECT_EQ(r.status, 1);
  // The first file is the reference, so the message names the second as the one that does not fit.
  EXPECT_TRUE(r.hasline("ERROR: " + scratchpath("b.cif") + " does not hold the same atoms as " + scratchpath("a.cif") +
                        ": a trajectory takes the frames of one run."))
      << r.errtext;
  // A refusal must leave no trajectory behind, not even a partial one.
  EXPECT_FALSE(r.exists("run.xyz"));
}

TEST(CellBins, MergingAgreesWithThePlainSearch)
{
  // The fixed seed repeats the same candidates on each run, so a failure can be reproduced.
  std::mt19937 draw(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Shape {
    double a, b, c, alpha, beta, gamma;
  };
  // Cubic, skewed by 60 degrees, thin along c, and large with few atoms.
  const Shape shapes[] = {{10, 10, 10, 90, 90, 90}, {7, 7, 7, 60, 60, 60}, {12, 9, 1.2, 90, 100, 90},
                          {40, 35, 30, 80, 95, 110}};
  for (const Shape& sh : shapes) {
    gemmi::UnitCell cell;
    cell.set(sh.a, sh.b, sh.c, sh.alpha, sh.beta, sh.gamma);
    // In the thin cell, c is 1.2 and the larger tolerance 1.0, so an atom can have the same
    // neighbour within reach through both c faces. This tries a cell list where it has hardly any
    // room for bins.
    for (double tolerance : {0.5, 1.0}) {
      SCOPED_TRACE(testing::Message() << sh.a << " " << sh.alpha << " tolerance " << tolerance);
      std::vector<CifAtom> candidates;
      for (int i = 0; i < 400; ++i) {
        // The index i is stored as the site, which is how the kept atoms are compared below; every
        // third atom is "c", the rest "o".
        CifAtom atom{i % 3 == 0 ? "c" : "o", gemmi::Fractional(unit(draw), unit(draw), unit(draw)), i};
        candidates.push_back(atom);
        // Near copies, some across the cell's faces.
        if (i % 4 == 0) {
          // The whole-cell shifts +1.0 and -1.0 leave the place in the crystal unchanged, so the
          // copy is found only if positions are compared across cells. The random part is at most
          // 0.01 in x and 0.025 in z: up to 0.1 and 0.25 A in the 10 A cube, within both
          // tolerances, but up to 0.75 A along c in the largest cell, so some copies there lie
          // beyond 0.5.
          atom.frac = gemmi::Fractional(atom.frac.x + 0.02 * (unit(draw) - 0.5) + 1.0, atom.frac.y - 1.0,
                                        atom.frac.z + 0.05 * (unit(draw) - 0.5));
          candidates.push_back(atom);
        }
      }
      std::vector<CifAtom> fast, plain;
      double fastlargest = 0, plainlargest = 0;
      // Both searches get the same candidates in the same order, so they must agree on the atoms
      // kept and their order as well as on the counts.
      const int fastdropped = mergecopies(cell, candidates, tolerance, fast, fastlargest);
      const int plaindropped = mergecopiesplain(cell, candidates, tolerance, plain, plainlargest);
      // Without any merging, the agreement checked below would prove little.
      EXPECT_GT(plaindropped, 0);
      EXPECT_EQ(fastdropped, plaindropped);
      EXPECT_NEAR(fastlargest, plainlargest, 1e-12);
      // Fatal, because the loop below indexes both lists by the size of one.
      ASSERT_EQ(fast.size(), plain.size());
      for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i].site, plain[i].site) << i;
    }
  }
}

TEST(CellBins, WrittenCoordinatesReadBackTheSame)
{
  struct Case {
    double in, out;
  };
  // The cases at the edge matter most: 0.999999999 rounds to 1.00000000 at eight decimals and must
  // come out as 0, and so must -1e-10, which wraps to just under 1. 2.123456784 loses its whole
  // cells and its ninth decimal.
  const Case cases[] = {{0.25, 0.25}, {-0.25, 0.75}, {1.0, 0.0}, {0.999999999, 0.0}, {-1e-10, 0.0},
                        {2.123456784, 0.12345678}, {-0.0, 0.0}};
  for (const Case& c : cases) {
    const double w = wrapwritten(c.in);
    EXPECT_NEAR(w, c.out, 1e-15) << c.in;
    // -0.0 equals 0.0 in the comparison above, so the sign has to be tested separately.
    EXPECT_FALSE(std::signbit(w)) << c.in;
    EXPECT_LT(w, 1.0) << c.in;
  }
}

namespace {

// The lines import suggests for a file of data/, and the structure it wrote.
std::string suggested(const std::string& file, std::string& structure)
{
  // The output has the same name as the input, so the in.cif read back below is the one import
  // wrote.
  RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath(file))}}, {"import", "in.cif", "in.cif"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  structure = r.file("in.cif");
  // The leading line end makes the search match a whole line reading "element". The slice starts
  // after it and stops just before the closing line: with from 10 and to 50 it takes 39
  // characters, from 11 to 49.
  const std::size_t from = r.outtext.find("\nelement\n"), to = r.outtext.find("End of suggested lines.\n");
  return from == std::string::npos || to == std::string::npos ? "" : r.outtext.substr(from + 1, to - from - 1);
}

std::vector<std::string> infolines(const std::string& path)
{
  int status = 0;
  std::istringstream lines(readexport("info", path, status));
  EXPECT_EQ(status, 0);
  std::vector<std::string> out;
  // One entry per frame, in file order, so a whole trajectory can be compared with a list of
  // expected lines.
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(VornaxCifExport, TrajectoryOfAPreparedRunHasTheFrameworksFormulaAndAnEnergyPerFrame)
{
  std::string structure;
  const std::string lines = suggested("p1/ZIF-8.cif", structure);
  // suggested returns an empty string when it finds no such block, and the runs below are built
  // from these lines.
  ASSERT_FALSE(lines.empty());
  RunResult prep = runvornax({{"prep.inp", lines + "input\nstructure in.cif\n/input\n"
                                                   "output\nstructure prep.cif\nbonding prep.bonds\n/output\n"},
                              {"in.cif", structure}},
                             {"prep.inp"});
  ASSERT_EQ(prep.status, 0) << prep.errtext;
  // The run reads the prepared structure, with its 48 copies of N, and
  // writes its frames into a folder.
  const std::string elements = lines.substr(0, lines.find("/element\n") + 9);
  // Of the suggested lines just the ELEMENT block is reused; POLY and BOND are written out here.
  // 300 trials with a frame every 100 give the three frames expected below.
  const std::string run = elements +
                          "input\nstructure prep.cif\nbonding prep.bonds\n/input\n"
                          "poly\ntet zn n 1.987\n/poly\nbond within 1.76\nc c h n\nh c\nn c\n/bond\n"
                          "option\nseed 5\nmcrun 300\nmcsmall 0.1\nmcprob 0 1\nmcfreq 100\n/option\n"
                          "output\nmcname frames/run\n/output\n";
  // runprogram makes folders for the files it is given, so the README is what puts a frames folder
  // there before the run starts.
  std::map<std::string, std::string> files = {{"run.inp", run},
                                              {"prep.cif", prep.file("prep.cif")},
                                              {"prep.bonds", prep.file("prep.bonds")},
                                              {"frames/README", "the run's frames\n"}};
  RunResult mc = runvornax(files, {"run.inp"});
  ASSERT_EQ(mc.status, 0) << mc.errtext.substr(0, 1000);
  // The run's own frames table gives each frame its energy.
  const std::string own = mc.file("frames/run.frames");
  std::istringstream ownlines(own);
  std::string line;
  std::vector<std::string> fromrun;
  std::getline(ownlines, line);
  EXPECT_EQ(line, "# trial energy file");
  while (std::getline(ownlines, line)) {
    std::istringstream w(line);
    std::string trial, energy;
    w >> trial >> energy;
    // The energy is carried over as text, so the comparison covers each digit. N48 is the
    // framework without its copies.
    fromrun.push_back("frame " + trial + " C96H120N48Zn12 " + energy);
  }
  ASSERT_EQ(fromrun.size(), 3u) << own;
  // The next program starts in a new folder, so the frames have to travel in the map. Their names
  // hold the trial number padded to eight digits.
  for (const char* f : {"frames/run00000100.cif", "frames/run00000200.cif", "frames/run00000300.cif"})
    files[f] = mc.file(f);
  files["frames/run.frames"] = own;
  RunResult real = runprogram(VORNAX_CIF_EXE, files, {"export", "--run", "run.inp", "real.xyz"});
  ASSERT_EQ(real.status, 0) << real.errtext;
  EXPECT_EQ(infolines(real.dir + "/real.xyz"), fromrun);
  // A table in its fixed form, with energies whose last digits must come
  // through.
  const std::string table = "# trial energy file\n100 -3152.7123456789013 frames/run00000100.cif\n"
                            "200 -3140.0000000000005 frames/run00000200.cif\n"
                            "300 -3139.25 frames/run00000300.cif\n";
  // The frames stay as they were and just the table is replaced. -3140.0000000000005 is about one
  // step of a double away from -3140, so writing fewer digits would lose the difference.
  files["frames/run.frames"] = table;
  files["run.inp"] = run;
  RunResult out = runprogram(VORNAX_CIF_EXE, files, {"export", "--run", "run.inp", "run.xyz"});
  ASSERT_EQ(out.status, 0) << out.errtext;
  // The frames hold 324 atoms; less the 48 copies that is 276, the sum of C96H120N48Zn12.
  EXPECT_TRUE(out.hasline("Wrote 3 frames of 276 atoms to run.xyz, in trial order; left out 48 copies made by "
                          "TRANSFORM; energies of 3 frames from frames/run.frames."))
      << out.errtext;
  const std::vector<std::string> expected = {"frame 100 C96H120N48Zn12 -3152.7123456789013",
                                             "frame 200 C96H120N48Zn12 -3140.0000000000005",
                                             "frame 300 C96H120N48Zn12 -3139.25"};
  EXPECT_EQ(infolines(out.dir + "/run.xyz"), expected);
  // The same frames named on the command line, and with the copies kept.
  RunResult kept = runprogram(VORNAX_CIF_EXE, files,
                              {"export", "--run", "run.inp", "--keep-copies", "frames/run00000300.cif",
                               "frames/run00000100.cif", "kept.xyz"});
  ASSERT_EQ(kept.status, 0) << kept.errtext;
  // N96 is the 48 atoms and their 48 copies. The frames were named as 300 and then 100 but come
  // out in trial order, and frame 200 stays out although the table lists it.
  const std::vector<std::string> all = {"frame 100 C96H120N96Zn12 -3152.7123456789013",
                                        "frame 300 C96H120N96Zn12 -3139.25"};
  EXPECT_EQ(infolines(kept.dir + "/kept.xyz"), all);
  // Without --run the table beside the frames still gives the energies.
  RunResult plain = runprogram(VORNAX_CIF_EXE, files, {"export", "frames/run00000200.cif", "plain.xyz"});
  ASSERT_EQ(plain.status, 0) << plain.errtext;
  // Without --run the copies stay in, hence N96 again.
  EXPECT_EQ(infolines(plain.dir + "/plain.xyz"),
            std::vector<std::string>{"frame 200 C96H120N96Zn12 -3140.0000000000005"});
}

TEST(VornaxCifExport, RunAndTableFailures)
{
  // A small but complete frame: its title gives trial 5, and it holds one zinc and one nitrogen.
  const std::string frame = "# This CIF file was created from an XTL file MC frame 5\n\ndata_f\n\n"
                            "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                            "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
                            "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "zn zn_1 0 0 0\nn n_2 0.2 0 0\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"no mcname", {{"run.inp", "input\nstructure s.cif\n/input\n"}}, {"export", "--run", "run.inp", "o.xyz"},
       "ERROR: run.inp names no mcname in its OUTPUT block, so it wrote no frames."},
      {"no table", {{"run.inp", "output\nmcname f\n/output\n"}}, {"export", "--run", "run.inp", "o.xyz"},
       "Problem! Cannot read file f.frames"},
      {"bad table line", {{"run.inp", "output\nmcname f\n/output\n"}, {"f.frames", "# trial energy file\n5 x f5.cif\n"}},
       {"export", "--run", "run.inp", "o.xyz"}, "ERROR: line 2 of f.frames has no energy: 5 x f5.cif"},
      {"short table line", {{"f00000005.cif", frame}, {"f.frames", "# trial energy file\n5 -1\n"}},
       {"export", "f00000005.cif", "o.xyz"}, "ERROR: line 2 of f.frames is not \"trial energy file\": 5 -1"},
      {"frames of another structure",
       {{"run.inp", "input\nstructure s.cif\n/input\noutput\nmcname f\n/output\n"}, {"f00000005.cif", frame},
        {"s.cif", frame.substr(0, frame.size() - 14)}, {"f.frames", "# trial energy file\n5 -1 f00000005.cif\n"}},
       {"export", "--run", "run.inp", "o.xyz"},
       "ERROR: the frames do not hold the atoms of s.cif, the structure run.inp starts from."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runprogram(VORNAX_CIF_EXE, c.files, c.args);
    EXPECT_EQ(r.status, 1);
    // Fatal, because lines[0] is read next.
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], c.message) << r.errtext;
    // A failed export must not leave an output file.
    EXPECT_FALSE(r.exists("o.xyz"));
  }
}

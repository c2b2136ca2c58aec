// The record of data/: every file of data/p1 comes from its original in
// data/original. Six are made by the vornax-cif import command that
// data/SOURCES.md gives, run here as written there; the primitive cells and
// the supercell, which no vornax-cif option makes, hold the atoms of the
// imported conventional cell (all but 12 of ZIF-8's methyl H) in the new cell
// SOURCES.md names.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "readcif.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "vornaxcif.h"

namespace {

struct Crystal {
  std::array<double, 6> params{};
  gemmi::UnitCell cell;
  std::vector<CifAtom> atoms;
};

// Reads a P1 file through the tool's own gemmi reader (no symmetry applied:
// every file compared here is P1).
Crystal readcrystal(const std::string& path)
{
  Crystal c;
  CaptureErr quiet;
  gemmi::cif::Document doc;
  std::vector<CifSite> sites;
  gemmi::cif::Block* block = nullptr;
  const bool ok = readdocument(quiet.log, path, doc) && (block = siteblock(quiet.log, doc, path)) != nullptr &&
                  readcell(quiet.log, *block, path, c.params) && readsites(quiet.log, *block, path, sites);
  EXPECT_TRUE(ok) << path << ": " << quiet.str();
  if (!ok) return c;
  c.cell.set(c.params[0], c.params[1], c.params[2], c.params[3], c.params[4], c.params[5]);
  for (const CifSite& s : sites) c.atoms.push_back(CifAtom{s.element, s.frac, 0});
  return c;
}

std::map<std::string, int> composition(const Crystal& c)
{
  std::map<std::string, int> count;
  for (const CifAtom& a : c.atoms) ++count[a.element];
  return count;
}

constexpr double tolerance = 1e-3;  // angstrom; same-element atoms are at least 0.5 apart

// For each atom (fractional coordinates in the cell of to), whether an atom of
// the same element of to lies within the tolerance, periodic images included.
std::vector<bool> matched(const std::vector<CifAtom>& atoms, const Crystal& to)
{
  CellBins bins;
  bins.setup(to.cell, 0.5);
  for (std::size_t i = 0; i < to.atoms.size(); ++i) bins.add(static_cast<int>(i), to.atoms[i].frac);
  std::vector<bool> found(atoms.size(), false);
  for (std::size_t i = 0; i < atoms.size(); ++i)
    bins.foreachnear(atoms[i].frac, tolerance, [&](int j, const gemmi::Position&) {
      if (to.atoms[static_cast<std::size_t>(j)].element == atoms[i].element) found[i] = true;
    });
  return found;
}

std::vector<CifAtom> unmatched(const std::vector<CifAtom>& atoms, const Crystal& to)
{
  const std::vector<bool> found = matched(atoms, to);
  std::vector<CifAtom> lost;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (!found[i]) lost.push_back(atoms[i]);
  return lost;
}

std::string describe(const std::vector<CifAtom>& atoms)
{
  std::string text;
  for (std::size_t i = 0; i < atoms.size() && i < 5; ++i)
    text += " " + atoms[i].element + " (" + std::to_string(atoms[i].frac.x) + ", " + std::to_string(atoms[i].frac.y) +
            ", " + std::to_string(atoms[i].frac.z) + ")";
  return text;
}

std::string sourcesmd() { return readtextfile(datapath("SOURCES.md")); }

// Runs one import as SOURCES.md writes it (from the data folder, the output
// into p1/), in a scratch copy of that layout.
Crystal imported(const std::string& original, const std::string& p1)
{
  RunResult r = runprogram(VORNAX_CIF_EXE,
                           {{"original/" + original, readtextfile(datapath("original/" + original))}, {"p1/.keep", ""}},
                           {"import", "original/" + original, "p1/" + p1});
  EXPECT_EQ(r.status, 0) << r.errtext;
  return readcrystal(r.dir + "/p1/" + p1);
}

void expectsamecell(const std::array<double, 6>& got, const std::array<double, 6>& want)
{
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "cell value " << i;
}

}  // namespace

TEST(DataSources, EachImportCommandReproducesItsP1File)
{
  struct Case {
    const char* original;
    const char* p1;
  };
  const Case cases[] = {
      {"ZIF-8.cif", "ZIF-8.cif"},      {"IRMOF-1.cif", "IRMOF-1.cif"}, {"Cu-BTC.cif", "HKUST-1.cif"},
      {"UiO66_Zr_opt.cif", "UiO-66.cif"}, {"ZIF-1.cif", "ZIF-1.cif"},  {"MIL-47.cif", "MIL-47.cif"},
  };
  const std::string record = sourcesmd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p1);
    const std::string command = std::string("vornax-cif import original/") + c.original + " p1/" + c.p1 + "\n";
    EXPECT_NE(record.find("    " + command), std::string::npos) << "data/SOURCES.md lacks the line " << command;
    const Crystal made = imported(c.original, c.p1);
    const Crystal kept = readcrystal(datapath(std::string("p1/") + c.p1));
    ASSERT_FALSE(made.atoms.empty());
    expectsamecell(made.params, kept.params);
    EXPECT_EQ(composition(made), composition(kept));
    ASSERT_EQ(made.atoms.size(), kept.atoms.size());
    // Both ways, so that each atom has its own partner whatever the order.
    const std::vector<CifAtom> extra = unmatched(made.atoms, kept), missing = unmatched(kept.atoms, made);
    EXPECT_TRUE(extra.empty()) << extra.size() << " imported atoms not in the file:" << describe(extra);
    EXPECT_TRUE(missing.empty()) << missing.size() << " atoms of the file not imported:" << describe(missing);
  }
}

TEST(DataSources, PrimitiveCellsAndSupercellHoldTheImportedAtoms)
{
  // Rows: the new cell vectors in units of the conventional ones, as
  // SOURCES.md gives them. lostH: H atoms of the conventional cell that the
  // new cell does not carry (ZIF-8's methyl H are not all related by the
  // body-centring; the primitive cell keeps the first copy of each).
  struct Case {
    const char* original;
    const char* conventional;
    const char* p1;
    const char* rows;
    std::array<std::array<double, 3>, 3> m;
    std::size_t lostH;
  };
  const Case cases[] = {
      {"ZIF-8.cif", "ZIF-8.cif", "ZIF-8-primitive.cif", "-1/2 1/2 1/2; 1/2 -1/2 1/2; 1/2 1/2 -1/2",
       {{{-0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, 0.5, -0.5}}}, 12},
      {"IRMOF-1.cif", "IRMOF-1.cif", "IRMOF-1-primitive.cif", "0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0",
       {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}}, 0},
      {"Cu-BTC.cif", "HKUST-1.cif", "HKUST-1-primitive.cif", "0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0",
       {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}}, 0},
      {"UiO66_Zr_opt.cif", "UiO-66.cif", "UiO-66-primitive.cif", "0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0",
       {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}}, 0},
      {"MIL-47.cif", "MIL-47.cif", "MIL-47-2x1x1.cif", "2 0 0; 0 1 0; 0 0 1", {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0},
  };
  const std::string record = sourcesmd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p1);
    EXPECT_NE(record.find(std::string("| `") + c.p1 + "` | `original/" + c.original + "` | " + c.rows + " |"),
              std::string::npos)
        << "data/SOURCES.md lacks the row of " << c.p1;
    const Crystal conv = imported(c.original, c.conventional);
    const Crystal made = readcrystal(datapath(std::string("p1/") + c.p1));
    ASSERT_FALSE(conv.atoms.empty());
    ASSERT_FALSE(made.atoms.empty());
    const gemmi::Mat33 m(c.m[0][0], c.m[0][1], c.m[0][2], c.m[1][0], c.m[1][1], c.m[1][2], c.m[2][0], c.m[2][1],
                         c.m[2][2]);
    const double volumes = std::fabs(m.determinant());

    // The new cell is the one whose vectors are the rows of m: its metric is
    // m G m^T, G the conventional cell's.
    const gemmi::Mat33 orth = conv.cell.orth.mat.multiply(m.transpose());
    const gemmi::Mat33 metric = orth.transpose().multiply(orth);
    std::array<double, 6> want{};
    for (int i = 0; i < 3; ++i) want[static_cast<std::size_t>(i)] = std::sqrt(metric[i][i]);
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      want[static_cast<std::size_t>(3 + i)] =
          gemmi::deg(std::acos(metric[j][k] / (want[static_cast<std::size_t>(j)] * want[static_cast<std::size_t>(k)])));
    }
    expectsamecell(made.params, want);

    std::map<std::string, int> expected;
    for (const auto& [element, n] : composition(conv)) expected[element] = static_cast<int>(std::lround(n * volumes));
    EXPECT_EQ(composition(made), expected);
    // Fractional positions: conventional = m^T new, new = m^-T conventional.
    const gemmi::Mat33 tonew = m.transpose().inverse();
    std::vector<CifAtom> inconv, innew;
    for (const CifAtom& a : made.atoms)
      inconv.push_back(CifAtom{a.element, gemmi::Fractional(m.transpose().multiply(a.frac)), 0});
    for (const CifAtom& a : conv.atoms)
      innew.push_back(CifAtom{a.element, gemmi::Fractional(tonew.multiply(a.frac)), 0});
    // An atom of the file is an atom of the original when it lies on one
    // modulo the conventional lattice or the new one (whichever holds the
    // other: the primitive lattice holds the conventional one, the
    // conventional lattice the supercell's).
    Crystal convinnew = made;
    convinnew.atoms = innew;
    const std::vector<bool> onconv = matched(inconv, conv), onnew = matched(made.atoms, convinnew);
    std::vector<CifAtom> foreign;
    for (std::size_t i = 0; i < made.atoms.size(); ++i)
      if (!onconv[i] && !onnew[i]) foreign.push_back(made.atoms[i]);
    const std::vector<CifAtom> lost = unmatched(innew, made);
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " atoms of the file not in the original:" << describe(foreign);
    EXPECT_EQ(lost.size(), c.lostH) << describe(lost);
    for (const CifAtom& a : lost) EXPECT_EQ(a.element, "h");
  }
}

// A constant-pressure run on a cell narrower than volume trials keep: when
// no trial cell, or hardly any, reaches the width, the run says so before
// trial 1 (after the note on the width) and again in its statistics, with the
// supercell and the cut-off that give the volume room, as commands.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// Three carbon-hydrogen clusters in a cubic cell of side L; the carbons
// feel a well out to 12 A, so trials keep a cross-cell distance of 12 A.
std::string narrowcif(double L)
{
  std::ostringstream out;
  out << "data_pairs\n_cell_length_a " << L << "\n_cell_length_b " << L << "\n_cell_length_c " << L
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  const double centres[3][3] = {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {0.3, 0.8, 0.6}};
  for (int n = 0; n < 3; ++n) {
    const double* c = centres[n];
    out << "c c" << n + 1 << ' ' << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
    out << "h h" << n + 1 << ' ' << c[0] + 0.2 / L << ' ' << c[1] << ' ' << c[2] << '\n';
  }
  return out.str();
}

std::string narrowinput(const std::string& volume)
{
  return "element\nc 0.01\nh 0.01\n/element\ninput\nstructure pairs.cif\nmcpot cc.pot\n/input\n"
         "bond within 1.2\nc c h\n/bond\noption\nseed 3\nmct 300\nmcrun 300\nmcfreq 300\n" +
         volume + "\n/option\noutput\nmcname pairs\n/output\n";
}

const char* const widthnote =
    "NOTE: shortest cross-cell distance 10.000 is below the 12.000 volume trials keep; only cells that reach it "
    "are accepted.";
const char* const nevernote =
    "NOTE: no volume trial can widen this cell to 12.000: every one is rejected and this constant-pressure run "
    "keeps its volume.";
const char* const supercellnote =
    "NOTE: a larger supercell gives the run room: make it from the P1 structure this one was prepared from and "
    "prepare it again, vornax-cif supercell CRYSTAL.cif CRYSTAL-2x2x2.cif 2 2 2 (or let vornax-cif import CIF "
    "--study DIR choose it).";
const char* const cutoffnote =
    "NOTE: or a shorter cut-off fits this cell: vornax-cif potentials STRUCTURE.cif --cutoff 9.500 -o "
    "POTENTIALS.pot, for the tables the run reads.";

}  // namespace

TEST(NarrowCell, SaidBeforeTrialOneAndInTheStatistics)
{
  struct Case {
    double L;
    std::string volume;
    std::vector<std::string> notes;  // in order, after the width note; empty: no note on the width at all
    bool closing;                    // the statistics' note on cell rejections
  };
  const std::vector<Case> cases = {
      // ln V moves by at most 0.05: lengths by 1.7%, never the 20% needed.
      {20, "mcvolume 20 0.05 1 iso", {widthnote, nevernote, supercellnote, cutoffnote}, true},
      // Up to 0.6 in ln V: the trials above 3 ln 1.2 = 0.547 reach it, 4.4% of them.
      {20, "mcvolume 20 0.6 1 iso",
       {widthnote,
        "NOTE: only about 5% of the volume trials can widen this cell to 12.000: nearly all are rejected and the "
        "volume hardly moves.",
        supercellnote, cutoffnote},
       true},
      // Each component by at most 0.02 x 20 A.
      {20, "mcvolume 20 0.02 1 aniso", {widthnote, nevernote, supercellnote, cutoffnote}, true},
      // A cell wide enough: nothing said.
      {30, "mcvolume 20 0.05 1 iso", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume + " L " + std::to_string(c.L));
    RunResult r = runvornax({{"vnx.inp", narrowinput(c.volume)},
                             {"pairs.cif", narrowcif(c.L)},
                             {"cc.pot", "A well.\nPOT c c\n1.5 20\n2.0 -3\n3.0 -3\n12.0 0\nEND\n"}},
                            {"vnx.inp"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    int first = -1;
    for (std::size_t i = 0; i < r.lines.size() && first < 0; ++i)
      if (r.lines[i].rfind("Trial          1 ", 0) == 0) first = static_cast<int>(i);
    ASSERT_GE(first, 0);
    if (c.notes.empty()) {
      EXPECT_EQ(r.errtext.find("NOTE: shortest cross-cell"), std::string::npos);
      EXPECT_EQ(r.errtext.find("volume trials were rejected"), std::string::npos);
      continue;
    }
    const int at = r.lineindex(c.notes[0]);
    ASSERT_GE(at, 0) << r.errtext.substr(0, 3000);
    for (std::size_t k = 0; k < c.notes.size(); ++k)
      ASSERT_EQ(r.lines.at(static_cast<std::size_t>(at) + k), c.notes[k]);
    EXPECT_LT(at + static_cast<int>(c.notes.size()), first + 1);
    // The closing note follows the volume statistics, whose counts it repeats.
    int stats = -1;
    for (std::size_t i = 0; i < r.lines.size(); ++i)
      if (r.lines[i].rfind("Volume trials: ", 0) == 0) stats = static_cast<int>(i);
    ASSERT_GE(stats, 0);
    // "Volume trials: T Accepted: A Clash-rejected: C Cell-rejected: X"
    std::istringstream words(r.lines[static_cast<std::size_t>(stats)]);
    std::string w;
    int tried = 0, accepted = 0, clashed = 0, narrow = 0;
    words >> w >> w >> tried >> w >> accepted >> w >> clashed >> w >> narrow;
    ASSERT_GT(tried, 50);
    const std::string next = r.lines.at(static_cast<std::size_t>(stats) + 1);
    if (c.closing) {
      EXPECT_GE(10 * narrow, 9 * tried);
      EXPECT_EQ(next, "NOTE: " + std::to_string(narrow) + " of " + std::to_string(tried) +
                          " volume trials were rejected for a cell narrower than volume trials keep, so the volume "
                          "hardly moved: the NOTE before trial 1 gives the larger supercell (vornax-cif supercell) "
                          "or the shorter cut-off (vornax-cif potentials --cutoff) that lets it move.");
      if (c.notes[1] == nevernote) {
        EXPECT_EQ(narrow, tried);
      }
    } else {
      EXPECT_EQ(next.find("volume trials were rejected"), std::string::npos) << next;
    }
  }
}

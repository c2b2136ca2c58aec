// The run's invariants on a real framework, in process: after every trial the
// working structure equals the accepted one and the counters add up; after
// the run the kept energy equals the energy of the final structure; each
// Metropolis line agrees with its own dE, factor and roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include <vornax/bonding/clusters.h>
#include <vornax/bonding/records.h>
#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/structure/readcif.h>
#include "support/capture.h"
#include "support/e2e.h"
#include "support/potentialtext.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

// ZIF-8 prepared as the driver prepares it: bonds, TRANSFORM, polyhedra,
// linker clusters, shapes; then its potentials.
bool preparezif(Structure& s, MCPotentials& potentials)
{
  CaptureErr quiet;
  s = Structure();
  s.elements = zif8elements();
  if (!readcif(quiet.log, s, datapath("p1/ZIF-8.cif")) || !s.initialise(quiet.log, 3.0)) return false;
  preparezif8(quiet.log, s);
  const std::string potfile = scratchpath("zif.pot");
  std::ofstream(potfile) << zif8potentials;
  return mcpotentialsetup(quiet.log, potfile, s, 3.0, potentials);
}

std::vector<int> sortedbox(std::vector<int> box)
{
  std::sort(box.begin(), box.end());
  return box;
}

// Atoms, grid and clusters of the two structures agree. Box lists are
// compared as sets: a rejected trial takes its atoms out and puts them back
// at the end of their box's list in the working copy only.
void expectsamestate(const Structure& a, const Structure& b, int trial)
{
  SCOPED_TRACE(testing::Message() << "after trial " << trial);
  ASSERT_EQ(a.atoms.size(), b.atoms.size());
  for (std::size_t i = 0; i < a.atoms.size(); ++i) {
    const Atom &p = a.atoms[i], &q = b.atoms[i];
    ASSERT_TRUE(p.cart.x == q.cart.x && p.cart.y == q.cart.y && p.cart.z == q.cart.z) << "atom " << i + 1;
    ASSERT_TRUE(p.frac.x == q.frac.x && p.frac.y == q.frac.y && p.frac.z == q.frac.z) << "atom " << i + 1;
    ASSERT_EQ(std::vector<int>({p.gridx, p.gridy, p.gridz}), std::vector<int>({q.gridx, q.gridy, q.gridz}));
    ASSERT_EQ(p.inclusters, q.inclusters);
    ASSERT_EQ(p.role, q.role);
  }
  ASSERT_EQ(a.cell.grid.size(), b.cell.grid.size());
  std::size_t listed = 0;
  for (std::size_t k = 0; k < a.cell.grid.size(); ++k) {
    ASSERT_EQ(sortedbox(a.cell.grid[k]), sortedbox(b.cell.grid[k])) << "box " << k;
    listed += a.cell.grid[k].size();
    for (int atom : a.cell.grid[k]) {
      const Atom& at = a.atoms[static_cast<std::size_t>(atom)];
      ASSERT_EQ(static_cast<int>(k), a.cell.Ngrid(at.gridx, at.gridy, at.gridz)) << "atom " << atom + 1;
    }
  }
  ASSERT_EQ(listed, a.atoms.size());
  ASSERT_EQ(a.clusters.size(), b.clusters.size());
  for (std::size_t c = 0; c < a.clusters.size(); ++c) {
    const Cluster &p = a.clusters[c], &q = b.clusters[c];
    ASSERT_EQ(p.members, q.members) << "cluster " << c + 1;
    ASSERT_TRUE(p.centre.x == q.centre.x && p.centre.y == q.centre.y && p.centre.z == q.centre.z);
    ASSERT_EQ(p.shape.size(), q.shape.size());
    for (std::size_t k = 0; k < p.shape.size(); ++k)
      ASSERT_TRUE(p.shape[k].x == q.shape[k].x && p.shape[k].y == q.shape[k].y && p.shape[k].z == q.shape[k].z);
    ASSERT_EQ(p.oversized, q.oversized);
  }
}

struct RunCase {
  const char* what;
  bool small;
  double mct;
};

}  // namespace

TEST(RunInvariants, EveryTrialLeavesBothStructuresEqualAndTheEnergyKept)
{
  Random random;
  Structure base;
  MCPotentials potentials;
  ASSERT_TRUE(preparezif(base, potentials));
  ASSERT_EQ(base.clusters.size(), 36u);
  const RunCase cases[] = {{"big moves, very hot", false, 1.0e6}, {"big and small moves", true, 298.0},
                           {"small moves, hot", true, 5000.0}};
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    MCRunSettings settings;
    settings.mctrials = 600;
    settings.mcfreq = 1000000;
    settings.mct = c.mct;
    settings.cluster.use_small_move = c.small;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 9.0;
    settings.cluster.smallmovesize = 0.15;
    settings.dolog = true;
    settings.logfreq = 50;
    settings.maxradius = 1.1;
    settings.seed = 17;
    Structure structure = base, newstructure = base;
    MCRunState state;
    std::ostringstream log;
    int checked = 0;
    initialiseRandom(random, 17);
    CaptureErr err;
    setmessageprecision(err.log);  // as the driver leaves the stream before a run
    const bool ran = mcrun(err.log, random, settings, structure, newstructure, potentials, state, &log,
                           [&](const Structure& s, const Structure& n, const MCRunState& st) {
                             ++checked;
                             EXPECT_EQ(st.accepted + st.rejected, st.tried);
                             if (!testing::Test::HasFatalFailure()) expectsamestate(s, n, st.tried);
                           });
    ASSERT_TRUE(ran);
    EXPECT_EQ(checked, 600);
    // The energy kept by accepted differences is the final structure's.
    const double total = mcenergy(structure, potentials);
    EXPECT_NEAR(state.oldenergy, total, 1e-7 * std::max(1.0, std::fabs(total)));

    // Log lines: accepted + rejected = tried on every one.
    std::istringstream loglines(log.str());
    int lines = 0;
    for (std::string line; std::getline(loglines, line) && line.rfind("End MCRUN", 0) != 0;) {
      std::istringstream f(line);
      long long tried = 0, accepted = 0, clash = 0, link = 0, rejected = 0;
      double energy = 0.0;
      f >> tried >> energy >> accepted >> clash >> link >> rejected;
      EXPECT_EQ(tried, 50 * ++lines);
      EXPECT_EQ(accepted + rejected, tried) << line;
      EXPECT_LE(clash, rejected);
      EXPECT_EQ(link, 0);
    }
    EXPECT_EQ(lines, 12);

    // Each energy test as written: dE < 0 accepts without a roll, otherwise
    // the factor is exp(-1000 dE / (R T)) and the trial passes when it beats the roll.
    const std::regex metro("dE: +(-?[0-9]+\\.[0-9]{3}) (Accepting\\.|Met: ([0-9]+\\.[0-9]{3}) Roll: ([0-9]\\.[0-9]{3}) , "
                           "(accepting|rejecting)\\.)$");
    int accepts = 0, metropolis = 0, metrorejects = 0, clashes = 0;
    for (const std::string& line : err.lines()) {
      if (line.find("Rejecting clash with atom ") != std::string::npos) ++clashes;
      std::smatch m;
      if (!std::regex_search(line, m, metro)) continue;
      const double dE = std::stod(m[1].str());
      if (m[2].str() == "Accepting.") {
        EXPECT_LT(dE, 0.0005) << line;
        ++accepts;
        continue;
      }
      ++metropolis;
      EXPECT_GE(dE, -0.0005) << line;
      const double met = std::stod(m[3].str()), roll = std::stod(m[4].str());
      const double k = 1000.0 / (settings.gasconst * settings.mct);
      EXPECT_NEAR(met, std::exp(-k * dE), 0.0006 + k * std::exp(-k * dE) * 0.0006) << line;
      const bool accepted = m[5].str() == "accepting";
      if (met != roll) {
        EXPECT_EQ(accepted, met > roll) << line;
      }
      accepts += accepted ? 1 : 0;
      metrorejects += accepted ? 0 : 1;
    }
    EXPECT_EQ(accepts, state.accepted);
    EXPECT_EQ(clashes, state.clashrejected);
    EXPECT_EQ(metrorejects + clashes, state.rejected);
    EXPECT_GT(state.accepted, 0);
    EXPECT_GT(metrorejects, 0);
    if (!c.small) {
      EXPECT_GT(clashes, 0);
    }
  }
}

namespace {

// Compact rigid clusters of 3 to 6 atoms (c, o, zn, h, n; some o and n made
// reactive virtual, so that the shadow rule takes part) around random centres,
// a quarter of them on a face of a grid box or of the cell, and one cluster
// of 12 atoms spread over 4 A, wider than any neighbour-list skin would be.
Structure clusteredcell(const std::vector<double>& params, int nclusters, unsigned seed, bool wide)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Cell cell;
  cell.params = params;
  {
    CaptureErr quiet;
    cell.makecell(quiet.log);
    cell.makestar(quiet.log);
    cell.makegrid(quiet.log);
  }
  const char* names[] = {"c", "o", "zn", "h", "n"};
  Structure s;
  s.elements = {Element("c", 0, 0.7), Element("o", 1, 0.6), Element("zn", -1, 1.0), Element("h", 0, 0.3),
                Element("n", 1, 0.7)};
  s.cell.params = params;
  std::vector<std::vector<int>> members;
  for (int c = 0; c < nclusters + (wide ? 1 : 0); ++c) {
    const bool big = c == nclusters;
    Vector f(u(rng), u(rng), u(rng));
    // Box faces below half the cell only: two atoms exactly half a cell apart
    // along an axis have two images in a skewed cell (the wrap sends both +0.5
    // and -0.5 to -0.5), so their term depends on which of them owns it, and
    // the energy kept by differences follows whichever moved.
    if (rng() % 4 == 0) f.x = static_cast<double>(rng() % static_cast<unsigned>((cell.nx + 1) / 2)) / cell.nx;
    if (rng() % 4 == 0) f.z = 0.0;
    const Vector centre = cell.fractocart(f);
    const int n = big ? 12 : 3 + static_cast<int>(rng() % 4);
    const double spread = big ? 4.0 : 1.4;
    members.emplace_back();
    for (int k = 0; k < n; ++k) {
      const Vector offset = k == 0 ? nullvec : spread * Vector(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      const Vector at = wrapfracpos(cell.carttofrac(centre + offset));
      members.back().push_back(static_cast<int>(s.atoms.size()));
      Atom a;
      a.name = names[rng() % 5];
      a.frac = at;
      s.atoms.push_back(a);
    }
  }
  {
    CaptureErr quiet;
    EXPECT_TRUE(s.initialise(quiet.log, 3.0)) << quiet.str();
  }
  for (Atom& a : s.atoms)
    if (a.role == rolereactive && rng() % 2 == 0) a.role = rolereactivevirtual;
  for (const std::vector<int>& m : members) {
    Cluster c;
    c.members = m;
    for (int a : m) s.atoms[static_cast<std::size_t>(a)].inclusters.push_back(static_cast<int>(s.clusters.size()));
    formcluster(s, c);
    s.clusters.push_back(c);
  }
  return s;
}

}  // namespace

TEST(RunInvariants, EveryTrialKeepsTheEnergyOnCubicOrthorhombicSkewedAndNarrowCells)
{
  struct CellRun {
    const char* what;
    std::vector<double> params;
    int clusters;
    bool wide;
  };
  const CellRun cells[] = {
      {"cubic", {19, 19, 19, 90, 90, 90}, 40, true},
      {"orthorhombic", {13, 24, 17.5, 90, 90, 90}, 40, true},
      {"skewed triclinic", {17, 18, 21, 70, 110, 125}, 40, true},
      {"very skewed triclinic", {15, 16, 27, 60, 62, 58}, 35, true},
      {"narrow orthogonal", {5.5, 6, 7.5, 90, 90, 90}, 3, false},
      {"narrow triclinic", {6.5, 5.5, 8, 75, 100, 110}, 3, false},
  };
  struct Moves {
    const char* what;
    double bigprob, smallprob, size;
    bool collective;
  };
  const Moves moves[] = {{"small moves", 0.0, 1.0, 0.4, false},
                         {"big and small moves", 1.0, 2.0, 0.8, false},
                         {"collective", 1.0, 3.0, 0.5, true}};
  for (const CellRun& cr : cells)
    for (const Moves& mv : moves) {
      SCOPED_TRACE(testing::Message() << cr.what << ", " << mv.what);
      Structure base = clusteredcell(cr.params, cr.clusters, 11, cr.wide);
      const MCPotentials potentials = potentialsfromtext(
          base,
          "pot c c\n0.8 40\n1.5 -2\n3 -1\n12 0\nend\n"
          "pot c o 1\n1 10\n2 -3\n7 0\nend\n"
          "pot o o 22\n1 5\n3 -6\n5 0\nend\n"
          "pot o zn\n1.5 30\n2 -20\n4 -2\n8 0\nend\n"
          "pot n o 12\n0 -50\n1 -10\n2 0\nend\n"
          "pot h c\n1 3\n2 -1\n6 0\nend\n");
      MCRunSettings settings;
      settings.mctrials = 250;
      settings.mcfreq = 1000000;
      settings.mct = 3000.0;
      settings.cluster.use_small_move = true;
      settings.cluster.bigprob = mv.bigprob;
      settings.cluster.smallprob = mv.smallprob;
      settings.cluster.smallmovesize = mv.size;
      settings.maxradius = 1.0;
      settings.mcvdwtol = 0.6;
      settings.cluster.doCollective = mv.collective;
      settings.doOverlaps = mv.collective;
      settings.cluster.pCollective = 0.5;
      settings.cluster.pLink = 0.5;
      Structure structure = base, newstructure = base;
      MCRunState state;
      if (mv.collective) {
        findOverlap(structure, state.overlapArray);
        state.cluster.groupsMade = {0};
        state.cluster.groupsAccepted = {0};
      }
      Random random;
      initialiseRandom(random, 23);
      CaptureErr err;
      setmessageprecision(err.log);
      int checked = 0;
      const bool ran = mcrun(err.log, random, settings, structure, newstructure, potentials, state, nullptr,
                             [&](const Structure& s, const Structure& n, const MCRunState& st) {
                               ++checked;
                               if (testing::Test::HasFatalFailure()) return;
                               expectsamestate(s, n, st.tried);
                               const double total = mcenergy(s, potentials);
                               ASSERT_NEAR(st.oldenergy, total, 1e-9 * std::max(1.0, std::fabs(total)) + 1e-10 * st.tried)
                                   << "after trial " << st.tried;
                             });
      ASSERT_TRUE(ran) << err.str();
      EXPECT_EQ(checked, 250);
      EXPECT_GT(state.accepted, 10);
    }
}

TEST(RunInvariants, ARunResumedFromItsStructuresRepeatsTheUninterruptedOne)
{
  // The sums' pair lists are made afresh when a run starts; a run stopped
  // after some trials and started again from its structures, counters and
  // generator must go on exactly as the run that was never stopped: the
  // same trial lines, the same positions bit for bit after every trial.
  struct CellRun {
    const char* what;
    std::vector<double> params;
    int clusters;
    bool wide;
  };
  const CellRun cells[] = {
      {"cubic", {19, 19, 19, 90, 90, 90}, 40, true},
      {"orthorhombic", {13, 24, 17.5, 90, 90, 90}, 40, true},
      {"skewed triclinic", {17, 18, 21, 70, 110, 125}, 40, true},
      {"narrow triclinic", {6.5, 5.5, 8, 75, 100, 110}, 3, false},
  };
  const char* potentialtext =
      "pot c c\n0.8 40\n1.5 -2\n3 -1\n12 0\nend\n"
      "pot c o 1\n1 10\n2 -3\n7 0\nend\n"
      "pot o o 22\n1 5\n3 -6\n5 0\nend\n"
      "pot o zn\n1.5 30\n2 -20\n4 -2\n8 0\nend\n"
      "pot h c\n1 3\n2 -1\n6 0\nend\n";
  const int trials = 240, stop = 97;
  for (const CellRun& cr : cells) {
    SCOPED_TRACE(cr.what);
    const Structure base = clusteredcell(cr.params, cr.clusters, 5, cr.wide);
    const MCPotentials potentials = potentialsfromtext(base, potentialtext);
    MCRunSettings settings;
    settings.mctrials = trials;
    settings.mcfreq = 1000000;
    settings.mct = 3000.0;
    settings.cluster.use_small_move = true;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 6.0;
    settings.cluster.smallmovesize = 0.6;
    settings.maxradius = 1.0;
    settings.mcvdwtol = 0.6;
    // Positions after each trial, and the trial lines from a given trial on.
    using Positions = std::vector<double>;
    const auto positions = [](const Structure& s) {
      Positions p;
      for (const Atom& a : s.atoms) p.insert(p.end(), {a.cart.x, a.cart.y, a.cart.z});
      return p;
    };
    const auto trialsfrom = [](const std::vector<std::string>& lines, int first) {
      std::vector<std::string> kept;
      bool on = false;
      for (const std::string& line : lines) {
        if (line.rfind("Trial ", 0) == 0 && std::stoi(line.substr(6)) >= first) on = true;
        if (line.rfind("End MCRUN", 0) == 0) break;
        if (on) kept.push_back(line);
      }
      return kept;
    };
    std::vector<Positions> whole, resumed;
    std::vector<std::string> wholelines, resumedlines;
    std::int32_t accepted = 0;
    {
      Structure structure = base, newstructure = base;
      MCRunState state;
      Random random;
      initialiseRandom(random, 31);
      CaptureErr err;
      setmessageprecision(err.log);
      ASSERT_TRUE(mcrun(err.log, random, settings, structure, newstructure, potentials, state, nullptr,
                        [&](const Structure& s, const Structure&, const MCRunState&) { whole.push_back(positions(s)); }));
      wholelines = trialsfrom(err.lines(), stop + 1);
      accepted = state.accepted;
    }
    {
      Structure structure = base, newstructure = base;
      MCRunState state;
      Random random;
      initialiseRandom(random, 31);
      MCRunSettings first = settings;
      first.mctrials = stop;
      const MCTrialHook keep = [&](const Structure& s, const Structure&, const MCRunState&) {
        resumed.push_back(positions(s));
      };
      {
        CaptureErr err;
        setmessageprecision(err.log);
        ASSERT_TRUE(mcrun(err.log, random, first, structure, newstructure, potentials, state, nullptr, keep));
      }
      CaptureErr err;
      setmessageprecision(err.log);
      ASSERT_TRUE(mcrun(err.log, random, settings, structure, newstructure, potentials, state, nullptr, keep));
      resumedlines = trialsfrom(err.lines(), stop + 1);
      EXPECT_EQ(state.accepted, accepted);
    }
    ASSERT_EQ(resumed.size(), whole.size());
    for (std::size_t t = 0; t < whole.size(); ++t) ASSERT_TRUE(resumed[t] == whole[t]) << "after trial " << t + 1;
    EXPECT_GT(wholelines.size(), static_cast<std::size_t>(trials - stop - 1));
    EXPECT_EQ(resumedlines, wholelines);
    EXPECT_GT(accepted, 20);
  }
}

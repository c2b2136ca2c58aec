// The run's invariants on a real framework, in process: after every trial the
// working structure equals the accepted one and the counters add up; after
// the run the kept energy equals the energy of the final structure; each
// Metropolis line agrees with its own dE, factor and roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include <vornax/bonding/records.h>
#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/structure/readcif.h>
#include "support/capture.h"
#include "support/e2e.h"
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
    settings.use_small_move = c.small;
    settings.bigprob = 1.0;
    settings.smallprob = 9.0;
    settings.smallmovesize = 0.15;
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

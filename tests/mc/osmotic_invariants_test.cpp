// Guests in a framework whose cell changes, in process, watched by the run's
// hook: after every trial of every kind (insertion, deletion, translation,
// rotation, reinsertion, Widom, cluster trials and volume trials) the kept
// energy equals the framework's full energy plus the guests' summed afresh
// in the current cell, the guests' kept energy equals theirs, the working
// copy equals the accepted structure, the grid and the clusters' shapes
// agree with the cell, every guest keeps its shape and its centre inside the
// cell; on the cubic ZIF-8 cell and its skewed primitive cell, iso and aniso.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/mc/volume.h>
#include <vornax/structure/readcif.h>
#include "mc/guesttables.h"
#include "mc/structurechecks.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

// Every step must succeed for the result to be true; the first failure returns false and the test
// stops at its ASSERT. The structure is reset first, so nothing of an earlier case's cell or atoms
// carries over, and the potentials come last because their setup takes the initialised structure.
bool prepare(const std::string& cif, Structure& s, MCPotentials& potentials)
{
  CaptureErr quiet;
  s = Structure();
  s.elements = zif8elements();
  if (!readcif(quiet.log, s, datapath(cif)) || !s.initialise(quiet.log, 3.0)) return false;
  preparezif8(quiet.log, s);
  const std::string potfile = scratchpath("osmoticzif.pot");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before mcpotentialsetup reads it.
  std::ofstream(potfile) << zif8potentials;
  return mcpotentialsetup(quiet.log, potfile, s, 3.0, potentials);
}

// Methane and two-site nitrogen with the framework's species and each
// other, with the tail lines.
bool guestsettings(GuestSettings& g)
{
  // Unlike pairs are mixed from the single-species values: geometric mean of the depths,
  // arithmetic mean of the diameters. For ch4 with zn that is sqrt(1.23 * 0.52) = 0.80 and (3.73 +
  // 2.46) / 2 = 3.095 A, so ljtable starts at ceil(26.3) / 10 = 2.7 A and runs to 5.5 A.
  std::ostringstream pots;
  const char* labels[] = {"ch4", "n2"};
  const double eps[] = {1.23, 0.30}, sig[] = {3.73, 3.31};
  const char* species[] = {"zn", "n", "c", "h"};
  const double feps[] = {0.52, 0.29, 0.44, 0.18}, fsig[] = {2.46, 3.26, 3.43, 2.57};
  for (int a = 0; a < 2; ++a) {
    for (int f = 0; f < 4; ++f)
      pots << ljtable(labels[a], species[f], std::sqrt(eps[a] * feps[f]), 0.5 * (sig[a] + fsig[f]), 5.5);
    // Starting at b = a writes each guest pair once: ch4-ch4, ch4-n2 and n2-n2, which makes eleven
    // tables with the eight guest-framework ones.
    for (int b = a; b < 2; ++b) {
      pots << ljtable(labels[a], labels[b], std::sqrt(eps[a] * eps[b]), 0.5 * (sig[a] + sig[b]), 5.5);
      g.tails.push_back({labels[a], labels[b], std::sqrt(eps[a] * eps[b]), 0.5 * (sig[a] + sig[b])});
    }
    // Of the framework species only c, index 2 of feps and fsig, gets a tail line with each guest.
    g.tails.push_back({labels[a], "c", std::sqrt(eps[a] * feps[2]), 0.5 * (sig[a] + fsig[2])});
  }
  const std::string potfile = scratchpath("osmoticguests.pot"), methane = scratchpath("osmoticmethane.guest"),
                    nitrogen = scratchpath("osmoticnitrogen.guest");
  // As in prepare, each file is closed by the end of its statement, before the readers below open
  // it.
  std::ofstream(potfile) << pots.str();
  std::ofstream(methane) << methaneguest;
  std::ofstream(nitrogen) << nitrogenguest;
  CaptureErr quiet;
  g.doGuests = true;
  g.potfile = potfile;
  if (!readpotential(quiet.log, potfile, g.pots)) return false;
  std::string problem;
  for (const std::string& file : {methane, nitrogen}) {
    GuestComponent c;
    c.file = file;
    // The two components together make 10, well below the 50 the test sets as the volume trials'
    // pressure.
    c.pressure = 5.0;
    if (!readguestcomponent(file, c, problem)) return false;
    g.components.push_back(c);
  }
  return true;
}

struct OsmoticCase {
  const char* cif;
  bool aniso;
  double step;
  bool tail;
};

}  // namespace

TEST(OsmoticInvariants, EveryTrialOfEveryKindKeepsTheFullEnergy)
{
  // Each cell runs iso and aniso, and the tail is on in one case of each cell and of each mode.
  // The aniso cases take half the step.
  const OsmoticCase cases[] = {{"p1/ZIF-8.cif", false, 0.02, false},
                               {"p1/ZIF-8.cif", true, 0.01, true},
                               {"p1/ZIF-8-primitive.cif", false, 0.02, true},
                               {"p1/ZIF-8-primitive.cif", true, 0.01, false}};
  for (const OsmoticCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cif << (c.aniso ? " aniso" : " iso") << (c.tail ? " tail" : ""));
    Structure base;
    MCPotentials potentials;
    ASSERT_TRUE(prepare(c.cif, base, potentials));
    MCRunSettings settings;
    settings.mctrials = 1500;
    settings.mcfreq = 1000000;
    settings.mct = 298.0;
    settings.cluster.use_small_move = true;
    settings.cluster.smallmovesize = 0.1;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 19.0;
    settings.maxradius = 1.1;
    ASSERT_TRUE(guestsettings(settings.guests));
    settings.guests.tail = c.tail;
    settings.guests.weights = GuestWeights{2.0, 1.0, 1.0, 0.5, 0.2};
    settings.volume.doVolume = true;
    settings.volume.pressure = 50.0;
    settings.volume.volumestep = c.step;
    settings.volume.volumeweight = 0.5;
    settings.volume.volumeaniso = c.aniso;
    settings.volume.volumelength = std::cbrt(cellvolume(base.cell));
    Structure structure = base, newstructure = base;
    MCRunState state;
    // The kept energy has to start at the framework's own value, since the run begins without
    // guests and the hook compares the kept energy with a full sum.
    state.oldenergy = mcenergy(base, potentials);
    Random random;
    initialiseRandom(random, 37);
    CaptureErr err;
    setmessageprecision(err.log);
    std::int32_t acceptedwithguests = 0;
    const bool ran = mcrun(
        err.log, random, settings, structure, newstructure, potentials, state, nullptr,
        [&](const Structure& s, const Structure& n, const MCRunState& st) {
          // An ASSERT in the hook leaves only the lambda, not mcrun, so the run goes on; this
          // return keeps one failure from being repeated at every later trial. The flag belongs to
          // the whole test, so it silences the hook in the remaining cases too.
          if (testing::Test::HasFatalFailure()) return;
          ASSERT_EQ(st.accepted + st.rejected, st.tried);
          // The tables are built again from the current structure at each call, so the reference
          // energy owes nothing to what the run keeps.
          const GuestTables tables = guesttables(settings.guests, s);
          ASSERT_TRUE(tables.problem.empty()) << tables.problem;
          const double guests =
              totalguestenergy(tables, s, st.guests.molecules) + guesttailenergy(tables, st.guests.molecules);
          const double total = mcenergy(s, potentials) + guests;
          // The tolerance is relative with a floor of 1e-9: a total of -5000 may be off by 5e-6,
          // one of 0.2 by 1e-9.
          ASSERT_NEAR(st.oldenergy, total, 1e-9 * std::max(1.0, std::fabs(total))) << "trial " << st.tried;
          ASSERT_NEAR(st.guests.energy, guests, 1e-9 * std::max(1.0, std::fabs(guests))) << "trial " << st.tried;
          ASSERT_NEAR(st.guests.volume, cellvolume(s.cell), 1e-9 * cellvolume(s.cell)) << "trial " << st.tried;
          expectequal(s, n);
          expectconsistent(s, static_cast<int>(st.tried));
          for (const Guest& g : st.guests.molecules) {
            const Vector f = s.cell.carttofrac(g.centre);
            // The range is half open, so a centre at exactly 1.0 fails, and so does a NaN.
            for (double x : {f.x, f.y, f.z}) ASSERT_TRUE(x >= 0.0 && x < 1.0) << "trial " << st.tried << ": " << x;
            // The copy's sites are placed again from its component and compared directly, not up
            // to a lattice vector; 1e-20 is a squared distance, so a site may drift by 1e-10 A.
            Guest fresh = g;
            placeguest(settings.guests.components[static_cast<std::size_t>(g.component)], fresh);
            for (std::size_t k = 0; k < g.sites.size(); ++k) ASSERT_LT(sq(fresh.sites[k] - g.sites[k]), 1e-20);
          }
          if (st.volume.volumeaccepted > acceptedwithguests && !st.guests.molecules.empty())
            acceptedwithguests = st.volume.volumeaccepted;
        });
    ASSERT_TRUE(ran) << err.str().substr(0, 2000);
    std::cout << "volume trials " << state.volume.volumetried << ", accepted " << state.volume.volumeaccepted
              << " (with guests present: " << acceptedwithguests << ")\n";
    EXPECT_GT(acceptedwithguests, 8);
    // These floors keep the test from passing on a run where the hook hardly saw such moves.
    EXPECT_GT(state.cluster.smallmoves + state.cluster.bigmoves, 100);
    std::int64_t inserted = 0, deleted = 0, rotated = 0;
    for (const GuestTally& t : state.guests.tally) {
      inserted += t.insertaccepted;
      deleted += t.deleteaccepted;
      rotated += t.rotateaccepted;
    }
    EXPECT_GT(deleted, 10);
    EXPECT_GT(rotated, 10);
    // Summed over both components, the accepted insertions less the deletions must be the guests
    // left: 40 in and 25 out leave 15.
    EXPECT_EQ(inserted - deleted, static_cast<std::int64_t>(state.guests.molecules.size()));
    // The base structure was only copied from, so it still holds the starting cell edge.
    EXPECT_NE(structure.cell.params[0], base.cell.params[0]);
  }
}

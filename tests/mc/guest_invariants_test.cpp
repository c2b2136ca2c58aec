// Guests in a framework, in process, watched by the run's hook: after every
// trial the kept energy equals the framework's full energy plus the guests'
// summed afresh, every guest's sites sit where its centre and orientation
// put them, and the counters add up; with guests entering and leaving a
// rigid framework (one-site methane with two-site nitrogen) and a framework
// whose clusters move under them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/structure/readcif.h>
#include "mc/guesttables.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

// Gives each case its own ZIF-8 framework and potentials, stopping with false at the first reading
// or setup step that fails. The potentials go through a scratch file because mcpotentialsetup
// takes a path, and s must be initialised before it is handed over.
bool prepare(Structure& s, MCPotentials& potentials)
{
  CaptureErr quiet;
  s = Structure();
  s.elements = zif8elements();
  if (!readcif(quiet.log, s, datapath("p1/ZIF-8.cif")) || !s.initialise(quiet.log, 3.0)) return false;
  preparezif8(quiet.log, s);
  const std::string potfile = scratchpath("guestzif.pot");
  std::ofstream(potfile) << zif8potentials;
  return mcpotentialsetup(quiet.log, potfile, s, 3.0, potentials);
}

// Methane and nitrogen with every framework species and with each other.
bool guestsettings(GuestSettings& g, bool nitrogen)
{
  // Tables for both guests are written whatever the flag says; nitrogen only decides whether its
  // component joins the run at the end.
  std::ostringstream pots;
  const char* labels[] = {"ch4", "n2"};
  const double eps[] = {1.23, 0.30}, sig[] = {3.73, 3.31};
  const char* species[] = {"zn", "n", "c", "h"};
  const double feps[] = {0.52, 0.29, 0.44, 0.18}, fsig[] = {2.46, 3.26, 3.43, 2.57};
  // Unlike pairs mix by the geometric mean of eps and the arithmetic mean of sig: ch4 with zn gets
  // sqrt(1.23 * 0.52) = 0.80 and 0.5 * (3.73 + 2.46) = 3.095.
  for (int a = 0; a < 2; ++a) {
    for (int f = 0; f < 4; ++f)
      pots << ljtable(labels[a], species[f], std::sqrt(eps[a] * feps[f]), 0.5 * (sig[a] + fsig[f]), 5.5);
    // Starting at a gives each guest pair one table: ch4-ch4, ch4-n2, n2-n2. For a like pair the
    // mixing returns the label's own eps and sig.
    for (int b = a; b < 2; ++b) {
      pots << ljtable(labels[a], labels[b], std::sqrt(eps[a] * eps[b]), 0.5 * (sig[a] + sig[b]), 5.5);
      g.tails.push_back({labels[a], labels[b], std::sqrt(eps[a] * eps[b]), 0.5 * (sig[a] + sig[b])});
    }
    // Index 2 is c, the one framework species given a tail here. The list is filled in every case,
    // and the caller's tail switch decides on its use.
    g.tails.push_back({labels[a], "c", std::sqrt(eps[a] * feps[2]), 0.5 * (sig[a] + fsig[2])});
  }
  const std::string potfile = scratchpath("guests.pot"), methane = scratchpath("methane.guest"),
                    nitrogenfile = scratchpath("nitrogen.guest");
  std::ofstream(potfile) << pots.str();
  std::ofstream(methane) << methaneguest;
  std::ofstream(nitrogenfile) << nitrogenguest;
  CaptureErr quiet;
  g.doGuests = true;
  g.potfile = potfile;
  if (!readpotential(quiet.log, potfile, g.pots)) return false;
  std::string problem;
  GuestComponent c;
  c.file = methane;
  c.pressure = 5.0;
  if (!readguestcomponent(methane, c, problem)) return false;
  g.components.push_back(c);
  if (nitrogen) {
    // A fresh component keeps what was read for methane out of nitrogen's.
    c = GuestComponent();
    c.file = nitrogenfile;
    c.pressure = 3.0;
    if (!readguestcomponent(nitrogenfile, c, problem)) return false;
    g.components.push_back(c);
  }
  return true;
}

struct GuestCase {
  bool rigid;
  bool nitrogen;
  int trials;
  bool tail = false;
};

}  // namespace

TEST(GuestInvariants, EveryTrialKeepsTheFullEnergy)
{
  const GuestCase cases[] = {{true, true, 1500}, {false, false, 1500}, {false, true, 1500}, {true, true, 1500, true}};
  for (const GuestCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rigid ? "rigid" : "moving") << (c.nitrogen ? " with nitrogen" : "")
                                    << (c.tail ? " with the tail correction" : ""));
    Structure base;
    MCPotentials potentials;
    ASSERT_TRUE(prepare(base, potentials));
    MCRunSettings settings;
    settings.mctrials = c.trials;
    settings.mcfreq = 1000000;
    settings.mct = 298.0;
    settings.cluster.use_small_move = true;
    settings.cluster.smallmovesize = 0.1;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 19.0;
    settings.maxradius = 1.1;
    ASSERT_TRUE(guestsettings(settings.guests, c.nitrogen));
    settings.guests.rigidframework = c.rigid;
    settings.guests.tail = c.tail;
    // The third weight is zero when one-site methane is alone; only the nitrogen cases ask for
    // accepted rotations at the end.
    settings.guests.weights = GuestWeights{2.0, 1.0, c.nitrogen ? 1.0 : 0.0, 0.5, 0.2};
    Structure structure = base, newstructure = base;
    MCRunState state;
    // The run starts without guests, so the framework's energy is the whole energy. The hook
    // compares the kept value with a full sum, and a wrong start would shift every comparison.
    state.oldenergy = mcenergy(base, potentials);
    Random random;
    initialiseRandom(random, 31);
    CaptureErr err;
    setmessageprecision(err.log);
    std::int64_t most = 0, changes = 0;
    std::size_t before = 0;
    const bool ran = mcrun(
        err.log, random, settings, structure, newstructure, potentials, state, nullptr,
        [&](const Structure& s, const Structure&, const MCRunState& st) {
          // A failed ASSERT leaves only this lambda, not mcrun, so without this check one broken
          // trial would be reported again for each trial after it.
          if (testing::Test::HasFatalFailure()) return;
          ASSERT_EQ(st.accepted + st.rejected, st.tried);
          // Built anew from the structure the hook is handed, so the sums owe nothing to values
          // the run carries from trial to trial.
          const GuestTables tables = guesttables(settings.guests, s);
          const double guests = totalguestenergy(tables, s, st.guests.molecules) + guesttailenergy(tables, st.guests.molecules);
          if (c.tail && !st.guests.molecules.empty()) {
            // Without this the tail case could pass with a correction of zero and test nothing
            // more than the first case.
            ASSERT_NE(guesttailenergy(tables, st.guests.molecules), 0.0);
          }
          const double total = mcenergy(s, potentials) + guests;
          // The tolerance is relative but never below 1e-9: a total of -5000 may differ by 5e-6,
          // one of 0.2 by 1e-9.
          ASSERT_NEAR(st.oldenergy, total, 1e-9 * std::max(1.0, std::fabs(total))) << "trial " << st.tried;
          ASSERT_NEAR(st.guests.energy, guests, 1e-9 * std::max(1.0, std::fabs(guests))) << "trial " << st.tried;
          // The boxed sums of each molecule with the rest: twice the pairs
          // and once the framework make the sum of them all.
          GuestTables boxed = guesttables(settings.guests, s);
          // The sums below are meant to go through the boxes, so tables that are not binned would
          // leave that path untested.
          ASSERT_TRUE(boxed.binned);
          guestsboxed(boxed, s.cell, st.guests.molecules);
          double each = 0.0, framework = 0.0;
          for (std::size_t m = 0; m < st.guests.molecules.size(); ++m) {
            const Guest& g = st.guests.molecules[m];
            // Index m tells the sum which molecule is g itself, so that it is not paired with its
            // own entry in the list.
            each += guestenergy(boxed, s, st.guests.molecules, g, m);
            for (std::size_t k = 0; k < g.sites.size(); ++k)
              framework += sitewithframework(
                  boxed, s, boxed.sitetype[static_cast<std::size_t>(g.component)][k], g.sites[k]);
          }
          const double pairs = totalguestenergy(tables, s, st.guests.molecules);
          // With two guests, framework terms F1 and F2 and one mutual term P, each is F1 + F2 + 2P
          // and pairs is F1 + F2 + P, so 2 pairs - framework gives each again. The tail is in
          // neither side.
          ASSERT_NEAR(each, 2.0 * pairs - framework, 1e-9 * std::max(1.0, std::fabs(pairs)));
          for (const Guest& g : st.guests.molecules) {
            Guest fresh = g;
            placeguest(settings.guests.components[static_cast<std::size_t>(g.component)], fresh);
            // The squared distance bounds each site's error to 1e-12 in length. The difference is
            // taken without a nearest image, so a site shifted by a whole cell would fail too.
            for (std::size_t k = 0; k < g.sites.size(); ++k) ASSERT_LT(sq(fresh.sites[k] - g.sites[k]), 1e-24);
          }
          most = std::max<std::int64_t>(most, static_cast<std::int64_t>(st.guests.molecules.size()));
          // Counts the trials that changed the number of guests; before starts at 0 to match the
          // empty start. An insertion followed by a deletion counts as two.
          changes += st.guests.molecules.size() != before ? 1 : 0;
          before = st.guests.molecules.size();
        });
    ASSERT_TRUE(ran) << err.str().substr(0, 2000);
    // Guests entered and left, and interacted with each other.
    EXPECT_GT(most, 3);
    EXPECT_GT(changes, 50);
    std::int64_t rotations = 0, inserted = 0, deleted = 0;
    for (const GuestTally& t : state.guests.tally) {
      rotations += t.rotateaccepted;
      inserted += t.insertaccepted;
      deleted += t.deleteaccepted;
    }
    EXPECT_GT(deleted, 10);
    // This balance holds because the run began empty: 40 accepted insertions and 30 deletions must
    // leave 10 molecules.
    EXPECT_EQ(inserted - deleted, static_cast<std::int64_t>(state.guests.molecules.size()));
    if (c.nitrogen) {
      EXPECT_GT(rotations, 10);
    }
    if (c.rigid) {
      // A rigid framework must make no cluster move at all, although the cluster settings above
      // are the same in every case.
      EXPECT_EQ(state.cluster.smallmoves + state.cluster.bigmoves, 0);
    } else {
      EXPECT_GT(state.cluster.smallmoves + state.cluster.bigmoves, 100);
    }
  }
}

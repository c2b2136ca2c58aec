// Collective runs in-process on the real ZIF-8 framework prepared with
// TRANSFORM: the overlap array after every trial, and an oversized group.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/core/text.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/structure/readcif.h>
#include "support/capture.h"
#include "support/e2e.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

// The crystal read, bonded, transformed and cut into its 12 ZnN4 tetrahedra
// and 24 linkers, as the driver prepares it; each N shared by a zinc and a
// linker is split, so each tetrahedron's N copies sit on the linkers' N.
Structure preparedzif8()
{
  CaptureErr quiet;
  Structure s;
  s.elements = zif8elements();
  EXPECT_TRUE(readcif(quiet.log, s, datapath("p1/ZIF-8.cif")));
  EXPECT_TRUE(s.initialise(quiet.log, 3.0));
  preparezif8(quiet.log, s);
  return s;
}

std::vector<std::set<int>> assets(const OverlapArray& array)
{
  std::vector<std::set<int>> out;
  for (const std::vector<int>& e : array) out.emplace_back(e.begin(), e.end());
  return out;
}

// What the incremental rule finds for every cluster of s.
OverlapArray incrementalarray(const Structure& s)
{
  std::vector<int> all(s.clusters.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
  OverlapArray array(s.clusters.size());
  addToOverlap(all, s, array);
  return array;
}

bool symmetric(const OverlapArray& array)
{
  for (std::size_t k = 0; k < array.size(); ++k) {
    const std::vector<int>& e = array[k];
    if (std::set<int>(e.begin(), e.end()).size() != e.size()) return false;
    for (int d : e)
      if (d < 0 || static_cast<std::size_t>(d) >= array.size() || !isin(static_cast<int>(k), array[static_cast<std::size_t>(d)]))
        return false;
  }
  return true;
}

MCRunSettings collectivesettings(std::int32_t trials, double pLink)
{
  MCRunSettings r;
  r.mctrials = trials;
  r.mcfreq = trials + 1;  // no frames: the array is only ever kept incrementally
  r.mct = 300.0;
  r.cluster.use_small_move = true;
  r.cluster.bigprob = 1.0;
  r.cluster.smallprob = 4.0;
  r.cluster.smallmovesize = 0.3;
  r.cluster.doCollective = true;
  r.cluster.pCollective = 0.5;
  r.cluster.pLink = pLink;
  r.doOverlaps = true;
  r.logfreq = trials + 1;
  r.mcname = scratchpath("collective");
  r.seed = 7;
  r.maxradius = 1.1;
  r.mcvdwtol = 0.1;
  return r;
}

struct Outcome {
  MCRunState state;
  std::vector<std::string> lines;
  int checked = 0;
};

// A seeded run on the prepared framework; after every trial the overlap array
// must be symmetric and describe the accepted structure by the incremental rule.
Outcome watchedrun(const MCRunSettings& settings)
{
  Random random;
  Outcome out;
  Structure structure = preparedzif8();
  Structure newstructure = structure;
  MCPotentials potentials;
  mcnopotentials(structure, potentials);
  findOverlap(structure, out.state.overlapArray);
  out.state.cluster.groupsMade = {0};
  out.state.cluster.groupsAccepted = {0};
  // For this framework the rebuild and the incremental rule agree at the start:
  // every close pair is two N, and every N was reactive when classified.
  EXPECT_EQ(assets(out.state.overlapArray), assets(incrementalarray(structure)));
  initialiseRandom(random, static_cast<std::uint64_t>(settings.seed));
  CaptureErr err;
  const bool ran = mcrun(err.log, random, settings, structure, newstructure, potentials, out.state, nullptr,
                         [&](const Structure& s, const Structure&, const MCRunState& st) {
                           ++out.checked;
                           ASSERT_TRUE(symmetric(st.overlapArray)) << "after trial " << st.tried;
                           ASSERT_EQ(assets(st.overlapArray), assets(incrementalarray(s))) << "after trial " << st.tried;
                         });
  EXPECT_TRUE(ran);
  out.lines = err.lines();
  return out;
}

}  // namespace

TEST(CollectiveRun, OverlapArrayFollowsTheAcceptedStructureAfterEveryTrial)
{
  const Outcome run = watchedrun(collectivesettings(600, 0.3));
  EXPECT_EQ(run.checked, 600);
  const MCRunState& st = run.state;
  EXPECT_EQ(st.accepted + st.rejected, 600);
  // The run must have met what the check is about: grown groups, link
  // rejections, clashes and accepted collective moves.
  EXPECT_GT(st.linkrejected, 0);
  EXPECT_GT(st.clashrejected, 0);
  ASSERT_GT(st.cluster.groupsMade.size(), 3u);
  int collective = 0, grown = 0, acceptedgroups = 0;
  for (std::size_t s = 1; s < st.cluster.groupsMade.size(); ++s) {
    collective += st.cluster.groupsMade[s];
    if (s > 1) grown += st.cluster.groupsMade[s];
    if (s > 1) acceptedgroups += st.cluster.groupsAccepted[s];
    EXPECT_LE(st.cluster.groupsAccepted[s], st.cluster.groupsMade[s]);
  }
  EXPECT_GT(grown, 0);
  EXPECT_GT(acceptedgroups, 0);
  EXPECT_EQ(st.cluster.groupsMade[0], 0);
  // Roughly half the trials are collective.
  EXPECT_GT(collective, 200);
  EXPECT_LT(collective, 400);
}

TEST(CollectiveRun, OversizedGroupIsRejectedBeforeAnyMoveAndItsEntriesStay)
{
  // With a link probability of 1 every collective group is the whole connected
  // framework (all 36 clusters), joined across the cell: far larger than the
  // cell allows, so every collective trial is rejected as oversized, unmoved.
  MCRunSettings settings = collectivesettings(40, 1.0);
  settings.cluster.pCollective = 1.0;
  const Outcome run = watchedrun(settings);
  const MCRunState& st = run.state;
  EXPECT_EQ(st.rejected, 40);
  EXPECT_EQ(st.clashrejected, 40);
  EXPECT_EQ(st.linkrejected, 0);
  ASSERT_EQ(st.cluster.groupsMade.size(), 37u);
  EXPECT_EQ(st.cluster.groupsMade[36], 40);
  EXPECT_EQ(st.cluster.groupsAccepted[36], 0);
  int oversized = 0;
  for (const std::string& line : run.lines) {
    if (line.rfind("Trial ", 0) != 0 || line.find("last round") != std::string::npos) continue;
    EXPECT_NE(line.find("Cluster@"), std::string::npos) << line;
    EXPECT_EQ(line.find("nL: "), std::string::npos) << line;
    const std::string tail = "Rejecting PROBLEMATIC (oversized) cluster.";
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++oversized;
  }
  EXPECT_EQ(oversized, 39);  // the last trial's line is split by its last-round note
}

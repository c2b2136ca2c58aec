// Volume trials on a real framework, in process, watched by the run's hook:
// after every volume trial the kept energy equals the full energy of the
// accepted structure, the working copy equals it (cell, atoms, clusters), the
// grid lists every atom in the box of its fractional coordinates, every
// cluster keeps its shape, and the counters add up; on the cubic ZIF-8 cell
// and on its skewed primitive cell, with isotropic and anisotropic trials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/mc/volume.h>
#include <vornax/structure/readcif.h>
#include "mc/structurechecks.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

bool preparecell(const std::string& cif, Structure& s, MCPotentials& potentials)
{
  CaptureErr quiet;
  s = Structure();
  s.elements = zif8elements();
  if (!readcif(quiet.log, s, datapath(cif)) || !s.initialise(quiet.log, 3.0)) return false;
  preparezif8(quiet.log, s);
  const std::string potfile = scratchpath("zifvolume.pot");
  std::ofstream(potfile) << zif8potentials;
  return mcpotentialsetup(quiet.log, potfile, s, 3.0, potentials);
}

struct VolumeCase {
  const char* cif;
  bool aniso;
  double pressure;  // MPa
  double step;
  bool collective = false;
};

}  // namespace

TEST(VolumeInvariants, EveryVolumeTrialKeepsTheFullEnergy)
{
  const VolumeCase cases[] = {{"p1/ZIF-8.cif", false, 100.0, 0.02},
                              {"p1/ZIF-8.cif", true, 100.0, 0.01},
                              {"p1/ZIF-8-primitive.cif", false, 100.0, 0.02},
                              {"p1/ZIF-8-primitive.cif", true, 100.0, 0.01},
                              {"p1/ZIF-8.cif", false, 100.0, 0.02, true}};
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cif << (c.aniso ? " aniso" : " iso") << (c.collective ? " collective" : ""));
    Structure base;
    MCPotentials potentials;
    ASSERT_TRUE(preparecell(c.cif, base, potentials));
    ASSERT_FALSE(base.clusters.empty());
    MCRunSettings settings;
    settings.mctrials = 400;
    settings.mcfreq = 1000000;
    settings.mct = 298.0;
    settings.cluster.use_small_move = true;
    settings.cluster.smallmovesize = 0.1;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 19.0;
    settings.maxradius = 1.1;
    settings.volume.doVolume = true;
    settings.volume.pressure = c.pressure;
    settings.volume.volumestep = c.step;
    settings.volume.volumeweight = 0.25;
    settings.volume.volumeaniso = c.aniso;
    settings.volume.volumelength = std::cbrt(cellvolume(base.cell));
    settings.cluster.doCollective = c.collective;
    settings.doOverlaps = c.collective;
    settings.cluster.pCollective = 0.3;
    settings.cluster.pLink = 0.2;
    Structure structure = base, newstructure = base;
    MCRunState state;
    if (c.collective) {
      findOverlap(structure, state.overlapArray);
      state.cluster.groupsMade = {0};
      state.cluster.groupsAccepted = {0};
    }
    Random random;
    initialiseRandom(random, 23);
    CaptureErr err;
    setmessageprecision(err.log);
    int lastvolume = 0, checked = 0;
    const bool ran = mcrun(err.log, random, settings, structure, newstructure, potentials, state, nullptr,
                           [&](const Structure& s, const Structure& n, const MCRunState& st) {
                             EXPECT_EQ(st.accepted + st.rejected, st.tried);
                             if (st.volume.volumetried == lastvolume || testing::Test::HasFatalFailure()) return;
                             lastvolume = st.volume.volumetried;
                             ++checked;
                             const double total = mcenergy(s, potentials);
                             EXPECT_NEAR(st.oldenergy, total, 1e-9 * std::max(1.0, std::fabs(total)))
                                 << "trial " << st.tried;
                             expectequal(s, n);
                             expectconsistent(s, st.tried);
                             // The overlap array describes the accepted structure
                             // (each cluster's list as a set: the run keeps the
                             // order in which it found them).
                             if (c.collective) {
                               OverlapArray fresh, kept = st.overlapArray;
                               findOverlap(s, fresh);
                               for (auto& l : fresh) std::sort(l.begin(), l.end());
                               for (auto& l : kept) std::sort(l.begin(), l.end());
                               EXPECT_EQ(fresh, kept) << "trial " << st.tried;
                             }
                           });
    ASSERT_TRUE(ran);
    EXPECT_EQ(checked, state.volume.volumetried);
    EXPECT_GT(state.volume.volumetried, 40);
    EXPECT_GT(state.volume.volumeaccepted, 5);
    EXPECT_LE(state.volume.volumeaccepted + state.volume.volumeclash + state.volume.volumecell, state.volume.volumetried);
    // The cell did change, and an anisotropic walk changes its angles.
    EXPECT_NE(structure.cell.params[0], base.cell.params[0]);
    if (c.aniso) {
      EXPECT_NE(structure.cell.params[3], base.cell.params[3]);
    } else {
      EXPECT_NEAR(structure.cell.params[3], base.cell.params[3], 1e-9);
    }
  }
}

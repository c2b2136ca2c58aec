// The bonded model (mc/topology.h): its exclusions against a brute-force sum
// over every pair with the graph distances found afresh, on a small piece of
// ZIF-8 without and with TRANSFORM; UFF's constants from the paper's
// formulas by hand; the bend's shape; and the run's kept energy equal to the
// full energy (pair sum and model) after every trial, with cluster,
// collective and volume trials; the balance of the rest values against the
// engine's own energy of a strained and of a moved crystal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/balance.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/run.h>
#include <vornax/mc/topology.h>
#include <vornax/mc/volume.h>
#include <vornax/structure/readcif.h>
#include "support/capture.h"
#include "support/e2e.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

// The joint and contacts of the ZIF-8 tests, and tables across the joints
// the model must take away: zinc with carbon and hydrogen, the linker's N
// with carbon (rider 1: the atom, not its copies), zinc with zinc.
const std::string potentials = std::string(zif8potentials) +
                               "pot zn c\n2.0 30.0\n2.6 2.0\n3.2 -0.5\n4.5 -0.1\n6.0 0.0\nend\n"
                               "pot zn h\n2.0 20.0\n2.6 1.0\n3.0 -0.3\n4.5 -0.05\n6.0 0.0\nend\n"
                               "pot n c 1\n2.0 25.0\n2.6 1.5\n3.3 -0.4\n6.0 0.0\nend\n"
                               "pot zn zn\n3.0 10.0\n4.0 -0.5\n6.0 0.0\nend\n";

// UFF's zinc, nitrogen (resonant), carbon (resonant) and hydrogen.
std::vector<ForceFieldElement> uffdata()
{
  return {{"zn", 1.193, 1.308, 5.106}, {"n", 0.699, 2.544, 6.899}, {"c", 0.729, 1.912, 5.343},
          {"h", 0.354, 0.712, 4.528}};
}

// ZIF-8 with `zincs` zinc atoms (0: every one), prepared as the driver
// prepares it (with or without TRANSFORM), its potentials and model.
bool prepare(const char* cif, int zincs, bool transform, Structure& s, MCPotentials& pots, ForceField& ff,
             bool balance = false, bool relaxed = false)
{
  CaptureErr quiet;
  s = Structure();
  s.elements = zif8elements();
  const std::string text = readtextfile(datapath(cif));
  const std::string file = scratchpath("topology.cif");
  std::ofstream(file) << (zincs > 0 ? withzincs(text, zincs) : text);
  if (!readcif(quiet.log, s, file) || !s.initialise(quiet.log, 3.0)) return false;
  if (transform) {
    preparezif8(quiet.log, s);
  } else {
    const Polyspec tet{"zn", "n", shapetet, 1.987};
    const std::vector<Bondspec> bonds{{"c", {"c", "n", "h"}, 1.6}, {"n", {"c"}, 1.6}};
    polybondfind(s, {tet}, 1.3);
    bondbondfind(s, bonds);
    std::vector<Bondline> lines;
    formbondlines(s, lines);
    allrigidcheck(s);
    setvirtual(quiet.log, s);
    for (const Cluster& c : unifyclusters(quiet.log, s, candidatecluster(s, bonds))) {
      s.clusters.push_back(c);
      s.ghosts.push_back(c);
    }
    prepclustersandghosts(s);
    labelvertices(s);
  }
  const std::string potfile = scratchpath("topology.pot");
  std::ofstream(potfile) << potentials;
  if (!mcpotentialsetup(quiet.log, potfile, s, 3.0, pots)) return false;
  ff = ForceField();
  ff.on = true;
  ff.elements = uffdata();
  ff.balance = balance;
  ff.relaxed = relaxed;
  return buildtopology(quiet.log, s, pots, ff);
}

// Graph distance (bonds, capped at 4) between every pair of atoms, with an
// atom and every atom of its element at its place joined at no cost.
std::vector<std::vector<int>> graphdistances(const Structure& s)
{
  const std::size_t n = s.atoms.size();
  std::vector<std::vector<int>> dist(n, std::vector<int>(n, 4));
  for (std::size_t from = 0; from < n; ++from) {
    std::deque<int> queue{static_cast<int>(from)};
    dist[from][from] = 0;
    while (!queue.empty()) {
      const int a = queue.front();
      queue.pop_front();
      const int d = dist[from][static_cast<std::size_t>(a)];
      for (std::size_t b = 0; b < n; ++b) {
        const Atom& x = s.atoms[static_cast<std::size_t>(a)];
        const Atom& y = s.atoms[b];
        const bool same = x.elem == y.elem && sq(s.cell.wrapcartdel(y.cart - x.cart)) < 1e-6;
        const bool bond = std::find(x.bondto.begin(), x.bondto.end(), static_cast<int>(b)) != x.bondto.end();
        const int e = same ? d : bond ? d + 1 : 99;
        if (e < dist[from][b] && e <= 3) {
          dist[from][b] = e;
          if (same) queue.push_front(static_cast<int>(b));
          else queue.push_back(static_cast<int>(b));
        }
      }
    }
  }
  return dist;
}

}  // namespace

TEST(Topology, PairTermIsTheSumsTerm)
{
  Structure s;
  MCPotentials pots;
  ForceField ff;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, ff));
  double total = 0.0;
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    for (std::size_t j = i + 1; j < s.atoms.size(); ++j) total += pairterm(s, pots, static_cast<int>(i), static_cast<int>(j));
  const double plain = mcenergy(s, pots);
  ASSERT_NE(plain, 0.0);
  EXPECT_NEAR(total, plain, 1e-9 * std::fabs(plain));
}

TEST(Topology, ExclusionsMatchABruteForceSumOverTheGraph)
{
  struct Case {
    int zincs;
    bool transform;
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{0, true}}) {
    SCOPED_TRACE(testing::Message() << c.zincs << " zincs" << (c.transform ? ", TRANSFORM" : ""));
    Structure s;
    MCPotentials pots;
    ForceField ff;
    ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", c.zincs, c.transform, s, pots, ff));
    ASSERT_FALSE(ff.topology.pairs.empty());
    const std::vector<std::vector<int>> dist = graphdistances(s);
    double brute = 0.0;
    int excluded = 0;
    for (std::size_t i = 0; i < s.atoms.size(); ++i)
      for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
        const double term = pairterm(s, pots, static_cast<int>(i), static_cast<int>(j));
        const int d = dist[i][j];
        const double w = d == 1 || d == 2 ? 0.0 : d == 3 ? ff.scale14 : 1.0;
        brute += w * term;
        if (w < 1.0 && term != 0.0) ++excluded;
      }
    EXPECT_GT(excluded, 0);
    Topology pairsonly = ff.topology;
    pairsonly.stretches.clear();
    pairsonly.bends.clear();
    const double model = mcenergy(s, pots) + topologyenergy(pairsonly, s, pots);
    EXPECT_NEAR(model, brute, 1e-9 * std::max(1.0, std::fabs(brute)));
    // With TRANSFORM the joints carry stretches and bends, at rest in the crystal.
    if (c.transform) {
      EXPECT_FALSE(ff.topology.stretches.empty());
      EXPECT_FALSE(ff.topology.bends.empty());
    }
    Topology bondedonly = ff.topology;
    bondedonly.pairs.clear();
    EXPECT_NEAR(topologyenergy(bondedonly, s, pots), 0.0, 1e-9);
  }
}

TEST(Topology, UffConstantsFromThePapersFormulas)
{
  const std::vector<ForceFieldElement> d = uffdata();
  // Zn-N: r = 1.193 + 0.699 - r_EN with r_EN = r_i r_j (sqrt(chi_i) - sqrt(chi_j))^2 / (chi_i r_i + chi_j r_j).
  const double en = 1.193 * 0.699 * std::pow(std::sqrt(5.106) - std::sqrt(6.899), 2) / (5.106 * 1.193 + 6.899 * 0.699);
  EXPECT_NEAR(en, 0.01029, 1e-5);
  EXPECT_NEAR(uffbondlength(d[0], d[1]), 1.193 + 0.699 - en, 1e-12);
  // k = 664.12 Z_i Z_j / r^3 kcal/mol/A^2, in kJ: 331.6 kcal, 1387 kJ.
  EXPECT_NEAR(uffstretch(d[0], d[1]), 4.184 * 664.12 * 1.308 * 2.544 / std::pow(1.193 + 0.699 - en, 3), 1e-9);
  EXPECT_NEAR(uffstretch(d[0], d[1]), 1387.5, 1.0);
  // Zn-N-C at 126 degrees: about 76.7 kcal/mol/rad^2.
  EXPECT_NEAR(uffbend(d[0], d[1], d[2], 126.0 * M_PI / 180.0) / 4.184, 76.7, 0.3);
}

TEST(Topology, BendHasItsMinimumAndCurvatureAtTheCrystalAngle)
{
  Structure s;
  MCPotentials pots;
  ForceField ff;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, ff));
  ASSERT_FALSE(ff.topology.bends.empty());
  Topology one;
  one.bends = {ff.topology.bends[0]};
  BendTerm& b = one.bends[0];
  // Turn a1 about p1 in the plane of the angle: the energy follows K/2 dt^2
  // near t0 and the cosine form beyond.
  const Vector u = s.cell.wrapcartdel(s.atoms[static_cast<std::size_t>(b.a1)].cart - s.atoms[static_cast<std::size_t>(b.p1)].cart);
  const Vector v = s.cell.wrapcartdel(s.atoms[static_cast<std::size_t>(b.a2)].cart - s.atoms[static_cast<std::size_t>(b.p2)].cart);
  Vector w = v - (dot(u, v) / sq(u)) * u;
  w.norm();
  Vector e = u;
  e.norm();
  const double r = std::sqrt(sq(u));
  for (double dt : {-0.2, -0.02, 0.0, 0.02, 0.2}) {
    // Angle from v grows as a1 turns away from w.
    const double t = -dt;
    Structure moved = s;
    Atom& a1 = moved.atoms[static_cast<std::size_t>(b.a1)];
    a1.cart = moved.atoms[static_cast<std::size_t>(b.p1)].cart + r * (std::cos(t) * e + std::sin(t) * w);
    const double energy = topologyenergy(one, moved, pots);
    const Vector uu = moved.cell.wrapcartdel(a1.cart - moved.atoms[static_cast<std::size_t>(b.p1)].cart);
    const double theta = std::acos(dot(uu, v) / std::sqrt(sq(uu) * sq(v)));
    const double c = std::cos(theta);
    const double form = b.k * (b.c0 + b.c1 * c + b.c2 * std::cos(2.0 * theta));
    EXPECT_NEAR(energy, form, 1e-9 * std::max(1.0, form)) << dt;
    if (std::fabs(dt) < 0.05) {
      const double off = theta - b.theta0;
      EXPECT_NEAR(energy, 0.5 * b.k * off * off, 0.1 * b.k * dt * dt + 1e-12) << dt;
    }
  }
}

TEST(Topology, KeptEnergyIsTheFullEnergyAfterEveryTrial)
{
  struct Case {
    bool volume;
    bool collective;
    bool balanced = false;
    bool relaxed = false;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true},
                       Case{false, true, true}, Case{true, true, true}, Case{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << (c.volume ? "volume" : "") << (c.collective ? " collective" : "")
                                    << (c.balanced ? " balanced" : "") << (c.relaxed ? " relaxed" : ""));
    Structure base;
    MCPotentials pots;
    MCRunSettings settings;
    ASSERT_TRUE(prepare("p1/ZIF-8.cif", 0, true, base, pots, settings.forcefield, c.balanced, c.relaxed));
    settings.mctrials = 600;
    settings.mcfreq = 1000000;
    settings.mct = 298.0;
    settings.cluster.use_small_move = true;
    settings.cluster.smallmovesize = 0.1;
    settings.cluster.bigprob = 1.0;
    settings.cluster.smallprob = 19.0;
    settings.maxradius = 1.1;
    settings.volume.doVolume = c.volume;
    settings.volume.pressure = 100.0;
    settings.volume.volumestep = 0.005;
    settings.volume.volumeweight = 0.2;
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
    initialiseRandom(random, 31);
    CaptureErr err;
    setmessageprecision(err.log);
    int checked = 0;
    double largest = 0.0;
    const Topology& t = settings.forcefield.topology;
    Topology pairsonly = t;
    pairsonly.stretches.clear();
    pairsonly.bends.clear();
    const bool ran = mcrun(err.log, random, settings, structure, newstructure, pots, state, nullptr,
                           [&](const Structure& s, const Structure&, const MCRunState& st) {
                             const double model = topologyenergy(t, s, pots);
                             const double total = mcenergy(s, pots) + model;
                             largest = std::max(largest, model - topologyenergy(pairsonly, s, pots));
                             ++checked;
                             EXPECT_NEAR(st.oldenergy, total, 1e-9 * std::max(1.0, std::fabs(total)))
                                 << "trial " << st.tried;
                           });
    ASSERT_TRUE(ran);
    EXPECT_EQ(checked, settings.mctrials);
    EXPECT_GT(state.accepted, 50);
    // The bonded terms did work: the joints were bent and stretched.
    EXPECT_GT(largest, 1.0);
    if (c.volume) {
      EXPECT_GT(state.volume.volumeaccepted, 0);
    }
  }
}

namespace {

// The engine's whole energy of s: every pair term as the sums give it and
// the model's addition.
double wholeenergy(const Structure& s, const MCPotentials& pots, const Topology& t)
{
  double total = topologyenergy(t, s, pots);
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    for (std::size_t j = i + 1; j < s.atoms.size(); ++j) total += pairterm(s, pots, static_cast<int>(i), static_cast<int>(j));
  return total;
}

// s with its cell stretched by 1 + e along axis k (0, 1, 2: x, y, z; 3:
// all three), the clusters' centres carried and their shapes kept, as a
// volume trial does.
Structure strained(const Structure& s, int k, double e)
{
  Structure out = s;
  Cell cell = s.cell;
  const auto stretch = [&](Vector v) {
    if (k == 0 || k == 3) v.x *= 1.0 + e;
    if (k == 1 || k == 3) v.y *= 1.0 + e;
    if (k == 2 || k == 3) v.z *= 1.0 + e;
    return v;
  };
  setcellvectors(cell, stretch(s.cell.avec), stretch(s.cell.bvec), stretch(s.cell.cvec));
  mcrescale(out, cell);
  return out;
}

// s with cluster c moved along generalised coordinate k by h: a shift along
// x, y, z (k 0 to 2) or a turn about x, y, z through its centre (3 to 5).
Structure moved(const Structure& s, int c, int k, double h)
{
  Structure out = s;
  const Cluster& cluster = s.clusters[static_cast<std::size_t>(c)];
  Vector axis{k % 3 == 0 ? 1.0 : 0.0, k % 3 == 1 ? 1.0 : 0.0, k % 3 == 2 ? 1.0 : 0.0};
  for (int m : cluster.members) {
    Vector& x = out.atoms[static_cast<std::size_t>(m)].cart;
    if (k < 3) {
      x = x + h * axis;
    } else {
      const Vector o = s.cell.wrapcartdel(x - cluster.centre);
      x = cluster.centre + std::cos(h) * o + std::sin(h) * cross(axis, o) + (1.0 - std::cos(h)) * dot(axis, o) * axis;
    }
  }
  return out;
}

}  // namespace

TEST(Topology, BalancedRestValuesLeaveTheCrystalWithoutStress)
{
  Structure s;
  MCPotentials pots;
  ForceField plain;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, plain));
  const Topology& before = plain.topology;
  // A shift per term (as the file's line asks for it), and one per kind of
  // term (Zn-N stretches, Zn-N-C bends), as a structure with more terms
  // than the limit has.
  struct Case {
    std::size_t limit;
    std::size_t shifts;
  };
  for (const Case c : {Case{balancepertermlimit, before.stretches.size() + before.bends.size()}, Case{0, 2}}) {
    SCOPED_TRACE(c.limit);
    Topology after = before;
    BalanceReport report;
    CaptureErr quiet;
    ASSERT_TRUE(balancetopology(quiet.log, s, pots, after, report, c.limit));
    EXPECT_EQ(report.shifts, c.shifts);
    EXPECT_EQ(quiet.str().rfind("Force field balanced at the crystal: ", 0), 0u) << quiet.str();
    // The cell's strains: dE/de by the engine's energy of the strained
    // crystal, against the gradient the balance works with. The pressure
    // the pair sums leave (a strain of all three axes) is gone; each axis's
    // stress, fitted with the clusters' forces, is cut.
    constexpr double h = 1e-5;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const auto slope = [&](const Topology& t) {
        return (wholeenergy(strained(s, k, h), pots, t) - wholeenergy(strained(s, k, -h), pots, t)) / (2 * h);
      };
      const double was = slope(before), now = slope(after);
      const GeneralisedGradient g = modelgradient(s, pots, after);
      EXPECT_GT(std::fabs(was), 10.0);
      EXPECT_NEAR(k == 3 ? g.cell[0] + g.cell[1] + g.cell[2] : g.cell[k], now, 1e-3 + 1e-4 * std::fabs(was));
      EXPECT_LT(std::fabs(now), (k == 3 ? 1e-4 : 0.2) * std::fabs(was));
    }
    EXPECT_LT(std::fabs(report.pressureafter), 1e-4 * std::fabs(report.pairpressure));
    // The rest values moved, the lengths by hundredths of an angstrom (these
    // tables are the tests' own, not UFF's).
    double largest = 0.0;
    for (std::size_t n = 0; n < after.stretches.size(); ++n)
      largest = std::max(largest, std::fabs(after.stretches[n].r0 - before.stretches[n].r0));
    EXPECT_GT(largest, 1e-4);
    EXPECT_LT(largest, 0.05);
    EXPECT_NEAR(report.largeststretch, largest, 1e-12);
  }
  // The file's line does the same as the call.
  ForceField balanced;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, balanced, true));
  Topology after = before;
  BalanceReport report;
  CaptureErr quiet;
  ASSERT_TRUE(balancetopology(quiet.log, s, pots, after, report));
  for (std::size_t n = 0; n < after.stretches.size(); ++n)
    EXPECT_EQ(balanced.topology.stretches[n].r0, after.stretches[n].r0);
}

TEST(Topology, TheRelaxedBalanceLeavesNoPressureOnceTheClustersRelax)
{
  Structure s;
  MCPotentials pots;
  ForceField plain;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, plain));
  const Topology& crystal = plain.topology;
  // The clusters relaxed at the crystal's cell to a minimum of the whole
  // model (lower than the crystal, no force left), and the pressure there.
  const auto relaxedpressure = [&](const Topology& t) {
    Structure relaxed = s;
    double left = 0.0;
    relaxclusters(relaxed, pots, t, left);
    EXPECT_LT(left, 1e-3);
    EXPECT_LT(wholeenergy(relaxed, pots, t), wholeenergy(s, pots, t));
    EXPECT_LT(largestclusterforce(modelgradient(relaxed, pots, t)), 1e-3);
    // The pressure by the engine's energy of the relaxed structure strained
    // as a volume trial strains it, against the balance's gradient.
    constexpr double h = 1e-5;
    const double slope =
        (wholeenergy(strained(relaxed, 3, h), pots, t) - wholeenergy(strained(relaxed, 3, -h), pots, t)) / (2 * h);
    const double pressure = gradientpressure(modelgradient(relaxed, pots, t), relaxed);
    EXPECT_NEAR(pressure, -slope / (3.0 * cellvolume(relaxed.cell)) * 1.66053906660, 1e-4);
    return pressure;
  };
  CaptureErr quiet;
  Topology atcrystal = crystal;
  BalanceReport plainreport;
  ASSERT_TRUE(balancetopology(quiet.log, s, pots, atcrystal, plainreport));
  const double plainrelaxed = relaxedpressure(atcrystal);
  Topology relaxed = crystal;
  BalanceReport report;
  CaptureErr log;
  ASSERT_TRUE(balancerelaxed(log.log, s, pots, relaxed, report));
  EXPECT_EQ(log.str().rfind("Force field balanced at the relaxed crystal: ", 0), 0u) << log.str();
  const double now = relaxedpressure(relaxed);
  // Balanced at the crystal, the relaxation gives up most of what the fit
  // held; balanced for the relaxation, none is left.
  EXPECT_GT(std::fabs(plainrelaxed), 0.2 * std::fabs(plainreport.pairpressure)) << plainrelaxed;
  EXPECT_LT(std::fabs(now), 1e-3) << now;
  EXPECT_LT(std::fabs(now), 0.02 * std::fabs(plainrelaxed));
  EXPECT_EQ(now, report.relaxedpressure);
  EXPECT_GT(std::fabs(report.pressureafter), std::fabs(now));
  // The file's line does the same as the call, bit for bit: a resumed run
  // rebuilds the same shifts.
  ForceField byline;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, byline, true, true));
  for (std::size_t n = 0; n < relaxed.stretches.size(); ++n) EXPECT_EQ(byline.topology.stretches[n].r0, relaxed.stretches[n].r0);
  for (std::size_t n = 0; n < relaxed.bends.size(); ++n) EXPECT_EQ(byline.topology.bends[n].theta0, relaxed.bends[n].theta0);
}

TEST(Topology, TheBalancesGradientIsTheEnginesOnEveryCluster)
{
  Structure s;
  MCPotentials pots;
  ForceField ff;
  ASSERT_TRUE(prepare("p1/ZIF-8-primitive.cif", 0, true, s, pots, ff, true));
  const GeneralisedGradient g = modelgradient(s, pots, ff.topology);
  ASSERT_EQ(g.clusters.size(), 6 * s.clusters.size());
  constexpr double h = 1e-5;
  double largest = 0.0;
  for (int c = 0; c < static_cast<int>(s.clusters.size()); ++c)
    for (int k = 0; k < 6; ++k) {
      const double fd = (wholeenergy(moved(s, c, k, h), pots, ff.topology) -
                         wholeenergy(moved(s, c, k, -h), pots, ff.topology)) / (2 * h);
      EXPECT_NEAR(g.clusters[static_cast<std::size_t>(6 * c + k)], fd, 1e-3 + 1e-4 * std::fabs(fd)) << c << ' ' << k;
      largest = std::max(largest, std::fabs(fd));
    }
  EXPECT_GT(largest, 0.1);  // the crystal's clusters are pushed: the check compares something
}

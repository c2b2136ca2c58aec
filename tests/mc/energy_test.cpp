// The Monte Carlo energy: which atoms carry which potentials, and both pair
// sums against a brute-force sum over all pairs written from the rules alone
// (species names, riders by their role pairs, clusters, the shadow test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <vornax/core/text.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/potentials.h>
#include <vornax/structure/readcif.h>
#include "structure/structfixtures.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/potentialtext.h"

using namespace vornax;

namespace {

// ---------------------------------------------------------------- fixtures

Structure built(const std::vector<double>& params, const std::vector<Atom>& atoms, double gridmin = 3.0)
{
  Structure s;
  // The order sets the element indices that the carrier table expects (c 0, o 1, zn 2). The second
  // argument is the role: tests count on o starting as 1, c as 0 and zn as -1, and turn chosen
  // oxygens into role 2 afterwards.
  s.elements = {Element("c", 0, 0.7), Element("o", 1, 0.6), Element("zn", -1, 1.2), Element("h", 0, 0.3)};
  s.cell.params = params;
  s.atoms = atoms;
  CaptureErr quiet;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a Structure. A failure marks the test as failed but still hands s back.
  EXPECT_TRUE(s.initialise(quiet.log, gridmin));
  return s;
}

// Puts the listed atoms into a new cluster.
void cluster(Structure& s, const std::vector<int>& members)
{
  Cluster c;
  c.members = members;
  // The new cluster's index is the size of s.clusters before the push below, so the members must
  // be marked first. Earlier memberships stay, so an atom can be put into several clusters by
  // repeated calls.
  for (int m : members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
  s.clusters.push_back(c);
}


// ---------------------------------------------------------------- the brute-force sums

bool carriesbyrole(int rider, int role)
{
  // This is looser than the pairing rule. Under rider 1 a metal (role -1) carries the potential,
  // yet a metal with an ordinary atom adds nothing, since riderpairsbylist turns that pair down in
  // bruteterm.
  switch (rider) {
    case 1: case 11: return role != 2;
    case 2: return role != 1;
    case 12: case 21: return role != 0;
    case 22: return role == 2;
    default: return true;
  }
}

// The species the potential pairs with an atom of this name, or null.
const std::string* otherspecies(const MCPot& p, const std::string& name)
{
  // For a potential between like species the first test already answers, so the potential is
  // matched once and not twice. The pointer refers into p and is valid only as long as p is.
  if (name == p.species1) return &p.species2;
  if (name == p.species2) return &p.species1;
  return nullptr;
}

bool carriesany(const Atom& a, const std::vector<MCPot>& pots)
{
  // The other species need not occur in the structure: a c atom is a carrier through "pot c xe"
  // alone.
  for (const MCPot& p : pots)
    if (otherspecies(p, a.name) && carriesbyrole(p.rider, a.role)) return true;
  return false;
}

// The squared length of the image taken for the cartesian difference. The direction from owner to
// partner matters for pairs half a cell apart, where rounding picks the image, so callers keep the
// owner first.
double image2(const Structure& s, const Atom& from, const Atom& to) { return sq(s.cell.wrapcartdel(to.cart - from.cart)); }

// True if another role 2 atom of v's species, sharing a cluster with v, lies nearer to the partner
// than v does; d2 is v's own squared distance to it.
bool bruteshadowed(const Structure& s, int v, const Atom& partner, double d2)
{
  const Atom& a = s.atoms[static_cast<std::size_t>(v)];
  if (a.role != 2) return false;
  // All atoms are scanned and tested with bonded, rather than walking the member lists, so that
  // this check does not lean on the same bookkeeping as the sum under test.
  for (std::size_t m = 0; m < s.atoms.size(); ++m) {
    const Atom& like = s.atoms[m];
    if (static_cast<int>(m) == v || like.role != a.role || like.name != a.name || !bonded(a, like)) continue;
    // Strictly nearer: two like atoms at equal distance do not shadow each other, and both keep
    // their terms.
    if (image2(s, like, partner) < d2) return true;
  }
  return false;
}

// Sums every potential that applies to the pair, so two potentials on the same species add up. The
// caller must already have checked that i is a carrier; only q is checked here.
double bruteterm(const Structure& s, const std::vector<MCPot>& pots, int i, int q)
{
  const Atom& a = s.atoms[static_cast<std::size_t>(i)];
  const Atom& b = s.atoms[static_cast<std::size_t>(q)];
  if (!carriesany(b, pots) || bonded(a, b)) return 0.0;
  double total = 0.0;
  for (const MCPot& p : pots) {
    const std::string* other = otherspecies(p, a.name);
    if (!other || *other != b.name || !carriesbyrole(p.rider, a.role) || !riderpairsbylist(p.rider, a.role, b.role)) continue;
    const double d2 = image2(s, a, b);
    // Only distances beyond the last keypoint are passed over; a pair exactly at the range goes on
    // to p.pot.
    if (d2 > p.dist.back() * p.dist.back()) continue;
    // Either end can be the shadowed one, so the test runs once for each, with the other atom as
    // partner. The distance d2 serves both.
    if (bruteshadowed(s, i, b, d2) || bruteshadowed(s, q, a, d2)) continue;
    total += p.pot(std::sqrt(d2));
  }
  return total;
}

double bruteenergy(const Structure& s, const std::vector<MCPot>& pots)
{
  double total = 0.0;
  // Starting q above i takes each pair once, with the lower index as owner.
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    if (carriesany(s.atoms[i], pots))
      for (std::size_t q = i + 1; q < s.atoms.size(); ++q)
        total += bruteterm(s, pots, static_cast<int>(i), static_cast<int>(q));
  return total;
}

double brutemoving(const Structure& s, const std::vector<MCPot>& pots, const std::vector<int>& moving)
{
  double total = 0.0;
  // Pairs with both atoms in the list are left out, and every other pair has just one moving atom,
  // which owns it. The list must hold no duplicates, or that atom's terms would be added twice.
  for (int a : moving)
    if (carriesany(s.atoms[static_cast<std::size_t>(a)], pots))
      for (std::size_t q = 0; q < s.atoms.size(); ++q)
        if (std::find(moving.begin(), moving.end(), static_cast<int>(q)) == moving.end())
          total += bruteterm(s, pots, a, static_cast<int>(q));
  return total;
}

void expectclose(double got, double want)
{
  // The two sums add their terms in different orders, so they can differ by rounding. The margin
  // is 1e-9 for a wanted value of 0 and grows with its size, to about 1e-6 at 999.
  EXPECT_NEAR(got, want, 1e-9 * (1.0 + std::fabs(want)));
}

// No block names h, so h atoms carry nothing. The longest range is the 8 of o with zn, and c with
// o has separate tables for riders 1 and 2.
const char* mixedpotentials =
    "pot c c\n0.8 40\n1.5 -2\n3 -1\n6 0\nend\n"
    "pot c o 1\n1 10\n2 -3\n7 0\nend\n"
    "pot c o 2\n1 12\n2.5 -4\n6.5 0\nend\n"
    "pot o o 22\n1 5\n3 -6\n5 0\nend\n"
    "pot o zn\n1.5 30\n2 -20\n4 -2\n8 0\nend\n"
    "pot zn zn 0\n2 8\n7.5 0\nend\n"
    "pot o o 12\n1 3\n6 0\nend\n";

// Random atoms in the cell, with every role, and random clusters of a few atoms.
Structure randommixed(const std::vector<double>& params, int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* names[] = {"c", "o", "zn", "h"};
  std::vector<Atom> atoms;
  for (int i = 0; i < n; ++i) {
    // Drawn in separate declarators, which are evaluated left to right. As function arguments
    // their order would be unspecified, and a seed could give different structures on different
    // compilers.
    const double x = u(rng), y = u(rng), z = u(rng);
    atoms.push_back(makeatom(names[rng() % 4], x, y, z));
  }
  Structure s = built(params, atoms);
  for (Atom& a : s.atoms)
    if (a.role == 1 && rng() % 2 == 0) a.role = 2;
  // The triples do not overlap, so here an atom is in at most one cluster, and about two triples
  // in three become one. With n = 80 the last triple starts at 75, leaving atoms 78 and 79
  // unclustered.
  for (int i = 0; i + 2 < n; i += 3)
    if (rng() % 3 != 0) cluster(s, {i, i + 1, i + 2});
  return s;
}

}  // namespace

// ---------------------------------------------------------------- carriers

TEST(EnergySetup, CarriersUnderEachRider)
{
  // Metal, reactive, reactive virtual, ordinary, and an atom no potential names.
  Structure s = built({20, 20, 20, 90, 90, 90}, {makeatom("zn", 0.1, 0.1, 0.1), makeatom("o", 0.2, 0.1, 0.1),
                                                 makeatom("o", 0.3, 0.1, 0.1), makeatom("c", 0.4, 0.1, 0.1),
                                                 makeatom("h", 0.5, 0.1, 0.1)});
  // Must precede potentialsfromtext, because the carrier tables depend on the roles at that
  // moment.
  s.atoms[2].role = 2;
  const MCPotentials p = potentialsfromtext(s,
                               "pot o c 1\n1 1\n2 0\nend\n"   // 0
                               "pot o c 2\n1 1\n3 0\nend\n"   // 1
                               "pot o o 11\n1 1\n2 0\nend\n"  // 2
                               "pot o o 12\n1 1\n2 0\nend\n"  // 3
                               "pot o o 21\n1 1\n2 0\nend\n"  // 4
                               "pot o o 22\n1 1\n2 0\nend\n"  // 5
                               "pot zn o\n1 1\n9.5 0\nend\n"  // 6
                               "pot zn c -5\n1 1\n2 0\nend\n" // 7
                               "pot c xe\n1 1\n2 0\nend\n");  // 8: xe is no element of the structure
  EXPECT_EQ(p.maxr, 9.5);
  const struct {
    const char* atom;
    bool inapot;
    std::vector<int> whichpot, partner;  // partner: element index, c 0, o 1, zn 2
  } rows[] = {
      {"metal zn", true, {6, 7}, {1, 0}},
      {"reactive o", true, {0, 2, 3, 4, 6}, {0, 1, 1, 1, 2}},
      {"reactive virtual o", true, {1, 3, 4, 5, 6}, {0, 1, 1, 1, 2}},
      {"ordinary c", true, {0, 1, 7, 8}, {1, 1, 2, -1}},
      {"unnamed h", false, {}, {}},
  };
  // The two lists run in parallel. For the reactive o, the last entries 6 and 2 say that potential
  // 6 pairs it with zn. Potential 1 is absent because rider 2 excludes role 1, and potential 5
  // because rider 22 wants role 2.
  ASSERT_EQ(p.inapot.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].atom);
    EXPECT_EQ(p.inapot[i], rows[i].inapot);
    EXPECT_EQ(p.whichpot[i], rows[i].whichpot);
    EXPECT_EQ(p.partner[i], rows[i].partner);
  }
}

TEST(EnergySetup, NoPotentialsGiveEmptyTablesAndZeroEnergy)
{
  Structure s = randommixed({12, 12, 12, 90, 90, 90}, 60, 3);
  // Filled first, so that the checks below show mcnopotentials clearing old tables and not merely
  // leaving empty ones alone.
  MCPotentials p = potentialsfromtext(s, mixedpotentials);
  mcnopotentials(s, p);
  EXPECT_TRUE(p.mcpot.empty());
  EXPECT_EQ(p.maxr, 0.0);
  EXPECT_EQ(p.inapot, std::vector<bool>(60, false));
  // The tables keep one entry per atom even with no potentials, so looking them up by atom index
  // stays valid.
  EXPECT_EQ(p.whichpot.size(), 60u);
  EXPECT_EQ(p.partner.size(), 60u);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_TRUE(p.whichpot[i].empty() && p.partner[i].empty());
  EXPECT_EQ(mcenergy(s, p), 0.0);
  EXPECT_EQ(mc_moving_energy({0, 1, 2}, s, p), 0.0);
}

// ---------------------------------------------------------------- pair terms

TEST(Energy, EmptyAndWholeMovingSetsAreZero)
{
  Structure s = randommixed({12, 12, 12, 90, 90, 90}, 80, 7);
  const MCPotentials p = potentialsfromtext(s, mixedpotentials);
  // Without energy in the structure the zeros below would prove nothing.
  ASSERT_NE(mcenergy(s, p), 0.0);
  std::vector<int> all(80);
  for (int i = 0; i < 80; ++i) all[static_cast<std::size_t>(i)] = i;
  // Descending order, so the result cannot depend on the moving list being sorted.
  std::reverse(all.begin(), all.end());
  EXPECT_EQ(mc_moving_energy({}, s, p), 0.0);
  EXPECT_EQ(mc_moving_energy(all, s, p), 0.0);
}

TEST(Energy, PairAtExactlyTheRangeAddsZero)
{
  Structure s = built({10, 10, 10, 90, 90, 90}, {makeatom("c", 0.2, 0.5, 0.5), makeatom("c", 0.45, 0.5, 0.5)});
  const double d2 = sq(s.cell.wrapcartdel(s.atoms[1].cart - s.atoms[0].cart));
  const double range = std::sqrt(d2);
  // The test needs exact equality at the cutoff, so the square root must square back to d2 without
  // rounding.
  ASSERT_EQ(range * range, d2);
  // Flat at 7 up to the range, where it is cut off.
  const std::string flat = "pot c c\n0.5 7\n";
  MCPotentials at = potentialsfromtext(s, flat + std::to_string(range) + " 7\nend\n");
  // std::to_string keeps 6 decimals: set the range itself.
  at.mcpot[0].dist.back() = range;
  EXPECT_EQ(mcenergy(s, at), 0.0);
  EXPECT_EQ(mc_moving_energy({0}, s, at), 0.0);
  MCPotentials beyond = at;
  // One representable step further out puts the pair inside the range, and it gets the full 7
  // instead of 0.
  beyond.mcpot[0].dist.back() = std::nextafter(range, 10.0);
  EXPECT_EQ(mcenergy(s, beyond), 7.0);
  EXPECT_EQ(mc_moving_energy({1}, s, beyond), 7.0);
}

TEST(Energy, AtomsOfOneClusterNeverInteract)
{
  Structure s = built({10, 10, 10, 90, 90, 90},
                      {makeatom("c", 0.1, 0.5, 0.5), makeatom("c", 0.2, 0.5, 0.5), makeatom("c", 0.3, 0.5, 0.5)});
  // The distances are 1, 1 and 2 A, all on the flat stretch from 0.5 to 6.
  const MCPotentials p = potentialsfromtext(s, "pot c c\n0.5 2\n6 2\nend\n");
  EXPECT_EQ(mcenergy(s, p), 6.0);  // three pairs, each 2
  cluster(s, {0, 1});
  cluster(s, {2});
  EXPECT_EQ(mcenergy(s, p), 4.0);
  // Atom 0 shares a cluster with 1, so only its pair with 2 is left.
  EXPECT_EQ(mc_moving_energy({0}, s, p), 2.0);
  // Atom 1 is now in two clusters. Sharing does not pass through it: 0 and 2 still have no cluster
  // in common.
  cluster(s, {1, 2});
  EXPECT_EQ(mcenergy(s, p), 2.0);  // only 0 and 2 share no cluster
  EXPECT_EQ(mc_moving_energy({1}, s, p), 0.0);
}

TEST(Energy, RidersOneAndTwoNeverBothApply)
{
  const int roles[] = {-1, 0, 1, 2};
  for (int ro : roles)
    for (int rc : roles)
      for (bool ofirst : {true, false}) {
        SCOPED_TRACE(testing::Message() << "o role " << ro << ", c role " << rc << (ofirst ? ", o first" : ", c first"));
        // Swapping the order swaps which atom has the lower index and so owns the pair; the energy
        // must not change.
        Structure s = built({10, 10, 10, 90, 90, 90}, {makeatom(ofirst ? "o" : "c", 0.1, 0.5, 0.5),
                                                       makeatom(ofirst ? "c" : "o", 0.3, 0.5, 0.5)});
        s.atoms[ofirst ? 0 : 1].role = ro;
        s.atoms[ofirst ? 1 : 0].role = rc;
        const MCPotentials p = potentialsfromtext(s, "pot o c 1\n1 3\n6 3\nend\npot o c 2\n1 5\n6 5\nend\n");
        const double e = mcenergy(s, p);
        // Rider 1 takes a reactive and an ordinary atom, rider 2 a virtual and an ordinary one.
        const auto pair = [&](int x, int y) { return (ro == x && rc == y) || (ro == y && rc == x); };
        // The atoms are 2 A apart, on the flat part of both tables. Roles 1 and 0 give 3, roles 2
        // and 0 give 5, and the rest, such as 1 with 2 or -1 with 0, give nothing.
        const double want = pair(1, 0) ? 3.0 : pair(2, 0) ? 5.0 : 0.0;
        EXPECT_EQ(e, want);
        EXPECT_EQ(e, bruteenergy(s, p.mcpot));
        EXPECT_EQ(mc_moving_energy({0}, s, p), want);
        EXPECT_EQ(mc_moving_energy({1}, s, p), want);
      }
}

TEST(Energy, ShadowKeepsTheNearerOfTwoLikeVirtualAtoms)
{
  // A metal 2.0 A from one reactive virtual oxygen of a cluster and 2.6 A from
  // the other; the potential falls with distance, so each term differs.
  const std::vector<Atom> atoms = {makeatom("o", 0.50, 0.5, 0.5), makeatom("o", 0.56, 0.5, 0.5),
                                   makeatom("zn", 0.40, 0.5, 0.5), makeatom("c", 0.53, 0.6, 0.5)};
  for (bool metalfirst : {false, true}) {
    SCOPED_TRACE(metalfirst ? "metal owns the pairs" : "oxygens own the pairs");
    std::vector<Atom> ordered = atoms;
    // Turns o, o, zn into zn, o, o and leaves c at index 3, so the metal goes from highest to
    // lowest index of the three.
    if (metalfirst) std::rotate(ordered.begin(), ordered.begin() + 2, ordered.begin() + 3);
    Structure s = built({20, 20, 20, 90, 90, 90}, ordered);
    const int zn = metalfirst ? 0 : 2, o1 = metalfirst ? 1 : 0, o2 = metalfirst ? 2 : 1, c = 3;
    s.atoms[static_cast<std::size_t>(o1)].role = 2;
    s.atoms[static_cast<std::size_t>(o2)].role = 2;
    cluster(s, {c, o1, o2});
    const MCPotentials p = potentialsfromtext(s, "pot zn o\n1 -40\n6 0\nend\n");
    const MCPot& pot = p.mcpot[0];
    const double near = std::sqrt(sq(s.cell.wrapcartdel(s.atoms[o1].cart - s.atoms[zn].cart)));
    // The x offset of 0.16 in a 20 A cell makes 3.2 A, against 0.10 and 2.0 A for the nearer
    // oxygen.
    const double far = std::sqrt(sq(s.cell.wrapcartdel(s.atoms[o2].cart - s.atoms[zn].cart)));
    ASSERT_NEAR(near, 2.0, 1e-9);
    ASSERT_NEAR(far, 3.2, 1e-9);
    EXPECT_EQ(mcenergy(s, p), pot.pot(near));
    EXPECT_EQ(mc_moving_energy({zn}, s, p), pot.pot(near));
    // Both oxygens move here, with the farther one listed first: the shadow must hold between
    // moving atoms and whatever their order.
    EXPECT_EQ(mc_moving_energy({o2, o1}, s, p), pot.pot(near));
    // A reactive oxygen casts no shadow and takes none: both interact.
    s.atoms[static_cast<std::size_t>(o1)].role = 1;
    s.atoms[static_cast<std::size_t>(o2)].role = 1;
    // The tables in p still hold after the role change, as this potential has no rider and every
    // role carries it. The two terms may be added in either order, hence the tolerance of
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(mcenergy(s, p), pot.pot(near) + pot.pot(far));
    // Nor does a virtual oxygen of another cluster.
    s.atoms[static_cast<std::size_t>(o1)].role = 2;
    s.atoms[static_cast<std::size_t>(o2)].role = 2;
    // Membership is stored twice, in the atom's inclusters and in the cluster's members, so both
    // are changed together.
    s.atoms[static_cast<std::size_t>(o2)].inclusters = {};
    s.clusters[0].members = {c, o1};
    EXPECT_DOUBLE_EQ(mcenergy(s, p), pot.pot(near) + pot.pot(far));
  }
}

TEST(Energy, NarrowCellCountsEachPairOnce)
{
  // Reach 3 boxes against one or two boxes per axis: the walk meets each box once.
  const std::vector<double> cells[] = {{4.5, 5, 6.5, 90, 90, 90}, {5.5, 4, 7, 75, 100, 110}};
  for (const std::vector<double>& params : cells) {
    SCOPED_TRACE(testing::Message() << params[0] << " " << params[1] << " " << params[2]);
    for (unsigned seed = 1; seed <= 4; ++seed) {
      Structure s = randommixed(params, 30, seed);
      // Three boxes either way plus the atom's own make 7 per axis. Fewer than 7 * 7 * 7 boxes
      // means that on some axis the reach wraps round onto boxes already covered.
      ASSERT_LT(s.cell.nx * s.cell.ny * s.cell.nz, 7 * 7 * 7);
      // A flat potential counts the pairs within its range.
      MCPotentials count = potentialsfromtext(s, "pot c c\n0 1\n7.5 1\nend\npot c o\n0 1\n7.5 1\nend\n"
                                    "pot o o\n0 1\n7.5 1\nend\npot o zn\n0 1\n7.5 1\nend\n");
      // Each term is 1, so the sums are whole numbers and can be compared exactly; a pair met
      // twice would show as a surplus of 1.
      EXPECT_EQ(mcenergy(s, count), bruteenergy(s, count.mcpot));
      const MCPotentials p = potentialsfromtext(s, mixedpotentials);
      expectclose(mcenergy(s, p), bruteenergy(s, p.mcpot));
      // Unsorted, and cutting through the triples: 4 and 5 move without 3, so pairs left out for
      // sharing a cluster can also occur between moving and resting atoms.
      const std::vector<int> moving = {4, 5, 6, 17, 2};
      expectclose(mc_moving_energy(moving, s, p), brutemoving(s, p.mcpot, moving));
    }
  }
}

TEST(Energy, RandomStructuresAgreeWithTheBruteForceSum)
{
  for (unsigned seed = 11; seed <= 14; ++seed) {
    Structure s = randommixed({17, 19, 23, 80, 95, 105}, 300, seed);
    const MCPotentials p = potentialsfromtext(s, mixedpotentials);
    expectclose(mcenergy(s, p), bruteenergy(s, p.mcpot));
    std::mt19937 rng(seed);
    std::vector<int> moving;
    // insertIfNotIn keeps the list free of repeats, which brutemoving needs; the list can
    // therefore end up shorter than 12.
    for (int k = 0; k < 12; ++k) insertIfNotIn(static_cast<int>(rng() % 300), moving);
    expectclose(mc_moving_energy(moving, s, p), brutemoving(s, p.mcpot, moving));
  }
}

TEST(Energy, RealFrameworkAgreesWithTheBruteForceSum)
{
  Structure s;
  s.elements = {Element("zn", -1, 1.1), Element("n", 1, 0.8), Element("c", 0, 0.7), Element("h", 0, 0.4)};
  {
    CaptureErr quiet;
    ASSERT_TRUE(readcif(quiet.log, s, datapath("p1/ZIF-8.cif")));
    ASSERT_TRUE(s.initialise(quiet.log, 3.0));
  }
  ASSERT_GT(s.atoms.size(), 200u);
  // Groups of consecutive atoms stand for clusters; every third nitrogen is virtual.
  int nitrogens = 0;
  // The count goes up only on n atoms, because the name is tested first. Setting roles before
  // potentialsfromtext lets the rider 22 table find its carriers.
  for (Atom& a : s.atoms)
    if (a.name == "n" && ++nitrogens % 3 == 0) a.role = 2;
  const int n = static_cast<int>(s.atoms.size());
  for (int i = 0; i + 5 < n; i += 6) cluster(s, {i, i + 1, i + 2, i + 3, i + 4, i + 5});
  const MCPotentials p = potentialsfromtext(s,
                               "pot zn n\n1.8 40\n2.0 -30\n3 -5\n6 0\nend\n"
                               "pot n c\n1.2 30\n1.5 -10\n4 -1\n9 0\nend\n"
                               "pot c c\n1.3 20\n1.6 -4\n5 -0.5\n12 0\nend\n"
                               "pot h h\n1 2\n2.5 -0.2\n8 0\nend\n"
                               "pot zn c\n2.5 10\n4 -1\n10 0\nend\n"
                               "pot n n 22\n2 5\n3 -2\n7 0\nend\n");
  const double brute = bruteenergy(s, p.mcpot);
  ASSERT_NE(brute, 0.0);
  expectclose(mcenergy(s, p), brute);
  // Exactly the second group made above (i = 6), so a whole cluster moves, as in a rigid move.
  const std::vector<int> linker = {6, 7, 8, 9, 10, 11};
  expectclose(mc_moving_energy(linker, s, p), brutemoving(s, p.mcpot, linker));
}

TEST(Energy, PairsHalfACellApartTakeTheImageOfTheCartesianDifference)
{
  // Exactly half a cell apart along a skewed axis the two images differ in
  // length (2.70 and 4.56 A, across the range of 3.5); rounding in the
  // cartesian difference decides which one wrapcartdel takes, and the sums
  // must take that one, as the brute-force sum does, for either outcome.
  int shorter = 0, longer = 0;
  for (int k = 0; k < 512; ++k) {
    const double u = k / 1024.0;
    // Multiples of 1/1024 are exact in binary, so the fractional offset is exactly 0.5, 0.25. In
    // cartesian terms that is (1.875, 1.949), length 2.70, or one cell back along the first axis
    // (-4.125, 1.949), length 4.56.
    Structure s = built({6, 9, 9, 90, 90, 120}, {makeatom("c", u, 0.2, 0.3), makeatom("c", u + 0.5, 0.45, 0.3)});
    const MCPotentials p = potentialsfromtext(s, "pot c c\n0.5 9\n2 1\n3.5 0.5\n3.6 0\nend\n");
    const double d2 = sq(s.cell.wrapcartdel(s.atoms[1].cart - s.atoms[0].cart));
    (d2 < 12.25 ? shorter : longer)++;
    SCOPED_TRACE(testing::Message() << "u = " << u << ", d2 = " << d2);
    EXPECT_EQ(mcenergy(s, p), bruteenergy(s, p.mcpot));
    EXPECT_EQ(mc_moving_energy({0}, s, p), brutemoving(s, p.mcpot, {0}));
  }
  // Both images must have turned up, or the loop would have tested only one side of the tie.
  EXPECT_GT(shorter, 0);
  EXPECT_GT(longer, 0);
}

TEST(Energy, MovingListsSpreadFarApartInIndex)
{
  // Atoms far apart in index are found by search rather than by marks over the span.
  Structure s = randommixed({40, 40, 40, 90, 90, 90}, 4500, 21);
  const MCPotentials p = potentialsfromtext(s, mixedpotentials);
  // The indices span 0 to 4499 and 5 to 4000. The first list is also unsorted, and the second
  // mixes close neighbours with one distant index.
  for (const std::vector<int>& moving : {std::vector<int>{4499, 0, 17, 2300}, std::vector<int>{5, 6, 7, 4000}}) {
    const double want = brutemoving(s, p.mcpot, moving);
    // Guards against a moving set with no partners in range, for which agreement would mean
    // nothing.
    ASSERT_NE(want, 0.0);
    expectclose(mc_moving_energy(moving, s, p), want);
  }
}

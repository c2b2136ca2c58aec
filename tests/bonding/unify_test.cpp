// Candidate clusters and their unification, checked against the plain scan
// over every pair of candidates.
#include <gtest/gtest.h>

#include <random>

#include <vornax/bonding/records.h>
#include "bonding/capture.h"
#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/core/text.h>

using namespace vornax;

namespace {

// The plain form: every pair (l, m) with l < m, each round, and uniclust for
// the gathering. Kept here as the reference for the bonded-pair form.
struct PlainResult {
  std::vector<Cluster> clusters;
  // One label per candidate: the lowest index in its group once the rounds have settled.
  std::vector<int> labels;
  // Includes the last round, which changes nothing, so it is at least 1.
  int rounds = 0;
};

PlainResult plainunify(const Structure& s, std::vector<Cluster> in)
{
  const std::size_t n = in.size();
  PlainResult out;
  out.labels.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.labels[i] = static_cast<int>(i);
  bool changed = true, joined = false;
  // A candidate is judged by its centre, members[0], so it must not be empty.
  auto rigid = [&](std::size_t l) { return s.atoms[static_cast<std::size_t>(in[l].members[0])].rigid != 0; };
  // Labels only ever go down, so the rounds come to an end; the loop stops after the first one
  // that changes nothing.
  while (changed) {
    changed = false;
    ++out.rounds;
    for (std::size_t l = 0; l < n; ++l) {
      if (!rigid(l)) continue;
      for (std::size_t m = l + 1; m < n; ++m) {
        if (!rigid(m)) continue;
        // The bond is looked up in the list of the earlier candidate's centre only. A bond
        // recorded just on the later one's side does not join the pair.
        if (!isin(in[m].members[0], s.atoms[static_cast<std::size_t>(in[l].members[0])].bondto)) continue;
        joined = true;
        const int lo = std::min(out.labels[l], out.labels[m]);
        // Compared before the labels are overwritten; afterwards both equal lo and no change could
        // be seen.
        if (out.labels[l] != lo || out.labels[m] != lo) changed = true;
        out.labels[l] = lo;
        out.labels[m] = lo;
      }
    }
  }
  if (!joined) {
    out.clusters = in;
    return out;
  }
  // After the last round each label names the lowest candidate of its group, which still carries
  // its own index. Going up through j therefore adds the others to it in input order, which fixes
  // the order of the joined members.
  for (std::size_t j = 0; j < n; ++j)
    if (out.labels[j] != static_cast<int>(j))
      in[static_cast<std::size_t>(out.labels[j])] = uniclust(in[static_cast<std::size_t>(out.labels[j])], in[j]);
  // The candidates that kept their own label hold the joined groups; the rest have been absorbed
  // and are dropped.
  for (std::size_t j = 0; j < n; ++j)
    if (out.labels[j] == static_cast<int>(j)) out.clusters.push_back(in[j]);
  return out;
}

Cluster candidate(std::vector<int> members)
{
  Cluster c;
  // The size is read before members is moved from in the next statement.
  c.shape.assign(members.size(), nullvec);
  c.members = std::move(members);
  return c;
}

// The messages expected from a run of the given number of rounds: one for each round and a closing
// line with the total.
std::vector<std::string> roundlines(int rounds)
{
  std::vector<std::string> lines;
  for (int r = 1; r <= rounds; ++r) lines.push_back("Unification round: " + std::to_string(r));
  lines.push_back("No further change after " + std::to_string(rounds) + " rounds of unification.");
  return lines;
}

}  // namespace

TEST(CandidateCluster, CentresWithPartnersInBondOrder)
{
  Structure s = namedatoms({"c", "o", "h", "c", "n", "c"});
  bond(s, 0, 1);
  bond(s, 0, 2);
  bond(s, 0, 3);
  bond(s, 3, 4);
  s.atoms[3].cart = Vector(1.5, 0, 0);
  Bondspec carbon;
  carbon.name = "c";
  carbon.partners = {"h", "c", "o"};
  Bondspec nitrogen;
  nitrogen.name = "n";
  nitrogen.partners = {"c"};
  const std::vector<Cluster> got = candidatecluster(s, {carbon, nitrogen});
  // Atom 5 has no partner and gives no candidate; atom 3 is centre of one and member of two.
  ASSERT_EQ(got.size(), 3u);
  // The centre comes first and its partners follow in the order of its bond list, o, h, c, not in
  // the order h, c, o of the specification.
  EXPECT_EQ(got[0].members, (std::vector<int>{0, 1, 2, 3}));
  // Atom 3 is also bonded to nitrogen 4, which is not among carbon's partners and so is left out
  // here.
  EXPECT_EQ(got[1].members, (std::vector<int>{3, 0}));
  EXPECT_EQ(got[2].members, (std::vector<int>{4, 3}));
  // The centre of a candidate is the position of its centre atom, not a mean over the members.
  EXPECT_DOUBLE_EQ(got[1].centre.x, 1.5);
  for (const Cluster& c : got) EXPECT_EQ(c.shape.size(), c.members.size());
}

TEST(UniClust, AppendsMissingMembersWithTheirShapes)
{
  Cluster a = candidate({1, 2, 3});
  Cluster b = candidate({3, 4, 1, 5});
  // Entries 1 and 3 belong to atoms 4 and 5, the two that a lacks, so their offsets can be
  // followed into the result. Atoms 3 and 1 are already there and are not added again.
  b.shape[1] = Vector(0, 0, 4);
  b.shape[3] = Vector(5, 0, 0);
  const Cluster j = uniclust(a, b);
  EXPECT_EQ(j.members, (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(j.shape.size(), 5u);
  EXPECT_DOUBLE_EQ(j.shape[3].z, 4.0);
  EXPECT_DOUBLE_EQ(j.shape[4].x, 5.0);
}

TEST(Unify, ChainJoinsInPositionOrderInTwoRounds)
{
  Structure s = namedatoms({"c", "c", "c", "o", "o", "o"});
  bond(s, 0, 1);
  bond(s, 1, 2);
  allrigidcheck(s);
  StderrCapture err;
  const std::vector<Cluster> got = unifyclusters(err.log, s, {candidate({0, 1, 3}), candidate({1, 0, 2, 4}), candidate({2, 1, 5})});
  // Round 1 gives candidate 1 the label 0 and passes it straight on to candidate 2; round 2 finds
  // no change.
  EXPECT_EQ(err.lines(), roundlines(2));
  ASSERT_EQ(got.size(), 1u);
  // Starting from 0, 1, 3, the second candidate adds 2 and 4 and the third adds 5.
  EXPECT_EQ(got[0].members, (std::vector<int>{0, 1, 3, 2, 4, 5}));
  EXPECT_EQ(got[0].shape.size(), 6u);
}

TEST(Unify, UnbondedCentresStaySeparateEvenWhenSharingMembers)
{
  Structure s = namedatoms({"c", "c", "o"});
  allrigidcheck(s);
  StderrCapture err;
  // Both candidates contain atom 2, but joining depends on a bond between the centres 0 and 1, and
  // there is none.
  const std::vector<Cluster> got = unifyclusters(err.log, s, {candidate({0, 2}), candidate({1, 2})});
  EXPECT_EQ(err.lines(), roundlines(1));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].members, (std::vector<int>{1, 2}));
}

TEST(Unify, FourCandidatesNeedThreeRounds)
{
  Structure s = namedatoms({"c", "c", "c", "c"});
  // Round 1 takes the pairs (0, 2), (1, 3), (2, 3) in turn and leaves the labels 0, 1, 0, 0.
  // Candidate 1 was passed before its partner 3 got label 0, so it follows in round 2, and round 3
  // confirms.
  bond(s, 0, 2);
  bond(s, 1, 3);
  bond(s, 2, 3);
  allrigidcheck(s);
  const std::vector<Cluster> in{candidate({0}), candidate({1}), candidate({2}), candidate({3})};
  const PlainResult plain = plainunify(s, in);
  EXPECT_EQ(plain.labels, (std::vector<int>{0, 0, 0, 0}));
  StderrCapture err;
  const std::vector<Cluster> got = unifyclusters(err.log, s, in);
  EXPECT_EQ(err.lines(), roundlines(3));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].members, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Unify, UnmarkedCentresTakeNoPart)
{
  Structure s = namedatoms({"c", "c", "c"});
  bond(s, 0, 1);
  bond(s, 1, 2);
  // Centre 1 is left unmarked, and both bonds run through it, so no pair is left to join and each
  // candidate comes back on its own.
  s.atoms[0].rigid = 1;
  s.atoms[2].rigid = 1;
  StderrCapture err;
  const std::vector<Cluster> got = unifyclusters(err.log, s, {candidate({0}), candidate({1}), candidate({2})});
  EXPECT_EQ(err.lines(), roundlines(1));
  EXPECT_EQ(got.size(), 3u);
}

TEST(Unify, SameAsThePlainScanOnRandomCandidates)
{
  std::mt19937 draw(20261222);
  int longruns = 0;  // the comparison means little unless labels travel over several rounds
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const int natoms = 2 + static_cast<int>(draw() % 40);
    Structure s = namedatoms(std::vector<std::string>(static_cast<std::size_t>(natoms), "c"));
    const int nbonds = static_cast<int>(draw() % static_cast<unsigned>(2 * natoms));
    for (int b = 0; b < nbonds; ++b) {
      const int i = static_cast<int>(draw() % static_cast<unsigned>(natoms));
      const int j = static_cast<int>(draw() % static_cast<unsigned>(natoms));
      // About one bond in ten is recorded on one side only, which tells apart a search that looks
      // at the right end from one that looks at either.
      if (draw() % 10 == 0) {
        s.atoms[static_cast<std::size_t>(i)].bondto.push_back(j);  // one-sided
      } else {
        bond(s, i, j);  // may repeat a pair or bond an atom to itself
      }
    }
    // About one atom in eight is left unmarked, so some bonds fall out of the unification.
    for (Atom& a : s.atoms) a.rigid = draw() % 8 == 0 ? 0 : 1;
    std::vector<Cluster> in;
    // May be zero, so the empty input is covered as well and must still report one round.
    const int ncand = static_cast<int>(draw() % 30);
    for (int c = 0; c < ncand; ++c) {
      std::vector<int> members;
      const int size = 1 + static_cast<int>(draw() % 5);
      // Atoms are drawn freely, so one may repeat within a candidate and several candidates may
      // share a centre.
      for (int k = 0; k < size; ++k) members.push_back(static_cast<int>(draw() % static_cast<unsigned>(natoms)));
      in.push_back(candidate(members));
      // Each offset records its candidate number and its place there, so a joined cluster shows
      // where every entry came from.
      for (std::size_t k = 0; k < members.size(); ++k) in.back().shape[k] = Vector(c, static_cast<double>(k), 0);
    }
    const PlainResult plain = plainunify(s, in);
    std::vector<Cluster> got;
    std::vector<std::string> lines;
    {
      StderrCapture err;
      got = unifyclusters(err.log, s, in);
      lines = err.lines();
    }
    // The number of rounds has to agree too, not just the final grouping.
    EXPECT_EQ(lines, roundlines(plain.rounds));
    if (plain.rounds >= 3) ++longruns;
    ASSERT_EQ(got.size(), plain.clusters.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].members, plain.clusters[k].members);
      ASSERT_EQ(got[k].shape.size(), plain.clusters[k].shape.size());
      for (std::size_t v = 0; v < got[k].shape.size(); ++v) {
        // Comparing x and y is enough, since z was set to 0 for every offset.
        EXPECT_EQ(got[k].shape[v].x, plain.clusters[k].shape[v].x);
        EXPECT_EQ(got[k].shape[v].y, plain.clusters[k].shape[v].y);
      }
    }
  }
  EXPECT_GT(longruns, 20);
}

TEST(LabelVertices, AppendsMembershipAndPositions)
{
  Structure s = namedatoms({"a", "b", "c"});
  s.clusters = {candidate({0, 1}), candidate({2, 1})};
  labelvertices(s);
  // The two lists run in parallel: atom 1 is at position 1 in cluster 0 and again at position 1 in
  // cluster 1.
  EXPECT_EQ(s.atoms[1].inclusters, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.atoms[1].vertexof, (std::vector<int>{1, 1}));
  EXPECT_EQ(s.atoms[2].inclusters, std::vector<int>{1});
  EXPECT_EQ(s.atoms[2].vertexof, std::vector<int>{0});
  // A second call appends the same entries again instead of starting afresh, so lists that should
  // hold each membership once need a single call.
  labelvertices(s);
  EXPECT_EQ(s.atoms[0].inclusters, (std::vector<int>{0, 0}));
  EXPECT_EQ(s.atoms[0].vertexof, (std::vector<int>{0, 0}));
}

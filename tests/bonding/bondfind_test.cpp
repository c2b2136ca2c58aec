// Bonds from POLY and BOND specifications through the neighbour search.
#include <gtest/gtest.h>

#include <vornax/bonding/bonds.h>
#include <vornax/bonding/records.h>
#include "bonding/capture.h"

using namespace vornax;

namespace {

struct Placed { std::string name; double x, y, z; };  // cartesian in a 10 angstrom cube

Structure placed(const std::vector<Placed>& list)
{
  Structure s;
  s.elements = {Element("zn", -1, 1.2), Element("n", 1, 0.7), Element("c", 0, 0.7)};
  s.cell.params = {10, 10, 10, 90, 90, 90};
  for (const Placed& p : list) {
    Atom atom;
    atom.name = p.name;
    atom.frac = Vector(p.x / 10, p.y / 10, p.z / 10);
    s.atoms.push_back(atom);
  }
  StderrCapture quiet;
  EXPECT_TRUE(s.initialise(quiet.log, 3.0));
  return s;
}

Polyspec poly(const std::string& centre, const std::string& vertex, double length)
{
  Polyspec p;
  p.centrename = centre;
  p.vertexname = vertex;
  p.type = shapetet;
  p.length = length;
  return p;
}

// zn 0 with n 1 at 2.0 and n 2 at 2.5; c 3 at 2.0 from zn; c 4 at 2.0 from n 1
// and across the cell face from zn.
const std::vector<Placed> fixture{{"zn", 5, 5, 5}, {"n", 7, 5, 5}, {"n", 5, 7.5, 5}, {"c", 5, 5, 7}, {"c", 9, 5, 5}};

}  // namespace

TEST(PolyBondFind, PaddedCutOffIsStrict)
{
  struct Case { double pad; std::vector<int> zn; };
  // Neighbours come in grid-box order, x outermost: n 2 (box 1 along x)
  // before n 1 (box 2).
  const Case cases[] = {{1.3, {2, 1}}, {1.25, {1}}, {0.9, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pad);
    Structure s = placed(fixture);
    polybondfind(s, {poly("zn", "n", 2.0)}, c.pad);
    EXPECT_EQ(s.atoms[0].bondto, c.zn);
    for (int v : c.zn) EXPECT_EQ(s.atoms[static_cast<std::size_t>(v)].bondto, std::vector<int>{0});
    EXPECT_TRUE(s.atoms[3].bondto.empty());
  }
}

TEST(PolyBondFind, EqualNamesOrRepeatedSpecsBondTwice)
{
  Structure s = placed(fixture);
  polybondfind(s, {poly("c", "c", 3.5)}, 1.3);
  EXPECT_EQ(s.atoms[3].bondto, (std::vector<int>{4, 4}));
  EXPECT_EQ(s.atoms[4].bondto, (std::vector<int>{3, 3}));

  Structure twice = placed(fixture);
  polybondfind(twice, {poly("zn", "c", 2.0), poly("zn", "c", 2.0)}, 1.3);
  EXPECT_EQ(twice.atoms[0].bondto, (std::vector<int>{3, 3}));
}

TEST(BondBondFind, PartnersInSearchOrderAndNoDoubling)
{
  Structure s = placed(fixture);
  polybondfind(s, {poly("zn", "n", 2.0)}, 1.3);
  Bondspec n;
  n.name = "n";
  n.partners = {"c", "zn"};
  n.within = 2.1;
  Bondspec again = n;
  bondbondfind(s, {n, again});
  // n 1 already lists zn; it gains c 4 once although two specifications ask.
  EXPECT_EQ(s.atoms[1].bondto, (std::vector<int>{0, 4}));
  EXPECT_EQ(s.atoms[4].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[0].bondto, (std::vector<int>{2, 1}));
  // The centre's own list is what is checked: c 4 listing n 1 does not stop
  // a c-centred specification from bonding it again.
  Bondspec c;
  c.name = "c";
  c.partners = {"n", "zn"};
  c.within = 2.1;
  bondbondfind(s, {c});
  EXPECT_EQ(s.atoms[3].bondto, std::vector<int>{0});
  EXPECT_EQ(s.atoms[4].bondto, std::vector<int>{1});
  EXPECT_EQ(s.atoms[0].bondto, (std::vector<int>{2, 1, 3}));
}

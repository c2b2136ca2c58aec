// GENERATE's use of the random stream, replayed by hand: four draws for each
// polyhedron template, then seven for every attempt (the orientation, then
// the point in the cell), in recipe order and nothing else, so that the
// atoms land exactly where the replayed draws put them and the stream ends
// at the same place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vornax/bonding/ligands.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/mc/generate.h>
#include <vornax/mc/moves.h>
#include <vornax/shapes/Rotors.h>
#include "support/capture.h"

using namespace vornax;

namespace {

std::vector<Element> elements()
{
  return {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7), Element("cu", -1, 1.1)};
}

}  // namespace

TEST(GenerateDraws, TemplatesThenSevenDrawsPerAttemptInRecipeOrder)
{
  Random random;
  const std::vector<Polyspec> polyspec = {Polyspec{"zn", "o", shapetet, 1.95}, Polyspec{"cu", "o", shapeoct, 2.05}};
  Ligand lig;
  lig.names = {"c", "o", "c"};
  lig.positions = {{0, 0, 0}, {1.2, 0.3, 0}, {2.3, -0.2, 0.4}};
  lig.elements = elements();
  {
    CaptureErr quiet;
    ASSERT_TRUE(ligandcluster(quiet.log, lig));
    ligbondfind(quiet.log, lig, {});
  }
  // A cell so large that no attempt clashes: every attempt is a copy.
  MCGenerateSettings settings;
  settings.newcellparam = {400, 420, 440, 85, 95, 100};
  settings.genN = {3, 2, 4};
  settings.gridmin = 3.0;
  settings.maxradius = 1.2;
  settings.mcvdwtol = 0.1;

  Structure s;
  s.elements = elements();
  std::vector<Poly> MCpoly;
  std::vector<Bondline> bonds;
  initialiseRandom(random, 31);
  {
    CaptureErr quiet;
    ASSERT_TRUE(mcgenerate(quiet.log, random, s, settings, polyspec, {lig}, MCpoly, bonds));
  }
  const std::uint32_t after = getRandomInt32(random);

  initialiseRandom(random, 31);
  std::vector<Poly> templates;
  for (const Polyspec& p : polyspec) templates.push_back(mcpolytemplate(random, p));
  std::vector<Vector> expected;
  auto place = [&](Cluster c) {
    randomorient(random, c);
    c.centre = s.cell.fractocart(wrapfracpos(cubic_vector(random)));
    std::vector<Atom> copies(c.shape.size(), nullatom);
    mcplacecopies(c, copies, s.cell);
    for (const Atom& a : copies) expected.push_back(a.cart);
  };
  for (std::size_t i = 0; i < templates.size(); ++i)
    for (int k = 0; k < settings.genN[i]; ++k) place(clusterfrompoly(templates[i]));
  for (int k = 0; k < settings.genN[2]; ++k) place(lig.cluster);

  EXPECT_EQ(getRandomInt32(random), after);
  ASSERT_EQ(s.atoms.size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_EQ(s.atoms[j].cart.x, expected[j].x) << "atom " << j;
    EXPECT_EQ(s.atoms[j].cart.y, expected[j].y) << "atom " << j;
    EXPECT_EQ(s.atoms[j].cart.z, expected[j].z) << "atom " << j;
  }
}

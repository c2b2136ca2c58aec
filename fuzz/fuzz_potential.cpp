// Potential file bytes through the reader, then every finished potential
// through its evaluation, and the set-up and both energy sums on a small
// structure with every role, clusters and like reactive virtual atoms.
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include <vornax/mc/energy.h>
#include <vornax/mc/potentials.h>

using namespace vornax;

namespace {

// Builds ten atoms in a skewed cell and sets roles and clusters by hand, so no bond or cluster
// search has to run first.
Structure smallstructure()
{
  Messages log;
  Structure s;
  s.elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("n", 1, 0.7), Element("c", 0, 0.7),
                Element("h", 0, 0.3)};
  s.cell.params = {7, 8, 9, 80, 95, 105};
  const char* names[] = {"zn", "o", "o", "c", "h", "n", "zn", "c", "o", "h"};
  for (int i = 0; i < 10; ++i) {
    Atom a;
    a.name = names[i];
    // The cast drops the whole part, which keeps y below 1: atom 3 gets 1.11 - 1 = 0.11.
    a.frac = Vector(0.1 * i, 0.37 * i - static_cast<int>(0.37 * i), 0.5);
    s.atoms.push_back(a);
  }
  s.initialise(log, 3.0);
  s.atoms[1].role = 2;
  s.atoms[2].role = 2;
  for (const std::vector<int>& members :
       {std::vector<int>{0, 1, 2}, std::vector<int>{3, 4, 5}, std::vector<int>{7, 8}}) {
    Cluster c;
    c.members = members;
    // The size is read before c is pushed, so it is the index c will take: atoms 3, 4 and 5 get 1.
    // Atoms 6 and 9 stay in no cluster.
    for (int m : members)
      s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(static_cast<int>(s.clusters.size()));
    s.clusters.push_back(c);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("potential", ".pot");
  SilencedErr quiet;
  writeinput(path, data, size);
  std::vector<MCPot> pots;
  if (readpotential(quiet.log, path, pots)) {
    // Calling front and back needs a non-empty dist in every potential read.
    for (const MCPot& p : pots)
      for (double r : {-1.0, 0.0, p.dist.front(), 0.5 * (p.dist.front() + p.dist.back()), p.dist.back(), 1e9})
        (void)p.pot(r);
    static const Structure small = smallstructure();
    MCPotentials potentials;
    // The set-up takes the path, not pots. Of the moving sets, the first is all of cluster 0; the
    // second pairs unclustered atom 9 with atom 3 listed twice.
    if (mcpotentialsetup(quiet.log, path, small, 3.0, potentials)) {
      (void)mcenergy(small, potentials);
      (void)mc_moving_energy({0, 1, 2}, small, potentials);
      (void)mc_moving_energy({9, 3, 3}, small, potentials);
    }
  }
  return 0;
}

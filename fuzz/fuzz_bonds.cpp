// Bond file bytes through the reader, onto a small structure, and on through
// TRANSFORM and everything that works on the bonding graph.
#include <cstdint>
#include <string>

#include <vornax/bonding/records.h>
#include "fuzzsupport.h"
#include <vornax/bonding/bonds.h>
#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/mc/transform.h>

using namespace vornax;

namespace {

// Builds eight atoms in a row along x, 1 angstrom apart in a 10 angstrom cube; the last sits at 7,
// so the gap back through the cell wall is 3.
Structure smallstructure()
{
  Messages log;
  Structure s;
  s.elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("n", 1, 0.7), Element("c", 0, 0.7),
                Element("h", 0, 0.3)};
  s.cell.params = {10, 10, 10, 90, 90, 90};
  const char* names[] = {"zn", "o", "o", "c", "h", "n", "zn", "c"};
  for (int i = 0; i < 8; ++i) {
    Atom a;
    a.name = names[i];
    a.frac = Vector(0.1 * i, 0.5, 0.5);
    s.atoms.push_back(a);
  }
  s.initialise(log, 3.0);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("bonds", ".txt");
  SilencedErr quiet;
  writeinput(path, data, size);
  std::vector<Bondline> bonds;
  if (readbonds(quiet.log, path, bonds)) {
    // Built once, on the first input whose bonds read. Each input works on its own copy, because
    // the steps below change the structure and one input must not affect the next.
    static const Structure small = smallstructure();
    Structure s = small;
    if (bondsintoatoms(quiet.log, s, bonds)) {
      for (const Bondline& b : bonds) (void)b.printbond();
      mctransform(quiet.log, s, 3.0);
      // Same order as in examples/library/energy.cpp, but the bonds come from the file instead of
      // polybondfind and bondbondfind.
      formbondlines(s, bonds);
      allrigidcheck(s);
      setvirtual(quiet.log, s);
      Polyspec tet;
      tet.centrename = "zn";
      tet.vertexname = "o";
      tet.type = shapetet;
      // Differs from tet only in type, so parsepoly gets two shapes for the same zn and o pair.
      Polyspec bar = tet;
      bar.type = shapebar;
      parsepoly(quiet.log, s, {tet, bar});
      Bondspec spec;
      spec.name = "c";
      spec.partners = {"c", "h", "o"};
      for (const Cluster& c : unifyclusters(quiet.log, s, candidatecluster(s, {spec}))) s.clusters.push_back(c);
      labelvertices(s);
    }
  }
  return 0;
}

// vornax-energy CIF POTENTIALS: the pair energy of a ZIF-8-like crystal (Zn,
// N, C, H) between the atoms of different rigid clusters, as the VORNAX
// program reports it ("Starting energy: ") for the same crystal, element
// table, POLY and BOND blocks and potential file. It shows the library's
// phases in the order the program runs them: read, prepare cell and grid,
// find bonds, recognise polyhedra, form and unify clusters, fit the ghosts,
// read the potentials and sum the energy.
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <vornax/bonding/bonds.h>
#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/core/messages.h>
#include <vornax/mc/energy.h>
#include <vornax/shapes/ghosts.h>
#include <vornax/structure/Structure.h>
#include <vornax/structure/readcif.h>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::cerr << "usage: vornax-energy CIF POTENTIALS\n";
    return 2;
  }
  // The command file's ELEMENT, POLY and BOND blocks, and its defaults for the
  // grid box (3 A) and the polyhedron padding (1.3).
  vornax::Messages log;  // the library's messages, on the error stream
  vornax::Structure s;
  s.elements = {{"zn", vornax::rolemetal, 1.1},
                {"n", vornax::rolereactive, 0.8},
                {"c", vornax::roleordinary, 0.7},
                {"h", vornax::roleordinary, 0.4}};
  const std::vector<vornax::Polyspec> polys = {{"zn", "n", vornax::shapetet, 1.987}};
  const std::vector<vornax::Bondspec> bonds = {{"c", {"c", "n", "h"}, 1.6}, {"n", {"c"}, 1.6}};
  const double gridmin = 3.0;

  if (!vornax::readcif(log, s, argv[1]) || !s.initialise(log, gridmin)) return 1;
  vornax::polybondfind(s, polys, 1.3);
  vornax::bondbondfind(s, bonds);
  std::vector<vornax::Bondline> bondline;
  vornax::formbondlines(s, bondline);
  vornax::allrigidcheck(s);
  vornax::setvirtual(log, s);
  vornax::parsepoly(log, s, polys);
  for (const vornax::Cluster& c : vornax::unifyclusters(log, s, vornax::candidatecluster(s, bonds))) {
    s.clusters.push_back(c);
    s.ghosts.push_back(c);
  }
  vornax::prepclustersandghosts(s);
  vornax::labelvertices(s);

  vornax::MCPotentials potentials;
  if (!vornax::mcpotentialsetup(log, argv[2], s, gridmin, potentials)) return 1;
  const double energy = vornax::mcenergy(s, potentials);
  vornax::flushmessages(log);
  std::cout << s.atoms.size() << " atoms, " << s.clusters.size() << " clusters, energy " << std::fixed
            << std::setprecision(3) << energy << " kJ/mol\n";
  return 0;
}

// ZIF-8 as the Monte Carlo tests and benchmarks use it: its element table,
// its command-file recipe, its potentials, the crystal with only some zincs,
// and the in-process preparation the driver gives a framework before a run.
// Header only and free of the test framework, so the benchmarks include it too.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <vornax/bonding/bonds.h>
#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/mc/transform.h>
#include <vornax/shapes/ghosts.h>

using namespace vornax;

// Zinc metal, nitrogen reactive (the joint to the zinc), carbon and hydrogen.
inline std::vector<Element> zif8elements()
{
  return {Element("zn", rolemetal, 1.1), Element("n", rolereactive, 0.8), Element("c", roleordinary, 0.7),
          Element("h", roleordinary, 0.4)};
}

// The same table, the ZnN4 tetrahedra and the linker bonds as command-file
// blocks (ELEMENT, POLY, BOND).
inline const char* const zif8recipe =
    "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n"
    "poly\ntet zn n 1.987\n/poly\n"
    "bond within 1.6\nc c n h\nn c\n/bond\n";

// Terms of every kind a run meets: the N-N joint (rider 12) and
// Lennard-Jones contacts, ranges 1.5 to 6 A.
inline const char* const zif8potentials =
    "pot n n 12\n0.0 -100.0\n0.3 -85.0\n0.6 -50.0\n1.0 -15.0\n1.5 0.0\nend\n"
    "pot h h\n2.2 2.90\n2.5 0.160\n2.886 -0.184\n3.5 -0.0973\n4.5 -0.0247\n6.0 0.0\nend\n"
    "pot c c\n3.0 4.87\n3.4 0.104\n3.851 -0.439\n4.5 -0.277\n6.0 0.0\nend\n"
    "pot c h\n2.6 3.66\n3.0 0.0\n3.367 -0.284\n4.2 -0.131\n6.0 0.0\nend\n";

// The CIF text with only its first `keep` zinc atom rows: the linkers of the
// others keep their N uncopied by TRANSFORM and overlap nothing.
inline std::string withzincs(const std::string& cif, int keep)
{
  std::istringstream in(cif);
  std::string out;
  int zincs = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("zn ", 0) == 0 && ++zincs > keep) continue;
    out += line + "\n";
  }
  return out;
}

// An initialised ZIF-8 (or supercell) prepared as the driver prepares it for
// a run with the recipe and TRANSFORM: bonds found, TRANSFORM, the ZnN4
// tetrahedra and the linker clusters (as clusters and ghosts), their shapes
// and vertices. Each N shared by a zinc and a linker is split, so each
// tetrahedron's N copies sit on the linkers' N. Messages go to log.
inline void preparezif8(Messages& log, Structure& s)
{
  const Polyspec tet{"zn", "n", shapetet, 1.987};
  const std::vector<Bondspec> bonds{{"c", {"c", "n", "h"}, 1.6}, {"n", {"c"}, 1.6}};
  polybondfind(s, {tet}, 1.3);
  bondbondfind(s, bonds);
  mctransform(log, s, 3.0);
  std::vector<Bondline> lines;
  formbondlines(s, lines);
  allrigidcheck(s);
  setvirtual(log, s);
  parsepoly(log, s, {tet});
  for (const Cluster& c : unifyclusters(log, s, candidatecluster(s, bonds))) {
    s.clusters.push_back(c);
    s.ghosts.push_back(c);
  }
  prepclustersandghosts(s);
  labelvertices(s);
}

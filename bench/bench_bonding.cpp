// Time per atom of bond finding, TRANSFORM, polyhedron recognition and
// cluster unification on 1x1x1 to 4x4x4 supercells of IRMOF-1 (Zn4O(BDC)3,
// O reactive: the central O is shared by four Zn, each carboxylate O by one
// Zn and one C, so TRANSFORM has work at every size). Every phase should
// cost the same per atom at every size: ratios near 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/bonding/bonds.h>
#include <vornax/bonding/clusters.h>
#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/mc/transform.h>
#include "supercell.h"

using namespace vornax;

int main()
{
  Structure base;
  if (!readframework("p1/IRMOF-1.cif", base,
                     {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7), Element("h", 0, 0.3)})) {
    std::printf("cannot read IRMOF-1.cif\n");
    return 1;
  }
  Polyspec tet;
  tet.centrename = "zn";
  tet.vertexname = "o";
  tet.type = shapetet;
  tet.length = 1.93;
  Bondspec carbon;
  carbon.name = "c";
  carbon.partners = {"c", "o", "h"};
  carbon.within = 1.6;

  const char* phases[] = {"bond finding", "TRANSFORM", "polyhedra", "unification"};
  std::vector<std::vector<double>> perAtom(4);
  std::vector<std::size_t> counts;
  std::vector<std::size_t> polys, clusters;
  QuietErr quiet;
  for (int n = 1; n <= 4; ++n) {
    // The fastest of several repeats, so that a busy machine's pauses drop out.
    const int repeats = 5 + 256 / (n * n * n);
    double t[4] = {1e300, 1e300, 1e300, 1e300};
    std::size_t atoms = 0, np = 0, nc = 0;
    for (int r = 0; r < repeats; ++r) {
      Structure s;
      if (!initialisedsupercell(base, n, 3.0, s)) return 1;
      const auto t0 = BenchClock::now();
      polybondfind(s, {tet}, 1.3);
      bondbondfind(s, {carbon});
      const auto t1 = BenchClock::now();
      mctransform(quiet.log, s, 3.0);
      const auto t2 = BenchClock::now();
      std::vector<Bondline> lines;
      formbondlines(s, lines);
      allrigidcheck(s);
      setvirtual(quiet.log, s);
      parsepoly(quiet.log, s, {tet});
      const auto t3 = BenchClock::now();
      const std::vector<Cluster> unified = unifyclusters(quiet.log, s, candidatecluster(s, {carbon}));
      const auto t4 = BenchClock::now();
      const double took[4] = {benchseconds(t0, t1), benchseconds(t1, t2), benchseconds(t2, t3), benchseconds(t3, t4)};
      for (int p = 0; p < 4; ++p) t[p] = std::min(t[p], took[p]);
      atoms = s.atoms.size();
      np = s.polys.size();
      nc = unified.size();
      quiet.clear();
    }
    counts.push_back(atoms);
    polys.push_back(np);
    clusters.push_back(nc);
    for (int p = 0; p < 4; ++p) perAtom[static_cast<std::size_t>(p)].push_back(t[p] / static_cast<double>(atoms));
  }
  std::printf("size   atoms after TRANSFORM   polyhedra   linker clusters\n");
  for (int n = 1; n <= 4; ++n)
    std::printf("%dx%dx%d  %10zu %21zu %17zu\n", n, n, n, counts[static_cast<std::size_t>(n - 1)],
                polys[static_cast<std::size_t>(n - 1)], clusters[static_cast<std::size_t>(n - 1)]);
  bool linear = true;
  for (int p = 0; p < 4; ++p) {
    std::printf("%s (microseconds per atom, ratio to 1x1x1):\n", phases[p]);
    const std::vector<double>& v = perAtom[static_cast<std::size_t>(p)];
    for (int n = 1; n <= 4; ++n) {
      const double ratio = v[static_cast<std::size_t>(n - 1)] / v[0];
      if (ratio > 1.5) linear = false;
      std::printf("  %dx%dx%d  %8.3f  ratio %5.2f\n", n, n, n, v[static_cast<std::size_t>(n - 1)] * 1e6, ratio);
    }
  }
  std::printf("%s\n", linear ? "all phases linear (every ratio within 1.5)" : "SOME PHASE SCALES WORSE THAN LINEAR");
  return linear ? 0 : 2;
}

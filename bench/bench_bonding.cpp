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

#include "bonding/Geometry.h"
#include "mc/MCcontrol.h"

namespace {

// n x n x n copies of the cell; atoms keep their order within each copy.
Structure supercell(const Structure& base, int n)
{
  Structure s;
  s.elements = base.elements;
  s.cell.params = base.cell.params;
  for (int i = 0; i < 3; ++i) s.cell.params[static_cast<std::size_t>(i)] *= n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const Atom& a : base.atoms) {
          Atom copy;
          copy.name = a.name;
          copy.frac = Vector((a.frac.x + i) / n, (a.frac.y + j) / n, (a.frac.z + k) / n);
          s.atoms.push_back(copy);
        }
  return s;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main()
{
  std::ostringstream sink;
  std::streambuf* old = std::cerr.rdbuf(sink.rdbuf());

  Structure base;
  base.elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7), Element("h", 0, 0.3)};
  if (!base.readcif(std::string(VORNAX_DATA_DIR) + "/p1/IRMOF-1.cif")) {
    std::cerr.rdbuf(old);
    std::cout << "cannot read IRMOF-1.cif\n";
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
  for (int n = 1; n <= 4; ++n) {
    // The fastest of several repeats, so that a busy machine's pauses drop out.
    const int repeats = 5 + 256 / (n * n * n);
    double t[4] = {1e300, 1e300, 1e300, 1e300};
    std::size_t atoms = 0, np = 0, nc = 0;
    for (int r = 0; r < repeats; ++r) {
      Structure s = supercell(base, n);
      s.initialise(3.0);
      const auto t0 = Clock::now();
      s.polybondfind({tet}, 1.3);
      s.bondbondfind({carbon});
      const auto t1 = Clock::now();
      mctransform(s, 3.0);
      const auto t2 = Clock::now();
      std::vector<Bondline> lines;
      s.formbondlines(lines);
      s.allrigidcheck();
      s.setvirtual();
      s.parsepoly({tet});
      const auto t3 = Clock::now();
      const std::vector<Cluster> unified = s.unifyclusters(s.candidatecluster({carbon}));
      const auto t4 = Clock::now();
      const double took[4] = {seconds(t0, t1), seconds(t1, t2), seconds(t2, t3), seconds(t3, t4)};
      for (int p = 0; p < 4; ++p) t[p] = std::min(t[p], took[p]);
      atoms = s.atoms.size();
      np = s.polys.size();
      nc = unified.size();
      sink.str("");
    }
    counts.push_back(atoms);
    polys.push_back(np);
    clusters.push_back(nc);
    for (int p = 0; p < 4; ++p) perAtom[static_cast<std::size_t>(p)].push_back(t[p] / static_cast<double>(atoms));
  }
  std::cerr.rdbuf(old);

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

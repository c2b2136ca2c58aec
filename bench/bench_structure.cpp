// Time per atom of grid set-up, a neighbour search of every atom within 3
// angstrom, and the RDF, on 1x1x1 to 4x4x4 supercells of IRMOF-1 (424 to
// 27136 atoms). The search and the RDF go through grids, so their cost per
// atom must stay flat: the ratio to 1x1x1 within 1.5 at every size. The
// search, as bond finding and the other whole-structure searches make it
// (the grid packed once, then every atom searched through the packed copy),
// must take at most 0.4 microseconds per atom at every size, the RDF at most
// 2. The structure's own nearlist, which reads the atom records, is timed
// beside it for the ratio.
#include <cstdio>

#include "supercell.h"
#include <vornax/structure/neargrid.h>
#include <vornax/structure/rdf.h>

int main()
{
  Structure base;
  if (!readframework("p1/IRMOF-1.cif", base)) {
    std::printf("cannot read IRMOF-1.cif\n");
    return 1;
  }
  constexpr double searchbound = 0.4e-6, rdfbound = 2e-6;  // seconds per atom
  ScalingRow rows[4] = {{"grid set-up", {}},
                        {"neighbour search, 3 A (packed grid)", {}},
                        {"RDF, 0.1 A bins to 10 A", {}},
                        {"neighbour search, 3 A (Structure::nearlist, atom records)", {}}};
  std::vector<std::size_t> atoms, neighbours;
  std::vector<long long> pairs;
  for (int n = 1; n <= 4; ++n) {
    // The fastest of several repeats, so that a busy machine's pauses drop out.
    const int repeats = 8 + 64 / (n * n * n);
    double best[4] = {1e300, 1e300, 1e300, 1e300};
    std::size_t found = 0, foundplain = 0;
    long long counted = 0;
    Structure s;
    std::vector<int> list;
    for (int r = 0; r < repeats; ++r) {
      s = supercell(base, n);
      QuietErr quiet;
      const auto t0 = BenchClock::now();
      s.initialise(quiet.log, 3.0);
      const auto t1 = BenchClock::now();
      found = 0;
      {
        const NearGrid grid = neargrid(s);
        for (int p = 0; p < static_cast<int>(s.atoms.size()); ++p) {
          nearlist(grid, p, 3.0, list);
          found += list.size();
        }
      }
      const auto t2 = BenchClock::now();
      initialiseRDF(quiet.log, s, 0.1, 10.0, static_cast<int>(s.elements.size()));
      getRDF(s, 0.1, 10.0);
      const auto t3 = BenchClock::now();
      foundplain = 0;
      for (int p = 0; p < static_cast<int>(s.atoms.size()); ++p) foundplain += s.nearlist(p, 3.0).size();
      const auto t4 = BenchClock::now();
      counted = 0;
      for (int c : s.rdf.total) counted += c;
      best[0] = std::min(best[0], benchseconds(t0, t1));
      best[1] = std::min(best[1], benchseconds(t1, t2));
      best[2] = std::min(best[2], benchseconds(t2, t3));
      best[3] = std::min(best[3], benchseconds(t3, t4));
    }
    if (foundplain != found) {
      std::printf("the packed search found %zu neighbours, nearlist %zu\n", found, foundplain);
      return 1;
    }
    atoms.push_back(s.atoms.size());
    neighbours.push_back(found);
    pairs.push_back(counted);
    for (int p = 0; p < 4; ++p) rows[p].peratom.push_back(best[p] / static_cast<double>(s.atoms.size()));
  }

  std::printf("size     atoms   neighbours within 3 A   RDF pairs below 10 A\n");
  for (std::size_t i = 0; i < atoms.size(); ++i)
    std::printf("%zux%zux%zu  %8zu  %22zu  %21lld\n", i + 1, i + 1, i + 1, atoms[i], neighbours[i], pairs[i]);
  for (const ScalingRow& row : rows) {
    std::printf("%s (microseconds per atom, ratio to 1x1x1):\n", row.phase.c_str());
    for (std::size_t i = 0; i < row.peratom.size(); ++i)
      std::printf("  %zux%zux%zu  %9.3f  ratio %5.2f\n", i + 1, i + 1, i + 1, row.peratom[i] * 1e6,
                  row.peratom[i] / row.peratom.front());
  }
  std::printf("packed search against Structure::nearlist (time ratio):");
  for (std::size_t i = 0; i < atoms.size(); ++i)
    std::printf("  %zux%zux%zu %.2f", i + 1, i + 1, i + 1, rows[1].peratom[i] / rows[3].peratom[i]);
  std::printf("\n");
  // Grid set-up is not held to the bound: its fixed part (the cell messages)
  // dominates the smallest size, so its ratios fall below 1. Nor is the
  // one-atom nearlist, which the whole-structure searches no longer take.
  const bool linear = rows[1].worstratio() <= 1.5 && rows[2].worstratio() <= 1.5;
  std::printf("%s\n", linear ? "neighbour search and RDF linear (every ratio within 1.5)"
                             : "NEIGHBOUR SEARCH OR RDF SCALES WORSE THAN LINEAR");
  const auto worst = [](const ScalingRow& row) { return *std::max_element(row.peratom.begin(), row.peratom.end()); };
  const bool searchfast = worst(rows[1]) <= searchbound, rdffast = worst(rows[2]) <= rdfbound;
  std::printf("neighbour search: at most %.3f us per atom, %s\n", worst(rows[1]) * 1e6,
              searchfast ? "within the bound of 0.4 us" : "ABOVE THE BOUND OF 0.4 US");
  std::printf("RDF: at most %.3f us per atom, %s\n", worst(rows[2]) * 1e6,
              rdffast ? "within the bound of 2 us" : "ABOVE THE BOUND OF 2 US");
  return linear && searchfast && rdffast ? 0 : 2;
}

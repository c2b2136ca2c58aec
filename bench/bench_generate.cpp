// GENERATE at growing cell sizes and one density: zinc tetrahedra and
// imidazolate-like rings (two per zinc) in cubic cells holding about 2,500 to
// 20,000 atoms (more would meet the limit of 1000 failed attempts per recipe). An attempt builds, places and
// clash-tests one copy against the boxes within reach only, so its cost should not grow with the cell: microseconds per
// attempt, ratio to the smallest cell near 1. Also the time to fill a cell with 10,000 atoms, messages included (sent
// to a string).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <vornax/bonding/ligands.h>
#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/mc/generate.h>
#include "supercell.h"

using namespace vornax;

namespace {

std::vector<Element> elements()
{
  return {Element("zn", -1, 1.2), Element("n", 1, 0.7), Element("c", 0, 0.7), Element("h", 0, 0.3)};
}

// C3N2H3: a five-ring of 1.35 A edges with its three H 1.0 A out from the C.
Ligand imidazolate()
{
  Messages log;
  Ligand lig;
  lig.names = {"n", "c", "n", "c", "c", "h", "h", "h"};
  lig.positions = {{-1.092, 0.355, 0}, {0, 1.148, 0},     {1.092, 0.355, 0},   {0.675, -0.929, 0},
                   {-0.675, -0.929, 0}, {0, 2.148, 0}, {1.263, -1.738, 0}, {-1.263, -1.738, 0}};
  lig.elements = elements();
  Bondspec nc, cnch;
  nc.name = "n";
  nc.partners = {"c"};
  nc.within = 1.6;
  cnch.name = "c";
  cnch.partners = {"n", "c", "h"};
  cnch.within = 1.6;
  ligandcluster(log, lig);
  ligbondfind(log, lig, {nc, cnch});
  return lig;
}

struct Fill {
  std::size_t atoms = 0;
  long attempts = 0;
  double seconds = 0.0;
  bool ok = false;
};

// One fill of a cubic cell sized for units zinc tetrahedra and 2 * units
// rings at the density; with copies false the same cell is only set up.
Fill fill(int units, double density, const std::vector<Polyspec>& polys, const std::vector<Ligand>& ligands,
          QuietErr& quiet, bool copies = true)
{
  Random random;
  const double atoms = units * (5.0 + 2.0 * 8.0);
  const double edge = std::cbrt(atoms / density);
  MCGenerateSettings settings;
  settings.newcellparam = {edge, edge, edge, 90, 90, 90};
  settings.genN = {copies ? units : 0, copies ? 2 * units : 0};
  settings.maxradius = 1.2;
  Structure s;
  s.elements = elements();
  std::vector<Poly> MCpoly;
  std::vector<Bondline> bonds;
  initialiseRandom(random, 12345);
  quiet.clear();
  const auto t0 = BenchClock::now();
  Fill f;
  f.ok = mcgenerate(quiet.log, random, s, settings, polys, ligands, MCpoly, bonds);
  f.seconds = benchseconds(t0, BenchClock::now());
  f.atoms = s.atoms.size();
  const std::string text = quiet.text();
  for (std::size_t at = text.find("\nAttempt "); at != std::string::npos; at = text.find("\nAttempt ", at + 1))
    ++f.attempts;
  return f;
}

}  // namespace

int main()
{
  QuietErr quiet;
  Polyspec tet;
  tet.centrename = "zn";
  tet.vertexname = "n";
  tet.type = shapetet;
  tet.length = 2.0;
  const std::vector<Polyspec> polys = {tet};
  const std::vector<Ligand> ligands = {imidazolate()};

  // Atoms per cubic angstrom: about 60 % of the density of ZIF-8 (0.056),
  // so that copies still find room after a few attempts.
  const double density = 0.035;
  // From 2,500 atoms on the structure no longer fits a core's L2 cache
  // (512 KiB here), so the sizes compare like with like; a smaller cell runs
  // each attempt from cache and about 10 % faster.
  const int sizes[] = {120, 240, 476, 952};
  std::vector<Fill> best;
  std::vector<double> setups;  // seconds for the cell and grid alone
  for (int units : sizes) {
    const int repeats = std::max(15, 8000 / units);
    // The fastest of several repeats, so that a busy machine's pauses drop
    // out; the attempts' share is the fill less the set-up of its cell.
    Fill fastest;
    fastest.seconds = 1e300;
    double setup = 1e300;
    for (int r = 0; r < repeats; ++r) {
      const Fill f = fill(units, density, polys, ligands, quiet);
      if (!f.ok) {
        std::printf("fill of %d units failed\n", units);
        return 1;
      }
      if (f.seconds < fastest.seconds) fastest = f;
      setup = std::min(setup, fill(units, density, polys, ligands, quiet, false).seconds);
    }
    best.push_back(fastest);
    setups.push_back(setup);
  }

  std::printf("GENERATE, %.3f atoms per cubic angstrom, zinc tetrahedra and imidazolate-like rings:\n", density);
  std::printf("  atoms   attempts   attempts per copy   set-up (ms)   microseconds per attempt   ratio\n");
  const auto perattempt = [&](std::size_t i) {
    return (best[i].seconds - setups[i]) / static_cast<double>(best[i].attempts);
  };
  const double first = perattempt(0);
  bool flat = true;
  for (std::size_t i = 0; i < best.size(); ++i) {
    const Fill& f = best[i];
    const double per = perattempt(i);
    const double ratio = per / first;
    if (ratio > 1.2) flat = false;
    std::printf("  %6zu %9ld %19.2f %13.3f %26.3f %7.2f\n", f.atoms, f.attempts,
                static_cast<double>(f.attempts) / (3.0 * sizes[i]), setups[i] * 1e3, per * 1e6, ratio);
  }
  const Fill& tenk = best[2];
  std::printf("fill of %zu atoms: %.3f seconds\n", tenk.atoms, tenk.seconds);
  const bool quick = tenk.seconds < 1.0;
  std::printf("%s\n", flat && quick ? "attempt cost flat (every ratio within 1.2) and 10,000 atoms in under a second"
                                    : "ATTEMPT COST GROWS WITH THE CELL, OR THE FILL IS SLOW");
  return flat && quick ? 0 : 2;
}

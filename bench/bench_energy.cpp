// The Monte Carlo energy on 1x1x1 to 4x4x4 supercells of IRMOF-1 (424 to
// 27136 atoms) with a realistic potential file (every pair of zn, o, c, h,
// ranges 6 to 12 A): mc_moving_energy per moving atom for linker clusters
// (a trial must cost its moving set, not the structure: ratio to 1x1x1 within
// 1.2), its time per pair term against a bare loop of pot over the same
// distances (the cost of walk, tests and minimum image), and mcenergy per atom
// (linear: ratio within 1.5). IRMOF-1's cell (25.8 A) holds the whole 12 A
// sphere of an atom already at 1x1x1, so every size sums the same pairs per
// atom; in a smaller cell the minimum image would leave pairs out at 1x1x1.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <vornax/core/text.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/potentials.h>
#include <vornax/structure/boxwalk.h>
#include "supercell.h"

using namespace vornax;

namespace {

// Keeps the timed sums from being optimised away.
volatile double sink = 0.0;

struct PairSpec {
  const char* a;
  const char* b;
  double sigma;    // angstrom
  double epsilon;  // kJ/mol
  double range;    // angstrom
};

// Lennard-Jones-like tables, 7 keypoints each: repulsive wall, well, tail, cut-off.
const PairSpec pairspecs[] = {
    {"zn", "zn", 2.5, 0.5, 8}, {"zn", "o", 2.2, 2.0, 10}, {"zn", "c", 2.9, 0.6, 9},  {"zn", "h", 2.6, 0.3, 6},
    {"o", "o", 3.0, 0.6, 10},  {"o", "c", 3.2, 0.5, 11},  {"o", "h", 2.8, 0.3, 7},   {"c", "c", 3.4, 0.4, 12},
    {"c", "h", 3.0, 0.2, 8},   {"h", "h", 2.5, 0.1, 6},
};

std::string potentialfile()
{
  std::string text = "Potentials for the energy benchmark.\n";
  for (const PairSpec& p : pairspecs) {
    text += std::string("pot ") + p.a + " " + p.b + "\n";
    for (double f : {0.85, 0.95, 1.0, 1.12, 1.35, 1.7}) {
      const double r = f * p.sigma;
      const double x = std::pow(p.sigma / r, 6.0);
      text += std::to_string(r) + " " + std::to_string(4.0 * p.epsilon * (x * x - x)) + "\n";
    }
    text += std::to_string(p.range) + " 0\nend\n";
  }
  return text;
}

// Clusters as the program would find them for this bench: each linker is a
// connected set of non-metal atoms within 1.6 A of each other, each metal and
// each lone oxygen a cluster of its own. The lone (central) oxygen of the
// Zn4O unit, bonded to metals only, is reactive virtual.
void makeclusters(Structure& s)
{
  const std::size_t n = s.atoms.size();
  std::vector<int> owner(n, -1);
  for (std::size_t seed = 0; seed < n; ++seed) {
    if (owner[seed] >= 0) continue;
    Cluster c;
    const int id = static_cast<int>(s.clusters.size());
    owner[seed] = id;
    c.members.push_back(static_cast<int>(seed));
    if (s.atoms[seed].role != -1)
      for (std::size_t k = 0; k < c.members.size(); ++k)
        for (int q : s.nearlist(c.members[k], 1.6))
          if (owner[static_cast<std::size_t>(q)] < 0 && s.atoms[static_cast<std::size_t>(q)].role != -1) {
            owner[static_cast<std::size_t>(q)] = id;
            c.members.push_back(q);
          }
    if (c.members.size() == 1 && s.atoms[seed].name == "o") s.atoms[seed].role = 2;
    for (int m : c.members) s.atoms[static_cast<std::size_t>(m)].inclusters.push_back(id);
    s.clusters.push_back(c);
  }
}

// The pair terms mc_moving_energy evaluates, in its order: (potential, distance).
// With rider 0 throughout and no like virtual atoms sharing a cluster, a term
// needs a carrier, no shared cluster, and a distance within range.
std::vector<std::pair<int, double>> pairterms(const Structure& s, const MCPotentials& p, const std::vector<int>& moving)
{
  std::vector<std::pair<int, double>> terms;
  const double reach = std::ceil(p.maxr / s.cell.gridmin);
  for (int a : moving) {
    if (!p.inapot[static_cast<std::size_t>(a)]) continue;
    const Atom& atom = s.atoms[static_cast<std::size_t>(a)];
    forneighbouratoms(s, atom, reach, [&](int q) {
      const Atom& other = s.atoms[static_cast<std::size_t>(q)];
      if (q == a || !p.inapot[static_cast<std::size_t>(q)] || isin(q, moving) || bonded(atom, other)) return;
      const std::vector<int>& partner = p.partner[static_cast<std::size_t>(a)];
      for (std::size_t k = 0; k < partner.size(); ++k) {
        if (partner[k] != other.elem) continue;
        const int j = p.whichpot[static_cast<std::size_t>(a)][k];
        const double d2 = sq(s.cell.wrapcartdel(other.cart - atom.cart));
        const double range = p.mcpot[static_cast<std::size_t>(j)].dist.back();
        if (d2 <= range * range) terms.emplace_back(j, std::sqrt(d2));
      }
    });
  }
  return terms;
}

}  // namespace

int main()
{
  const std::vector<Element> elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7),
                                         Element("h", 0, 0.3)};
  Structure base;
  if (!readframework("p1/IRMOF-1.cif", base, elements)) {
    std::printf("cannot read IRMOF-1.cif\n");
    return 1;
  }
  const std::string potname = "/tmp/bench_energy_" + std::to_string(getpid()) + ".pot";
  {
    std::ofstream out(potname);
    out << potentialfile();
  }

  ScalingRow moving{"mc_moving_energy per moving atom", {}};
  ScalingRow total{"mcenergy per atom", {}};
  std::vector<double> perterm, perbare, perwalk, candidates;
  std::vector<std::size_t> atoms, movingatoms, terms;
  std::vector<double> energies;
  bool agree = true;
  // Linkers are picked by the same base atoms at every size: the first atoms
  // of copy (0, 0, 0) keep their base indices.
  std::vector<int> seeds;
  for (int n = 1; n <= 4; ++n) {
    Structure s;
    MCPotentials p;
    {
      if (!initialisedsupercell(base, n, 3.0, s)) return 1;
      makeclusters(s);
      QuietErr quiet;
      if (!mcpotentialsetup(quiet.log, potname, s, 3.0, p)) return 1;
    }
    if (seeds.empty())
      for (const Cluster& c : s.clusters)
        if (c.members.size() >= 10 && seeds.size() < 12) seeds.push_back(c.members.front());
    std::vector<std::vector<int>> sets;
    std::size_t inmotion = 0;
    for (int seed : seeds) {
      sets.push_back(
          s.clusters[static_cast<std::size_t>(s.atoms[static_cast<std::size_t>(seed)].inclusters.front())].members);
      inmotion += sets.back().size();
    }
    std::vector<std::pair<int, double>> all;
    for (const std::vector<int>& set : sets) {
      const std::vector<std::pair<int, double>> t = pairterms(s, p, set);
      all.insert(all.end(), t.begin(), t.end());
    }

    // Fastest of several rounds, so that a busy machine's pauses drop out.
    const int rounds = 7, repeats = 40;
    double bestmoving = 1e300, bestbare = 1e300, bestenergy = 1e300, bestwalk = 1e300;
    const double reach = std::ceil(p.maxr / s.cell.gridmin);
    long long visited = 0;
    double sum = 0.0, bare = 0.0, e = 0.0;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = BenchClock::now();
      sum = 0.0;
      for (int k = 0; k < repeats; ++k)
        for (const std::vector<int>& set : sets) sum += mc_moving_energy(set, s, p);
      const auto t1 = BenchClock::now();
      bare = 0.0;
      for (int k = 0; k < repeats; ++k)
        for (const auto& [j, d] : all) bare += p.mcpot[static_cast<std::size_t>(j)].pot(d);
      const auto t2 = BenchClock::now();
      // The walk alone: every atom of the moving atoms' neighbourhoods, touched once.
      visited = 0;
      long long touched = 0;
      for (int k = 0; k < repeats; ++k)
        for (const std::vector<int>& set : sets)
          for (int a : set)
            forneighbouratoms(s, s.atoms[static_cast<std::size_t>(a)], reach, [&](int q) {
              ++visited;
              touched += s.atoms[static_cast<std::size_t>(q)].elem;
            });
      const auto t3 = BenchClock::now();
      bestwalk = std::min(bestwalk, benchseconds(t2, t3));
      sink = static_cast<double>(touched);
      if (r < 3) {
        const auto t4 = BenchClock::now();
        e = mcenergy(s, p);
        bestenergy = std::min(bestenergy, benchseconds(t4, BenchClock::now()));
      }
      bestmoving = std::min(bestmoving, benchseconds(t0, t1));
      bestbare = std::min(bestbare, benchseconds(t1, t2));
    }
    // The bare loop must sum the very terms of the sum, in its order.
    for (const std::vector<int>& set : sets) {
      double one = 0.0;
      for (const auto& [j, d] : pairterms(s, p, set)) one += p.mcpot[static_cast<std::size_t>(j)].pot(d);
      if (one != mc_moving_energy(set, s, p)) agree = false;
    }
    sink = sum + bare;
    atoms.push_back(s.atoms.size());
    movingatoms.push_back(inmotion);
    terms.push_back(all.size());
    energies.push_back(e);
    moving.peratom.push_back(bestmoving / (repeats * static_cast<double>(inmotion)));
    perterm.push_back(bestmoving / (repeats * static_cast<double>(all.size())));
    perbare.push_back(bestbare / (repeats * static_cast<double>(all.size())));
    perwalk.push_back(bestwalk / (repeats * static_cast<double>(all.size())));
    candidates.push_back(static_cast<double>(visited) / (repeats * static_cast<double>(all.size())));
    total.peratom.push_back(bestenergy / static_cast<double>(s.atoms.size()));
  }
  std::remove(potname.c_str());

  std::printf("size     atoms  moving atoms  pair terms  energy (kJ/mol)\n");
  for (std::size_t i = 0; i < atoms.size(); ++i)
    std::printf("%zux%zux%zu  %8zu  %12zu  %10zu  %15.6g\n", i + 1, i + 1, i + 1, atoms[i], movingatoms[i], terms[i],
                energies[i]);
  for (const ScalingRow* row : {&moving, &total}) {
    std::printf("%s (microseconds, ratio to 1x1x1):\n", row->phase.c_str());
    for (std::size_t i = 0; i < row->peratom.size(); ++i)
      std::printf("  %zux%zux%zu  %9.4f  ratio %5.2f\n", i + 1, i + 1, i + 1, row->peratom[i] * 1e6,
                  row->peratom[i] / row->peratom.front());
  }
  std::printf("per pair term: mc_moving_energy against a bare loop of pot (nanoseconds, ratio), and of it\n"
              "the walk alone over the atoms of the neighbourhoods (atoms met per term):\n");
  double worstterm = 0.0;
  for (std::size_t i = 0; i < perterm.size(); ++i) {
    std::printf("  %zux%zux%zu  %7.2f  bare %6.2f  ratio %5.2f  walk alone %6.2f (%4.1f atoms)\n", i + 1, i + 1,
                i + 1, perterm[i] * 1e9, perbare[i] * 1e9, perterm[i] / perbare[i], perwalk[i] * 1e9, candidates[i]);
    worstterm = std::max(worstterm, perterm[i] / perbare[i]);
  }
  const bool flat = moving.worstratio() <= 1.2;
  const bool linear = total.worstratio() <= 1.5;
  std::printf("%s\n", agree ? "the bare loop sums exactly the terms of mc_moving_energy"
                            : "THE BARE LOOP DOES NOT SUM THE TERMS OF mc_moving_energy");
  std::printf("%s\n", flat ? "mc_moving_energy costs its moving set (every ratio within 1.2)"
                           : "MC_MOVING_ENERGY GROWS WITH THE STRUCTURE");
  std::printf("%s\n", linear ? "mcenergy linear (every ratio within 1.5)" : "MCENERGY SCALES WORSE THAN LINEAR");
  std::printf("worst per-term ratio to the bare loop %.2f (aim: below 3)\n", worstterm);
  return agree && flat && linear ? 0 : 2;
}

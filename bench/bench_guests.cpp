// Guest trials of methane in rigid IRMOF-1 (UFF framework, TraPPE methane,
// Lorentz-Berthelot, cut and shifted at 12 A) from one unit cell to 4x4x4:
// microseconds per Widom test insertion (empty framework), per
// insertion-or-deletion trial at 1 MPa, and per trial of a run of 95%
// translations at that loading, each timed over the second half of a seeded
// run (the loading reached first), trial lines formatted into a held sink;
// each against its target.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>

#include "../bench/supercell.h"

namespace {

const std::string scratch = "/tmp/bench_guests_" + std::to_string(getpid());

// What each trial kind is asked for: microseconds a trial, and the most the
// largest size may take over one unit cell.
constexpr double targetus = 10.0, targetratio = 1.2;

// eps (kJ/mol) and sigma (A): TraPPE methane; UFF x1 / 2^(1/6) and D1.
struct Site {
  const char* name;
  double eps, sigma;
};
const Site methane{"ch4", 148.0 * 8.314462618e-3, 3.73};
const Site framework[] = {{"zn", 0.124 * 4.184, 2.763 / 1.122462048309373},
                          {"o", 0.060 * 4.184, 3.500 / 1.122462048309373},
                          {"c", 0.105 * 4.184, 3.851 / 1.122462048309373},
                          {"h", 0.044 * 4.184, 2.886 / 1.122462048309373}};

std::string table(const Site& a, const Site& b, double cut)
{
  const double eps = std::sqrt(a.eps * b.eps), sigma = 0.5 * (a.sigma + b.sigma);
  const auto lj = [&](double r) {
    const double s6 = std::pow(sigma / r, 6.0);
    return 4.0 * eps * (s6 * s6 - s6);
  };
  std::ostringstream out;
  out.precision(10);
  out << "pot " << a.name << ' ' << b.name << '\n';
  for (double r = 0.8 * sigma; r < cut; r += 0.05) out << r << ' ' << lj(r) - lj(cut) << '\n';
  out << cut << " 0\nend\n";
  return out.str();
}

bool guestsettings(GuestSettings& g)
{
  std::string pots = table(methane, methane, 12.0);
  for (const Site& f : framework) pots += table(methane, f, 12.0);
  std::ofstream(scratch + ".pot") << pots;
  std::ofstream(scratch + ".guest") << "name methane\nsite ch4 C 16.043 0 0 0\n";
  QuietErr quiet;
  std::string problem;
  GuestComponent c;
  c.file = scratch + ".guest";
  c.pressure = 1.0;
  g.doGuests = true;
  g.rigidframework = true;
  g.potfile = scratch + ".pot";
  if (!readguestcomponent(c.file, c, problem) || !readpotential(quiet.log, g.potfile, g.pots)) return false;
  g.components.push_back(c);
  return true;
}

// Microseconds per trial over the second half of a run with these weights;
// the guests per cell at the end in loading.
double pertrial(const Structure& s, const GuestSettings& guests, const GuestWeights& w, int trials, double& loading,
                int cells)
{
  MCRunSettings settings;
  settings.mctrials = trials;
  settings.mcfreq = trials + 1;
  settings.logfreq = trials + 1;
  settings.mct = 298.0;
  settings.guests = guests;
  settings.guests.weights = w;
  Structure structure = s, newstructure = s;
  MCRunState state;
  MCPotentials none;
  Random random;
  initialiseRandom(random, 17);
  QuietErr quiet;
  MCRunControl control;
  control.quiet = true;
  BenchClock::time_point from;
  const bool ran = mcrun(quiet.log, random, settings, structure, newstructure, none, state, nullptr,
                         [&](const Structure&, const Structure&, const MCRunState& st) {
                           if (st.tried == trials / 2) from = BenchClock::now();
                           if (st.tried % 1000 == 0) quiet.clear();
                         },
                         &control);
  const double seconds = benchseconds(from, BenchClock::now());
  loading = static_cast<double>(state.guests.molecules.size()) / cells;
  if (!ran) std::printf("the run failed: %s\n", quiet.text().substr(0, 400).c_str());
  return 1e6 * seconds / (trials - trials / 2);
}

// The median of a few figures.
double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

// bench_guests [REPEATS [SIZE...]]: each figure the median of REPEATS runs
// (default 3), the sizes taken in turn within each round so that a change
// of the machine's load falls on every size alike; sizes 1 to 4 by default.
int main(int argc, char** argv)
{
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> sizes;
  for (int k = 2; k < argc; ++k) sizes.push_back(std::clamp(std::atoi(argv[k]), 1, 6));
  if (sizes.empty()) sizes = {1, 2, 3, 4};
  Structure base;
  if (!readframework("p1/IRMOF-1.cif", base)) {
    std::printf("cannot read IRMOF-1.cif\n");
    return 1;
  }
  GuestSettings guests;
  if (!guestsettings(guests)) {
    std::printf("cannot make the guest tables\n");
    return 1;
  }
  std::vector<Structure> cells(sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k)
    if (!initialisedsupercell(base, sizes[k], 3.0, cells[k])) return 1;
  // Per size, per kind (Widom, exchange, translation) the figure of each round.
  std::vector<std::array<std::vector<double>, 3>> times(sizes.size());
  std::vector<double> loading(sizes.size(), 0.0);
  for (int round = 0; round < repeats; ++round)
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const int n = sizes[k], unit = n * n * n;
      times[k][0].push_back(pertrial(cells[k], guests, GuestWeights{0, 0, 0, 0, 1}, 40000, loading[k], unit));
      times[k][1].push_back(
          pertrial(cells[k], guests, GuestWeights{1, 0, 0, 0, 0}, 40000 + 4000 * unit, loading[k], unit));
      times[k][2].push_back(
          pertrial(cells[k], guests, GuestWeights{0.05, 1, 0, 0, 0}, 40000 + 8000 * unit, loading[k], unit));
    }
  std::printf("Methane in rigid IRMOF-1, 12 A cut and shifted, 298 K, 1 MPa (Peng-Robinson), us per trial\n");
  std::printf("(medians of %d rounds; target: at most %.0f us a trial, at most %.1f times the first size's)\n",
              repeats, targetus, targetratio);
  std::printf("size    atoms    Widom  ratio  exchange  ratio  translation  ratio  per cell\n");
  double first[3] = {0, 0, 0}, worst[3] = {0, 0, 0}, most[3] = {0, 0, 0};
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    double m[3];
    for (int kind = 0; kind < 3; ++kind) {
      m[kind] = median(times[k][static_cast<std::size_t>(kind)]);
      if (k == 0) first[kind] = m[kind];
      worst[kind] = std::max(worst[kind], m[kind]);
      most[kind] = std::max(most[kind], m[kind] / first[kind]);
    }
    const int n = sizes[k];
    std::printf("%dx%dx%d %8zu %8.2f %6.2f %9.2f %6.2f %12.2f %6.2f %9.1f\n", n, n, n, cells[k].atoms.size(), m[0],
                m[0] / first[0], m[1], m[1] / first[1], m[2], m[2] / first[2], loading[k]);
  }
  const char* names[3] = {"Widom", "exchange", "translation"};
  for (int kind = 0; kind < 3; ++kind)
    std::printf("%-12s slowest %.2f us (target %.0f: %s), largest ratio %.2f (target %.1f: %s)\n", names[kind],
                worst[kind], targetus, worst[kind] <= targetus ? "met" : "missed", most[kind], targetratio,
                most[kind] <= targetratio ? "met" : "missed");
  std::remove((scratch + ".pot").c_str());
  std::remove((scratch + ".guest").c_str());
  return 0;
}

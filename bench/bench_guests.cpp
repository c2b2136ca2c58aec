// Guest trials of methane in rigid IRMOF-1 (UFF framework, TraPPE methane,
// Lorentz-Berthelot, cut and shifted at 12 A) from one unit cell to 4x4x4:
// microseconds per Widom test insertion (empty framework), per
// insertion-or-deletion trial at 1 MPa, and per trial of a run of 95%
// translations at that loading, each timed over the second half of a seeded
// run (the loading reached first), trial lines formatted into a held sink.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/guests.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>

#include "../bench/supercell.h"

namespace {

const std::string scratch = "/tmp/bench_guests_" + std::to_string(getpid());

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

}  // namespace

int main()
{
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
  std::printf("Methane in rigid IRMOF-1, 12 A cut and shifted, 298 K, 1 MPa (Peng-Robinson), us per trial\n");
  std::printf("size    atoms    Widom  ratio  exchange  ratio  translation  ratio  per cell\n");
  double first[3] = {0, 0, 0};
  for (int n = 1; n <= 4; ++n) {
    Structure s;
    if (!initialisedsupercell(base, n, 3.0, s)) return 1;
    const int cells = n * n * n;
    double loading = 0.0;
    const double widom = pertrial(s, guests, GuestWeights{0, 0, 0, 0, 1}, 40000, loading, cells);
    const double exchange = pertrial(s, guests, GuestWeights{1, 0, 0, 0, 0}, 40000 + 4000 * cells, loading, cells);
    const double move = pertrial(s, guests, GuestWeights{0.05, 1, 0, 0, 0}, 40000 + 8000 * cells, loading, cells);
    if (n == 1) first[0] = widom, first[1] = exchange, first[2] = move;
    std::printf("%dx%dx%d %8zu %8.2f %6.2f %9.2f %6.2f %12.2f %6.2f %9.1f\n", n, n, n, s.atoms.size(), widom,
                widom / first[0], exchange, exchange / first[1], move, move / first[2], loading);
  }
  std::remove((scratch + ".pot").c_str());
  std::remove((scratch + ".guest").c_str());
  return 0;
}

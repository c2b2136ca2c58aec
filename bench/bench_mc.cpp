// Time per Monte Carlo trial on 1x1x1 to 4x4x4 supercells of ZIF-8 prepared
// as for a run (TRANSFORM, ZnN4 tetrahedra and linker clusters), seeded runs
// through mcrun with frames off and the error stream buffered into a file.
//
// 1. The all-pairs case: a 12-6 Lennard-Jones term for every pair of zn, n,
//    c and h (UFF parameters, Lorentz-Berthelot mixing) cut at 8 A, plus the
//    N-N joint of the example; small moves of 0.2 A only, 300 K. Printed: us
//    per trial at each size with the ratio to 2x2x2 (an 8 A sphere reaches
//    across the 17 A cell at 1x1x1), a run of 10^5 trials at 4x4x4 and the
//    million-trial time extrapolated from it, the share of the trial lines,
//    and where a trial's time goes (its pieces timed one by one, the energy
//    sums through the run's pair lists, the packed grid's box walk and the
//    plain box walk), and its breakdown (gather, terms, clash test, bookkeeping);
//    each figure beside its target (the figure over the target).
// 2. The example's potentials (the N-N joint and contacts to 6 A), big and
//    small moves 1:19 of 0.1 A at 298 K, single and collective (0.5 0.3)
//    trials; ratios to 1x1x1 and to 2x2x2, held within 1.3 of 2x2x2 (a 6 A
//    sphere stays inside the 17 A cell, so the neighbourhoods are alike at
//    every size, but at 1x1x1 the whole run sits in one core's cache; from
//    2x2x2 on a run reaches into memory as a real structure's does).
// 3. The example's terms with their tails kept to 12 A; ratio to 2x2x2.
// 4. What a long run's switches cost at 1x1x1 with the example's potentials,
//    where a trial is cheapest and its line weighs most: --quiet (the trial
//    text held back and dropped) and --progress (a line on standard output
//    at every log interval, here every 1000 and every 10 trials).
// Exit status 2 when a ratio bound is missed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/moves.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include <vornax/mc/topology.h>
#include "supercell.h"
#include "support/zif8.h"
#if __has_include(<vornax/mc/packedgrid.h>)
#include <vornax/mc/packedgrid.h>
#include "support/packedsums.h"
#define BENCH_PACKED 1
#endif

using namespace vornax;

namespace {

// UFF nonbond parameters, Rappe, Casewit, Colwell, Goddard and Skiff, J. Am.
// Chem. Soc. 114, 10024 (1992), Table 1: the nonbond distance x (the minimum
// of the 12-6 curve, A) and the well depth D (kcal/mol). sigma = x / 2^(1/6),
// epsilon = D in kJ/mol (4.184 kJ per kcal).
struct UFF {
  const char* element;
  double x;  // A
  double D;  // kcal/mol
};
const UFF uff[] = {{"zn", 2.763, 0.124}, {"n", 3.660, 0.069}, {"c", 3.851, 0.105}, {"h", 2.886, 0.044}};

// The example's N-N joint: a linker's N and the tetrahedron's copy of it.
const char* const joint = "pot n n 12\n0.0 -100.0\n0.3 -85.0\n0.6 -50.0\n1.0 -15.0\n1.5 0.0\nend\n";

// Every pair of the four elements with Lorentz-Berthelot mixing (sigma the
// mean, epsilon the geometric mean), keypoints on the 12-6 curve from 0.85
// sigma (about 17 epsilon) in steps of 0.05 sigma to 1.6 sigma, then every
// 0.4 A, and 0 at the cut, where the spline ends flat; and the joint.
std::string allpairs(double cut)
{
  std::string text = joint;
  char line[96];
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i; j < 4; ++j) {
      const double si = uff[i].x / std::pow(2.0, 1.0 / 6.0), sj = uff[j].x / std::pow(2.0, 1.0 / 6.0);
      const double sigma = 0.5 * (si + sj), epsilon = 4.184 * std::sqrt(uff[i].D * uff[j].D);
      text += std::string("pot ") + uff[i].element + " " + uff[j].element + "\n";
      for (double r = 0.85 * sigma; r < cut - 0.3; r += r < 1.6 * sigma ? 0.05 * sigma : 0.4) {
        const double s6 = std::pow(sigma / r, 6.0);
        std::snprintf(line, sizeof line, "%.4f %.6g\n", r, 4.0 * epsilon * (s6 * s6 - s6));
        text += line;
      }
      std::snprintf(line, sizeof line, "%.1f 0.0\nend\n", cut);
      text += line;
    }
  return text;
}

// The example's terms (zif8potentials: the N-N joint and Lennard-Jones
// contacts to 6 A) with their tails kept to 12 A.
const char* potentials12 =
    "pot n n 12\n0.0 -100.0\n0.3 -85.0\n0.6 -50.0\n1.0 -15.0\n1.5 0.0\nend\n"
    "pot h h\n2.2 2.90\n2.5 0.160\n2.886 -0.184\n3.5 -0.0973\n4.5 -0.0247\n6.0 -0.00453\n12.0 0.0\nend\n"
    "pot c c\n3.0 4.87\n3.4 0.104\n3.851 -0.439\n4.5 -0.277\n6.0 -0.0590\n8.0 -0.0108\n12.0 0.0\nend\n"
    "pot c h\n2.6 3.66\n3.0 0.0\n3.367 -0.284\n4.2 -0.131\n6.0 -0.0177\n12.0 0.0\nend\n";

// Scratch files in /tmp, named by the process, so that a run from any folder
// leaves nothing behind and two runs do not share them.
const std::string scratch = "/tmp/bench_mc_" + std::to_string(getpid());
const std::string errname = scratch + ".stderr";
const std::string potname = scratch + ".pot";
const char* const errfile = errname.c_str();

bool prepare(Messages& log, const Structure& base, int n, const std::string& potentials, Structure& s,
             MCPotentials& pots)
{
  if (!initialisedsupercell(base, n, 3.0, s)) return false;
  preparezif8(log, s);
  std::ofstream(potname) << potentials;
  return mcpotentialsetup(log, potname, s, 3.0, pots);
}

enum class Sink { file, unformatted, quiet, progress, progress10 };

struct Moves {
  double bigprob = 1.0, smallprob = 19.0, size = 0.1, mct = 298.0;
};
const Moves examplemoves;
const Moves smallonly{0.0, 1.0, 0.2, 300.0};

MCRunSettings runsettings(int trials, bool collective, const Moves& moves)
{
  MCRunSettings settings;
  settings.mctrials = trials;
  settings.mcfreq = trials + 1;  // no frames
  settings.mct = moves.mct;
  settings.cluster.use_small_move = true;
  settings.cluster.bigprob = moves.bigprob;
  settings.cluster.smallprob = moves.smallprob;
  settings.cluster.smallmovesize = moves.size;
  settings.maxradius = 1.1;
  settings.logfreq = 1000;
  settings.cluster.doCollective = collective;
  settings.doOverlaps = collective;
  settings.cluster.pCollective = 0.5;
  settings.cluster.pLink = 0.3;
  return settings;
}

// Seconds per trial of a seeded run, timed between the first and the last
// trial so that the run's opening total energy stays out.
double pertrial(Messages& log, const Structure& prepared, const MCPotentials& pots, int trials, bool collective,
                const Moves& moves, Sink sink = Sink::file)
{
  Random random;
  MCRunSettings settings = runsettings(trials, collective, moves);
  if (sink == Sink::progress10) settings.logfreq = 10;
  Structure structure = prepared, newstructure = prepared;
  MCRunState state;
  if (collective) {
    findOverlap(structure, state.overlapArray);
    state.cluster.groupsMade = {0};
    state.cluster.groupsAccepted = {0};
  }
  std::fflush(stderr);
  std::freopen(errfile, "a", stderr);
  if (sink == Sink::unformatted) std::cerr.setstate(std::ios::badbit);
  MCRunControl control;
  control.quiet = sink == Sink::quiet;
  control.progress = sink == Sink::progress || sink == Sink::progress10;
  // The progress lines go to /dev/null, not among the figures.
  std::fflush(stdout);
  const int savedout = dup(1);
  if (control.progress) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  initialiseRandom(random, 2026);
  BenchClock::time_point first, last;
  mcrun(log, random, settings, structure, newstructure, pots, state, nullptr,
        [&](const Structure&, const Structure&, const MCRunState& st) {
          if (st.tried == 1) first = BenchClock::now();
          if (st.tried == trials) last = BenchClock::now();
        },
        &control);
  std::fflush(stdout);
  dup2(savedout, 1);
  close(savedout);
  std::cerr.clear();
  flushmessages(log);
  // Truncated after each run, so the file stays small.
  std::freopen(errfile, "w", stderr);
  return benchseconds(first, last) / (trials - 1);
}

// Seconds per volume trial (isotropic, 100 MPa, ln V steps of up to 0.01):
// a run of volume trials only, timed as above.
double pervolumetrial(Messages& log, const Structure& prepared, const MCPotentials& pots, int trials)
{
  Random random;
  MCRunSettings settings;
  settings.mctrials = trials;
  settings.mcfreq = trials + 1;
  settings.mct = 298.0;
  settings.maxradius = 1.1;
  settings.logfreq = 1000;
  settings.volume.doVolume = true;
  settings.volume.pressure = 100.0;
  settings.volume.volumestep = 0.01;
  settings.volume.volumeweight = 1e12;  // every trial a volume trial
  Structure structure = prepared, newstructure = prepared;
  MCRunState state;
  std::fflush(stderr);
  std::freopen(errfile, "a", stderr);
  initialiseRandom(random, 2026);
  BenchClock::time_point first, last;
  mcrun(log, random, settings, structure, newstructure, pots, state, nullptr,
        [&](const Structure&, const Structure&, const MCRunState& st) {
          if (st.tried == 1) first = BenchClock::now();
          if (st.tried == trials) last = BenchClock::now();
        });
  flushmessages(log);
  std::freopen(errfile, "w", stderr);
  return benchseconds(first, last) / (trials - 1);
}

// A figure beside its target (at most bound): the figure over the target,
// which is 1 or less where the target is met.
std::string totarget(double figure, double bound)
{
  char text[96];
  std::snprintf(text, sizeof text, "%.2f of its target%s", figure / bound, figure <= bound ? "" : " (missed)");
  return text;
}

double best(int repeats, const std::function<double()>& time)
{
  double b = 1e300;
  for (int r = 0; r < repeats; ++r) b = std::min(b, time());
  return b;
}

// Seconds per cluster trial of a seeded run of the example's moves, with or
// without the bonded model.
double perbondedtrial(Messages& log, const Structure& prepared, const MCPotentials& pots, int trials,
                      const ForceField* ff)
{
  Random random;
  MCRunSettings settings = runsettings(trials, false, examplemoves);
  if (ff != nullptr) settings.forcefield = *ff;
  Structure structure = prepared, newstructure = prepared;
  MCRunState state;
  std::fflush(stderr);
  std::freopen(errfile, "a", stderr);
  initialiseRandom(random, 2026);
  BenchClock::time_point first, last;
  mcrun(log, random, settings, structure, newstructure, pots, state, nullptr,
        [&](const Structure&, const Structure&, const MCRunState& st) {
          if (st.tried == 1) first = BenchClock::now();
          if (st.tried == trials) last = BenchClock::now();
        });
  flushmessages(log);
  std::freopen(errfile, "w", stderr);
  return benchseconds(first, last) / (trials - 1);
}

// The tables of allpairs as vornax-cif potentials gives them to a prepared
// structure: no zn-n table, the reactive n only as itself (rider 11 with n,
// 1 with c and h), so that TRANSFORM's copies carry the joint alone.
std::string toolriders(const std::string& pairs)
{
  std::istringstream in(pairs);
  std::string out, line;
  bool skip = false;
  while (std::getline(in, line)) {
    if (line.rfind("pot ", 0) == 0) {
      skip = line == "pot zn n" || line == "pot n zn";
      if (line == "pot n n") line += " 11";
      else if (line == "pot n c" || line == "pot n h") line += " 1";
    }
    if (!skip) out += line + "\n";
  }
  return out;
}

// The bonded model's time in cluster trials of 2x2x2 ZIF-8, with and without
// it, interleaved runs, the fastest of 5 each; per trial in microseconds.
void bondedtimes(Messages& log, const Structure& s, const MCPotentials& pots, const ForceField& ff, double& without,
                 double& with)
{
  without = with = 1e300;
  for (int r = 0; r < 5; ++r) {
    without = std::min(without, perbondedtrial(log, s, pots, 5000, nullptr));
    with = std::min(with, perbondedtrial(log, s, pots, 5000, &ff));
  }
}

// The bonded model's share of a cluster trial: 2x2x2 ZIF-8 with every pair of
// zn n c h to 8 A, once with the riders vornax-cif potentials writes (the
// bound: at most 10 %) and once with every table on every atom, copies too
// (reported). False when the bound is missed.
bool bondedrow(Messages& log, const Structure& base, const std::string& pairs)
{
  double share[2] = {};
  for (int k = 0; k < 2; ++k) {
    Structure s;
    MCPotentials pots;
    if (!prepare(log, base, 2, k == 0 ? toolriders(pairs) : pairs, s, pots)) return false;
    ForceField ff;
    ff.on = true;
    ff.elements = {{"zn", 1.193, 1.308, 5.106}, {"n", 0.699, 2.544, 6.899}, {"c", 0.729, 1.912, 5.343},
                   {"h", 0.354, 0.712, 4.528}};
    if (!buildtopology(log, s, pots, ff)) return false;
    flushmessages(log);
    double without = 0.0, with = 0.0;
    bondedtimes(log, s, pots, ff, without, with);
    share[k] = (with - without) / without;
    std::printf("%sBonded model (OPTION forcefield) at 2x2x2, all pairs to 8 A %s, the example's moves, 5000 trials, "
                "fastest of 5:\n  %.1f us per cluster trial without, %.1f us with (%zu excluded or scaled pairs, %zu "
                "stretches, %zu bends): %+.1f%%\n",
                k == 0 ? "\n" : "", k == 0 ? "with the riders of vornax-cif potentials" : "on every atom, copies too",
                without * 1e6, with * 1e6, ff.topology.pairs.size(), ff.topology.stretches.size(),
                ff.topology.bends.size(), 100.0 * share[k]);
  }
  return share[0] <= 0.10;
}

#ifdef BENCH_PACKED
// A trial's pieces one by one, as the run makes them (small moves only, no
// collective group): the choice and copies, the energy before, the move, the
// clash test, the placement in the working structure and its packed grid,
// the energy after, and the undo (every trial is undone, so the structure
// stays as prepared). The clash test is also timed over every box of its
// reach, as a test without the structure's radii walks, and the energy sums
// through the box walk the plain functions take (mc_moving_energy), on the
// same moving sets.
struct Pieces {
  double choose = 0, before = 0, move = 0, clash = 0, place = 0, after = 0, undo = 0;
  // The trials alternate: the even ones time the sums, the odd ones the
  // sums' gathers alone (listcandidates) in their places, cold and warm alike.
  double gatherbefore = 0, gatherafter = 0;
  long long summed = 0, gathered = 0;
  long long candidates = 0;                  // found by the gathers alone, both sums
  double wholeclash = 0;                     // the clash test over every box of its reach
  double walkbefore = 0, walkafter = 0;      // the plain box walk
  double packedbefore = 0, packedafter = 0;  // the packed grid's box walk, walk order
  long long trials = 0, refreshed = 0;
};

Pieces pieces(Messages& log, const Structure& prepared, const MCPotentials& pots, int trials, const Moves& moves)
{
  Pieces p;
  Random random;
  Structure s = prepared;
  PackedGrid packed;
  packedbuild(packed, s, pots);
  listbuild(packed, s, pairlistskin);
  const ClashRadii radii = clashradii(s);
  initialiseRandom(random, 7);
  std::vector<int> moving;
  std::vector<Atom> saved, moved;
  volatile double sink = 0.0;
  std::cerr.setstate(std::ios::badbit);
  for (int t = 0; t < trials; ++t) {
    auto t0 = BenchClock::now();
    const int m = std::min(static_cast<int>(getRandom(random) * s.clusters.size()), static_cast<int>(s.clusters.size()) - 1);
    Cluster c = s.clusters[static_cast<std::size_t>(m)];
    moving = c.members;
    saved.clear();
    for (int a : moving) saved.push_back(s.atoms[static_cast<std::size_t>(a)]);
    moved = saved;
    const bool gatheronly = t % 2 == 1;
    auto t1 = BenchClock::now();
    if (gatheronly) p.candidates += static_cast<long long>(listcandidates(packed, moving, s));
    else sink = sink + listmovingenergy(packed, moving, s, pots);
    auto t2 = BenchClock::now();
    sink = sink + mc_moving_energy(moving, s, pots);
    auto t2b = BenchClock::now();
    sink = sink + packedmovingenergy(packed, moving, s, pots);
    auto t3 = BenchClock::now();
    mcsmallrandom(random, c, moved, s, moves.size);
    auto t4 = BenchClock::now();
    bool clash = false;
    for (std::size_t k = 0; !clash && k < moved.size(); ++k)
      clash = mcinsertclash(log, moved[k], s, moving, 1.1, 0.1, radii);
    auto t5 = BenchClock::now();
    bool wholeclash = false;
    for (std::size_t k = 0; !wholeclash && k < moved.size(); ++k)
      wholeclash = mcinsertclash(log, moved[k], s, moving, 1.1, 0.1);
    auto t5b = BenchClock::now();
    if (wholeclash != clash) std::printf("THE CLASH TESTS DISAGREE\n");
    p.choose += benchseconds(t0, t1);
    (gatheronly ? p.gatherbefore : p.before) += benchseconds(t1, t2);
    ++(gatheronly ? p.gathered : p.summed);
    p.walkbefore += benchseconds(t2, t2b);
    p.packedbefore += benchseconds(t2b, t3);
    p.move += benchseconds(t3, t4);
    p.clash += benchseconds(t4, t5);
    p.wholeclash += benchseconds(t5, t5b);
    ++p.trials;
    if (clash) continue;
    const auto place = [&](const std::vector<Atom>& records) {
      for (std::size_t k = 0; k < moving.size(); ++k) {
        s.gridremove(moving[k]);
        s.atoms[static_cast<std::size_t>(moving[k])] = records[k];
        s.gridreplace(moving[k]);
        packedmove(packed, s, moving[k]);
      }
    };
    place(moved);
    auto t6 = BenchClock::now();
    if (gatheronly) p.candidates += static_cast<long long>(listcandidates(packed, moving, s));
    else sink = sink + listmovingenergy(packed, moving, s, pots);
    auto t7 = BenchClock::now();
    sink = sink + mc_moving_energy(moving, s, pots);
    auto t7b = BenchClock::now();
    sink = sink + packedmovingenergy(packed, moving, s, pots);
    auto t8 = BenchClock::now();
    place(saved);
    auto t9 = BenchClock::now();
    p.place += benchseconds(t5b, t6);
    (gatheronly ? p.gatherafter : p.after) += benchseconds(t6, t7);
    p.walkafter += benchseconds(t7, t7b);
    p.packedafter += benchseconds(t7b, t8);
    p.undo += benchseconds(t8, t9);
  }
  std::cerr.clear();
  p.refreshed = packed.lists.refreshed;
  return p;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
  // "pieces": only where a trial's time goes, for quick comparisons.
  const bool onlypieces = argc > 1 && std::string(argv[1]) == "pieces";
  // "trials N [T]": only one run of T (2000) trials of the 8 A case at N x N x N (for profiles);
  // "example N [T]": the same with the example's potentials and moves, single trials;
  // "collective N [T]": the same with collective trials; "volume N [T]": volume trials only.
  const bool onlycollective = argc > 2 && std::string(argv[1]) == "collective";
  const bool onlyvolume = argc > 2 && std::string(argv[1]) == "volume";
  const bool onlyexample = argc > 2 && (std::string(argv[1]) == "example" || onlycollective || onlyvolume);
  const int onlysize = argc > 2 && (std::string(argv[1]) == "trials" || onlyexample) ? std::atoi(argv[2]) : 0;
  const int onlytrials = argc > 3 && onlysize > 0 ? std::max(2, std::atoi(argv[3])) : 2000;
  Messages log;
  Structure base;
  if (!readframework("p1/ZIF-8.cif", base, zif8elements())) {
    std::printf("cannot read ZIF-8.cif\n");
    return 1;
  }
  std::freopen(errfile, "w", stderr);
  buffermessages(log);
  setmessageprecision(log);
  bool ok = true;
  if (onlyexample && onlysize >= 1 && onlysize <= 4) {
    Structure s;
    MCPotentials pots;
    if (!prepare(log, base, onlysize, zif8potentials, s, pots)) return 1;
    std::printf("%dx%dx%d: %.1f us per trial\n", onlysize, onlysize, onlysize,
                1e6 * (onlyvolume ? pervolumetrial(log, s, pots, onlytrials)
                                  : pertrial(log, s, pots, onlytrials, onlycollective, examplemoves)));
    return 0;
  }
  const std::string pairs8 = allpairs(8.0);

  // ---------------------------------------------------------------- 1. all pairs to 8 A
  std::vector<Structure> cells(5);
  std::vector<MCPotentials> cellpots(5);
  for (int n = 1; n <= 4; ++n)
    if (!prepare(log, base, n, pairs8, cells[static_cast<std::size_t>(n)], cellpots[static_cast<std::size_t>(n)])) {
      std::printf("cannot prepare %dx%dx%d\n", n, n, n);
      return 1;
    }
  if (onlysize >= 1 && onlysize <= 4) {
    const std::size_t k = static_cast<std::size_t>(onlysize);
    std::printf("%dx%dx%d: %.1f us per trial\n", onlysize, onlysize, onlysize,
                1e6 * pertrial(log, cells[k], cellpots[k], onlytrials, false, smallonly));
    return 0;
  }
  std::vector<double> all8(5);
  for (int n = 1; n <= 4 && !onlypieces; ++n) {
    const std::size_t k = static_cast<std::size_t>(n);
    all8[k] = best(5, [&] { return pertrial(log, cells[k], cellpots[k], 2000, false, smallonly); });
  }
  if (!onlypieces) {
  std::printf("ZIF-8 after TRANSFORM, Lennard-Jones for all ten pairs of zn n c h (UFF, Lorentz-Berthelot) cut at 8 A\n"
              "plus the N-N joint; small moves of 0.2 A only, 300 K; 2000 seeded trials per run, fastest of 5\n");
  std::printf("size    atoms  clusters   us/trial  ratio to 2x2x2   targets: at most 20 us; within 1.1 of 2x2x2\n");
  for (int n = 1; n <= 4; ++n) {
    const std::size_t k = static_cast<std::size_t>(n);
    const double ratio = all8[k] / all8[2];
    if (n >= 3 && ratio > 1.2) ok = false;
    if (all8[k] > 100e-6) ok = false;
    std::printf("%dx%dx%d %8zu %9zu %10.1f %8.2f          %s; %s\n", n, n, n, cells[k].atoms.size(),
                cells[k].clusters.size(), all8[k] * 1e6, ratio, totarget(all8[k], 20e-6).c_str(),
                totarget(ratio, 1.1).c_str());
  }
  {
    const int longrun = 100000;
    const auto t0 = BenchClock::now();
    const double per = pertrial(log, cells[4], cellpots[4], longrun, false, smallonly);
    const double whole = benchseconds(t0, BenchClock::now());
    const double million = per * 1e6 + (whole - per * (longrun - 1));
    std::printf("4x4x4: %d trials in %.1f s (%.1f us per trial, opening energy and set-up included: %.2f s);\n"
                "  a million trials extrapolated from it: %.0f s (target under 25 s: %s)\n",
                longrun, whole, per * 1e6, whole - per * (longrun - 1), million, totarget(million, 25.0).c_str());
    const double file = best(3, [&] { return pertrial(log, cells[4], cellpots[4], 5000, false, smallonly, Sink::file); });
    const double quiet =
        best(3, [&] { return pertrial(log, cells[4], cellpots[4], 5000, false, smallonly, Sink::unformatted); });
    std::printf("4x4x4 trial lines: %.1f us per trial written to a file, %.1f us not formatted at all: the lines "
                "cost %.1f%% of the run\n",
                file * 1e6, quiet * 1e6, 100.0 * (file - quiet) / file);
  }
  }
#ifdef BENCH_PACKED
  for (int n : {1, 4}) {
    const std::size_t k = static_cast<std::size_t>(n);
    // With the sums' AVX2 lanes and without them (their scalar form), the
    // runs interleaved, the fastest of 3 of each.
    Pieces p, scalar;
    double fastest = 1e300, fastestscalar = 1e300;
    for (int r = 0; r < 6; ++r) {
      const bool lanes = r % 2 == 0;
      allowtermlanes(lanes);
      const Pieces q = pieces(log, cells[k], cellpots[k], 3000, smallonly);
      allowtermlanes(true);
      const double sum = q.choose + q.before + q.move + q.clash + q.place + q.after + q.undo;
      if (sum < (lanes ? fastest : fastestscalar)) {
        (lanes ? fastest : fastestscalar) = sum;
        (lanes ? p : scalar) = q;
      }
    }
    const double tr = static_cast<double>(p.trials) / 1e6;
    const double sums = static_cast<double>(p.summed) / 1e6, gathers = static_cast<double>(p.gathered) / 1e6;
    const double gather = (p.gatherbefore + p.gatherafter) / gathers;
    const double terms = (p.before + p.after) / sums - gather;
    const double bookkeeping = (p.choose + p.move + p.place + p.undo) / tr;
    std::printf("%dx%dx%d, where a trial's time goes (us per trial, pieces timed one by one, fastest of 3):\n"
                "  choice and copies %.1f, energy before %.1f, move %.1f, clash test %.1f, placement %.1f,\n"
                "  energy after %.1f, undo %.1f (both sums through the pair lists: %.1f);\n"
                "  the same sums by the packed grid's box walk %.1f (%.2fx the lists), by the plain box walk %.1f "
                "(%.2fx); lists made afresh: %.3f per trial; the clash test over every box of its reach %.1f\n",
                n, n, n, p.choose / tr, p.before / sums, p.move / tr, p.clash / tr, p.place / tr, p.after / sums,
                p.undo / tr, (p.before + p.after) / sums, (p.packedbefore + p.packedafter) / tr,
                (p.packedbefore + p.packedafter) / tr / ((p.before + p.after) / sums), (p.walkbefore + p.walkafter) / tr,
                (p.walkbefore + p.walkafter) / tr / ((p.before + p.after) / sums), static_cast<double>(p.refreshed) / p.trials,
                p.wholeclash / tr);
    std::printf("  a trial's breakdown: gather (list reading and separations) %.1f (%.1f of it cold, before), "
                "terms %.1f, clash test %.1f, bookkeeping (choice, copies, move, placement, undo) %.1f;\n"
                "  %.0f candidates per trial (both sums), %.1f ns each in the terms\n",
                gather, p.gatherbefore / gathers, terms, p.clash / tr, bookkeeping,
                static_cast<double>(p.candidates) / static_cast<double>(p.gathered),
                1e3 * terms / (static_cast<double>(p.candidates) / static_cast<double>(p.gathered)));
    const double sgathers = static_cast<double>(scalar.gathered) / 1e6;
    const double sgather = (scalar.gatherbefore + scalar.gatherafter) / sgathers;
    const double sterms = (scalar.before + scalar.after) / (static_cast<double>(scalar.summed) / 1e6) - sgather;
    std::printf("  the same without the AVX2 lanes (%s): gather %.1f (%.1f cold), terms %.1f, both sums %.1f; "
                "the lanes' ratio %.2f\n",
                termlanes() ? "their scalar form, in the same run" : "this processor has none: the same code",
                sgather, scalar.gatherbefore / sgathers, sterms, sgather + sterms, (gather + terms) / (sgather + sterms));
  }
#endif

  if (onlypieces) return 0;
  // ---------------------------------------------------------------- 2. the example's potentials
  const int trials = 5000;
  std::vector<double> single, grouped, long12, volume;
  double switches[4] = {1e300, 1e300, 1e300, 1e300};  // plain, quiet, progress, progress every 10
  std::vector<std::size_t> atoms, clusters;
  for (int n = 1; n <= 4; ++n) {
    Structure s;
    MCPotentials pots;
    if (!prepare(log, base, n, zif8potentials, s, pots)) {
      std::printf("cannot prepare %dx%dx%d\n", n, n, n);
      return 1;
    }
    atoms.push_back(s.atoms.size());
    clusters.push_back(s.clusters.size());
    if (n == 1) {
      // Interleaved and the fastest of five, so that the machine's load
      // falls alike on all four.
      for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 4; ++k) {
          const Sink sink = k == 0 ? Sink::file : k == 1 ? Sink::quiet : k == 2 ? Sink::progress : Sink::progress10;
          switches[k] = std::min(switches[k], pertrial(log, s, pots, trials, false, examplemoves, sink));
        }
    }
    single.push_back(best(3, [&] { return pertrial(log, s, pots, trials, false, examplemoves); }));
    grouped.push_back(best(3, [&] { return pertrial(log, s, pots, trials, true, examplemoves); }));
    volume.push_back(best(3, [&] { return pervolumetrial(log, s, pots, 40); }));
    Structure s12;
    MCPotentials pots12;
    if (!prepare(log, base, n, potentials12, s12, pots12)) return 1;
    long12.push_back(best(3, [&] { return pertrial(log, s12, pots12, trials / 4, false, examplemoves); }));
  }
  std::printf("\nThe example's potentials, %d seeded trials per run (big:small 1:19, 0.1 A, 298 K), fastest of 3\n",
              trials);
  std::printf("                            single   ratio to        collective   ratio to        12 A tails  ratio to\n"
              "size    atoms  clusters   us/trial  1x1x1 2x2x2   us/trial  1x1x1 2x2x2   us/trial     2x2x2\n");
  for (std::size_t i = 0; i < single.size(); ++i) {
    const double r1 = single[i] / single.front(), r2 = grouped[i] / grouped.front();
    const double s2 = single[i] / single[1], g2 = grouped[i] / grouped[1], r3 = long12[i] / long12[1];
    ok = ok && (i < 2 || (s2 <= 1.3 && g2 <= 1.3 && r3 <= 1.2));
    std::printf("%zux%zux%zu %8zu %9zu %10.1f %6.2f %5.2f %10.1f %6.2f %5.2f %10.1f %9.2f\n", i + 1, i + 1, i + 1,
                atoms[i], clusters[i], single[i] * 1e6, r1, s2, grouped[i] * 1e6, r2, g2, long12[i] * 1e6, r3);
  }
  std::printf("12 A ranges reach past the 17 A cell at 1x1x1, so there the neighbourhood is the whole cell.\n");
  std::printf("targets: single trials at most 8 us, collective at most 15 us, each flat within 1.2 (ratio to 2x2x2)\n");
  for (std::size_t i = 0; i < single.size(); ++i)
    std::printf("  %zux%zux%zu single %s, ratio %s; collective %s, ratio %s\n", i + 1, i + 1, i + 1,
                totarget(single[i], 8e-6).c_str(), totarget(single[i] / single[1], 1.2).c_str(),
                totarget(grouped[i], 15e-6).c_str(), totarget(grouped[i] / grouped[1], 1.2).c_str());
  std::printf("\n1x1x1 long-run switches, fastest of 5 interleaved: plain %.2f us, --quiet %.2f us (ratio %.3f), "
              "--progress every 1000 trials %.2f us (ratio %.3f), every 10 trials %.2f us (ratio %.3f) per trial\n",
              switches[0] * 1e6, switches[1] * 1e6, switches[1] / switches[0], switches[2] * 1e6,
              switches[2] / switches[0], switches[3] * 1e6, switches[3] / switches[0]);
  std::printf(ok ? "every bound met (8 A: at most 100 us and within 1.2 of 2x2x2; example: within 1.3 of 2x2x2, 12 A tails within 1.2 of 2x2x2)\n"
                 : "A BOUND IS MISSED\n");
  std::printf("\nVolume trials (isotropic, 100 MPa, ln V steps up to 0.01): the whole structure every time\n");
  std::printf("size    atoms  clusters   volume us/trial  per atom ns  ratio to 1x1x1 per atom  cluster trials  per cluster\n");
  double share = 0.0;
  for (std::size_t i = 0; i < volume.size(); ++i) {
    const double peratom = volume[i] / static_cast<double>(atoms[i]);
    const double peratom1 = volume.front() / static_cast<double>(atoms.front());
    share = volume[i] / single[i] / static_cast<double>(clusters[i]);
    std::printf("%zux%zux%zu %8zu %9zu %17.1f %12.2f %24.2f %15.0f %12.2f\n", i + 1, i + 1, i + 1, atoms[i], clusters[i],
                volume[i] * 1e6, peratom * 1e9, peratom / peratom1, volume[i] / single[i], share);
  }
  std::printf("target: a volume trial at most 0.5 us per atom:");
  for (std::size_t i = 0; i < volume.size(); ++i)
    std::printf(" %zux%zux%zu %s%s", i + 1, i + 1, i + 1,
                totarget(volume[i] / static_cast<double>(atoms[i]), 0.5e-6).c_str(), i + 1 < volume.size() ? ";" : "\n");
  std::printf("at 4x4x4 a volume trial costs %.2f N cluster trials (N clusters): WEIGHT 1/N (one volume trial per\n"
              "  sweep of the clusters) spends %.0f%% of the run on volume trials\n",
              share, 100.0 * share / (1.0 + share));
  if (!bondedrow(log, base, pairs8)) ok = false;
  std::remove(potname.c_str());
  std::remove(errfile);
  return ok ? 0 : 2;
}

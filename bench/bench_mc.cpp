// Time per Monte Carlo trial on 1x1x1 to 4x4x4 supercells of ZIF-8 prepared
// as for a run (TRANSFORM, ZnN4 tetrahedra and linker clusters), with the
// potentials of the ZIF-8 example: big and small moves at 298 K, frames off,
// the error stream buffered into a file. A trial costs its moving set, not
// the structure, so the time per trial must stay flat: the ratio to 1x1x1
// within 1.2. Also: trials per second at 4x4x4, the share of a trial spent on
// its line (the stream sent to a file, to /dev/null, or not formatted at
// all), collective trials (COLLECTIVE 0.5 0.3) at every size, and single
// trials with 12 A potential ranges.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <vornax/bonding/records.h>
#include <vornax/core/messages.h>
#include <vornax/core/random.h>
#include <vornax/mc/energy.h>
#include <vornax/mc/overlap.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/run.h>
#include "supercell.h"
#include "support/zif8.h"

using namespace vornax;

namespace {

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

bool prepare(Messages& log, const Structure& base, int n, const char* potentials, Structure& s, MCPotentials& pots)
{
  if (!initialisedsupercell(base, n, 3.0, s)) return false;
  preparezif8(log, s);
  std::ofstream(potname) << potentials;
  return mcpotentialsetup(log, potname, s, 3.0, pots);
}

enum class Sink { file, devnull, unformatted };

// Seconds per trial of a seeded run, timed between the first and the last
// trial so that the run's opening total energy stays out.
double pertrial(Messages& log, const Structure& prepared, const MCPotentials& pots, int trials, bool collective,
                Sink sink)
{
  Random random;
  MCRunSettings settings;
  settings.mctrials = trials;
  settings.mcfreq = trials + 1;  // no frames
  settings.mct = 298.0;
  settings.use_small_move = true;
  settings.bigprob = 1.0;
  settings.smallprob = 19.0;
  settings.smallmovesize = 0.1;
  settings.maxradius = 1.1;
  settings.logfreq = 1000;
  settings.doCollective = collective;
  settings.doOverlaps = collective;
  settings.pCollective = 0.5;
  settings.pLink = 0.3;
  Structure structure = prepared, newstructure = prepared;
  MCRunState state;
  if (collective) {
    findOverlap(structure, state.overlapArray);
    state.groupsMade = {0};
    state.groupsAccepted = {0};
  }
  std::fflush(stderr);
  std::freopen(sink == Sink::devnull ? "/dev/null" : errfile, sink == Sink::devnull ? "w" : "a", stderr);
  if (sink == Sink::unformatted) std::cerr.setstate(std::ios::badbit);
  initialiseRandom(random, 2026);
  BenchClock::time_point first, last;
  mcrun(log, random, settings, structure, newstructure, pots, state, nullptr,
        [&](const Structure&, const Structure&, const MCRunState& st) {
          if (st.tried == 1) first = BenchClock::now();
          if (st.tried == trials) last = BenchClock::now();
        });
  std::cerr.clear();
  flushmessages(log);
  std::freopen(errfile, "a", stderr);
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
  settings.doVolume = true;
  settings.pressure = 100.0;
  settings.volumestep = 0.01;
  settings.volumeweight = 1e12;  // every trial a volume trial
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
  return benchseconds(first, last) / (trials - 1);
}

}  // namespace

int main()
{
  Messages log;
  Structure base;
  if (!readframework("p1/ZIF-8.cif", base, zif8elements())) {
    std::printf("cannot read ZIF-8.cif\n");
    return 1;
  }
  std::freopen(errfile, "w", stderr);
  buffermessages(log);
  setmessageprecision(log);

  const int trials = 5000;
  std::vector<double> single, grouped, long12, volume;
  std::vector<std::size_t> atoms, clusters;
  double devnull = 0.0, unformatted = 0.0, file4 = 0.0;
  for (int n = 1; n <= 4; ++n) {
    Structure s;
    MCPotentials pots;
    if (!prepare(log, base, n, zif8potentials, s, pots)) {
      std::printf("cannot prepare %dx%dx%d\n", n, n, n);
      return 1;
    }
    atoms.push_back(s.atoms.size());
    clusters.push_back(s.clusters.size());
    // The fastest of three, so that a busy machine's pauses drop out.
    double best = 1e300, bestgroup = 1e300;
    for (int r = 0; r < 3; ++r) {
      best = std::min(best, pertrial(log, s, pots, trials, false, Sink::file));
      bestgroup = std::min(bestgroup, pertrial(log, s, pots, trials, true, Sink::file));
    }
    single.push_back(best);
    grouped.push_back(bestgroup);
    if (n == 4) {
      file4 = best;
      devnull = 1e300;
      unformatted = 1e300;
      for (int r = 0; r < 3; ++r) {
        devnull = std::min(devnull, pertrial(log, s, pots, trials, false, Sink::devnull));
        unformatted = std::min(unformatted, pertrial(log, s, pots, trials, false, Sink::unformatted));
      }
    }
    double bestvolume = 1e300;
    for (int r = 0; r < 3; ++r) bestvolume = std::min(bestvolume, pervolumetrial(log, s, pots, 40));
    volume.push_back(bestvolume);
    Structure s12;
    MCPotentials pots12;
    if (!prepare(log, base, n, potentials12, s12, pots12)) return 1;
    long12.push_back(pertrial(log, s12, pots12, trials / 4, false, Sink::file));
  }

  std::printf("ZIF-8 after TRANSFORM, %d seeded trials per run (big:small 1:19, 0.1 A, 298 K), frames off\n", trials);
  std::printf(
      "size    atoms  clusters   single us/trial  ratio   collective us/trial  ratio   12 A ranges us/trial  ratio\n");
  bool flat = true;
  for (std::size_t i = 0; i < single.size(); ++i) {
    const double r1 = single[i] / single.front(), r2 = grouped[i] / grouped.front();
    const double r3 = long12[i] / long12.front();
    flat = flat && r1 <= 1.2 && r2 <= 1.2;
    std::printf("%zux%zux%zu %8zu %9zu %17.2f %6.2f %20.2f %6.2f %21.2f %6.2f\n", i + 1, i + 1, i + 1, atoms[i],
                clusters[i], single[i] * 1e6, r1, grouped[i] * 1e6, r2, long12[i] * 1e6, r3);
  }
  std::printf("4x4x4: %.0f trials per second; a million trials in %.1f s\n", 1.0 / file4, 1e6 * file4);
  std::printf("4x4x4 trial line: stream to a file %.2f us, to /dev/null %.2f us, not formatted %.2f us per trial;\n",
              file4 * 1e6, devnull * 1e6, unformatted * 1e6);
  std::printf("  the line costs %.1f%% of a trial (%.1f%% building it, %.1f%% writing it out)\n",
              100.0 * (file4 - unformatted) / file4, 100.0 * (devnull - unformatted) / file4,
              100.0 * (file4 - devnull) / file4);
  std::printf("12 A ranges reach past the 17 A cell at 1x1x1, so there the neighbourhood is the whole cell;\n"
              "  from 2x2x2 on it is the same at every size (ratio 4x4x4 to 2x2x2: %.2f)\n",
              long12.back() / long12[1]);
  std::printf(flat ? "single and collective trials: flat within 1.2\n" : "FLAT WITHIN 1.2: NO\n");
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
  std::printf("at 4x4x4 a volume trial costs %.2f N cluster trials (N clusters): WEIGHT 1/N (one volume trial per\n"
              "  sweep of the clusters) spends %.0f%% of the run on volume trials\n",
              share, 100.0 * share / (1.0 + share));
  std::remove(potname.c_str());
  std::remove(errfile);
  return flat ? 0 : 2;
}

// The osmotic ensemble's step: methane in ZIF-8 at 298 K and 10 MPa, the
// framework moving under the bonded model and the cell under the gas, as
// examples/zif8-osmotic runs it, on 1x1x1 to 3x3x3 cells. Per trial of a
// cluster the guests' exchange and translation have weight 0.3 each (the
// guests grow with the clusters) and the volume trial 0.03 / n^3, about one
// per sweep of the clusters, which keeps the mean step flat in size while a
// volume trial's own cost grows with the atoms.
//
// Each figure is timed on the built vornax program (beside this benchmark)
// as the difference of a run of 2N trials and one of N with the same seed,
// so the start (reading, preparing, the guests' loading reached in the
// first half) cancels. The volume trial's own cost comes from a second pair
// of runs with ten times the volume weight: the two mixes give the cost of
// a volume trial and of any other trial from the counts of volume trials in
// each (the closing "Volume trials:" lines).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <vornax/core/messages.h>
#include <vornax/structure/writers.h>

#include "../bench/supercell.h"

namespace {

namespace fs = std::filesystem;

const std::string example = std::string(VORNAX_DATA_DIR) + "/../examples/zif8-osmotic";

std::string readtext(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example's command file with its structure and files found from dir
// and these trials and volume weight.
std::string commands(const std::string& text, int trials, double volumeweight)
{
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const std::string word = line.substr(0, line.find(' '));
    if (word == "mcrun" || word == "mcfreq") line = word + " " + std::to_string(trials);
    else if (word == "log") line = "log " + std::to_string(trials);
    else if (word == "mcvolume") line = "mcvolume 10 0.01 " + std::to_string(volumeweight) + " iso";
    else if (word == "mcpot") line = "mcpot " + example + "/zif8-ff.pot";
    else if (word == "forcefield") line = "forcefield " + example + "/zif8.ff";
    else if (word == "mcguest") line = "mcguest " + example + "/methane.guest 10";
    else if (word == "mcguestpot") line = "mcguestpot " + example + "/methane.pot";
    out << line << '\n';
  }
  return out.str();
}

struct Timed {
  double seconds = 0.0;
  long volumetrials = 0;
  double guests = 0.0;  // the mean guest count of the second half
  bool ok = false;
};

Timed runonce(const fs::path& dir, const std::string& vornax, const std::string& text)
{
  std::ofstream(dir / "run.inp") << text;
  const std::string command = "cd '" + dir.string() + "' && '" + vornax + "' run.inp 2> run.err > /dev/null";
  const BenchClock::time_point from = BenchClock::now();
  const int status = std::system(command.c_str());
  Timed t;
  t.seconds = benchseconds(from, BenchClock::now());
  std::istringstream err(readtext((dir / "run.err").string()));
  std::string line;
  while (std::getline(err, line)) {
    std::sscanf(line.c_str(), "Volume trials: %ld", &t.volumetrials);
    std::sscanf(line.c_str(), "Mean guest count: %lf", &t.guests);
    if (line == "Thank you and goodnight.") t.ok = status == 0;
  }
  return t;
}

// Seconds per trial over the trials N+1 to 2N, and those trials' volume
// trials and mean loading.
struct Mix {
  double pertrial = 0.0;
  double volume = 0.0;  // volume trials among those N
  double guests = 0.0;
  bool ok = false;
};

Mix timedmix(const fs::path& dir, const std::string& vornax, const std::string& base, int trials, double weight)
{
  const Timed a = runonce(dir, vornax, commands(base, trials, weight));
  const Timed b = runonce(dir, vornax, commands(base, 2 * trials, weight));
  return Mix{(b.seconds - a.seconds) / trials, static_cast<double>(b.volumetrials - a.volumetrials), b.guests,
             a.ok && b.ok};
}

// The ZIF-8 n x n x n cell prepared by the example's first command file.
bool prepare(const fs::path& dir, const std::string& vornax, int n)
{
  Structure base, s;
  if (!readframework("p1/ZIF-8.cif", base) || !initialisedsupercell(base, n, 3.0, s)) return false;
  QuietErr quiet;
  if (!writecif(quiet.log, s, (dir / "ZIF-8.cif").string(), "ZIF-8 supercell")) return false;
  std::ofstream(dir / "1-prepare.inp") << readtext(example + "/1-prepare.inp");
  const std::string command = "cd '" + dir.string() + "' && '" + vornax + "' 1-prepare.inp 2> prepare.err > /dev/null";
  return std::system(command.c_str()) == 0 && fs::exists(dir / "zif8-mc.cif");
}

}  // namespace

int main(int, char** argv)
{
  const std::string vornax = (fs::absolute(argv[0]).parent_path() / "vornax").string();
  if (!fs::exists(vornax) || !fs::exists(example + "/2-osmotic.inp")) {
    std::printf("needs the vornax program beside this benchmark and %s\n", example.c_str());
    return 1;
  }
  const std::string base = readtext(example + "/2-osmotic.inp");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a row as it is measured, also into a file
  std::printf("Methane in ZIF-8 at 298 K and 10 MPa, framework on the bonded model, iso volume trials\n");
  std::printf("(weights per cluster trial: exchange 0.3, translation 0.3, volume 0.03/n^3); us per trial\n");
  std::printf("size    atoms  guests   step  ratio  volume trial  per atom  other trial\n");
  double first = 0.0;
  int status = 0;
  for (int n = 1; n <= 3; ++n) {
    const fs::path dir = fs::temp_directory_path() / ("bench_osmotic_" + std::to_string(getpid()) + "_" + std::to_string(n));
    fs::create_directories(dir);
    if (!prepare(dir, vornax, n)) {
      std::printf("cannot prepare the %dx%dx%d cell\n", n, n, n);
      return 1;
    }
    const int cells = n * n * n;
    const double weight = 0.03 / cells;
    const int trials = 10000 * cells;
    const Mix usual = timedmix(dir, vornax, base, trials, weight);
    const Mix heavy = timedmix(dir, vornax, base, trials / 4, 10.0 * weight);
    // pertrial = f cv + (1 - f) co for the fraction f of volume trials.
    const double f1 = usual.volume / trials, f2 = heavy.volume / (trials / 4);
    const double cv = f2 > f1 ? (heavy.pertrial * (1.0 - f1) - usual.pertrial * (1.0 - f2)) / (f2 - f1) : NAN;
    const double co = f1 < 1.0 ? (usual.pertrial - f1 * cv) / (1.0 - f1) : NAN;
    // The prepared crystal's atoms (TRANSFORM's copies of the joints too).
    Structure prepared;
    QuietErr quiet;
    const std::size_t atoms =
        readcif(quiet.log, prepared, (dir / "zif8-mc.cif").string()) ? prepared.atoms.size() : 0;
    if (n == 1) first = usual.pertrial;
    std::printf("%dx%dx%d %8zu %7.1f %6.1f %6.2f %13.0f %9.2f %12.1f%s\n", n, n, n, atoms, usual.guests,
                1e6 * usual.pertrial, usual.pertrial / first, 1e6 * cv, 1e6 * cv / static_cast<double>(atoms),
                1e6 * co, usual.ok && heavy.ok ? "" : "  (a run failed)");
    if (!(usual.ok && heavy.ok)) status = 1;
    fs::remove_all(dir);
  }
  return status;
}

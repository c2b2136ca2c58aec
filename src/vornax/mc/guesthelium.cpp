// The helium void fraction and the bulk gas's density, for the excess
// loading. The void fraction is the Widom average <e^{-beta U}> of a
// helium atom in the bare framework at 298 K (the convention of Talu and
// Myers, AIChE J. 47, 1160 (2001), for the pore volume): helium adsorbs so weakly
// that the volume it can reach, weighted by its Boltzmann factor, stands
// for the volume the gas would fill without the framework's attraction.
#include <cmath>

#include "eos.h"
#include "guests.h"

namespace vornax {

namespace {

// The helium tests' own generator: fixed, so that the void fraction of a
// framework is the same in every run and the run's draws are untouched.
constexpr std::uint64_t heliumseed = 298;
constexpr double heliumtemperature = 298.0;  // K

}  // namespace

bool heliumvoidfraction(const GuestSettings& settings, const Structure& framework, std::vector<double>& blocks,
                        std::string& problem)
{
  GuestSettings he = settings;
  GuestComponent helium;
  helium.name = "helium";
  helium.sites.push_back(GuestSite{"he", "He", 4.002602, Vector(0.0, 0.0, 0.0)});
  he.components = {helium};
  he.tail = false;
  GuestTables tables = guesttables(he, framework);
  bool meets = false;
  for (const MCPot* p : tables.framework[0]) meets = meets || p != nullptr;
  if (!meets) {
    problem = "MCGUESTHELIUM needs tables \"pot he SPECIES\" in the guest potential file for the framework's atoms "
              "(vornax-cif potentials --guests he writes them).";
    return false;
  }
  if (!tables.problem.empty()) {
    problem = tables.problem;
    return false;
  }
  const double beta = 1000.0 / (8.3144621 * heliumtemperature);
  Random random;
  initialiseRandom(random, heliumseed);
  const std::int64_t n = settings.helium;
  const std::int64_t B = settings.blocks;
  blocks.assign(static_cast<std::size_t>(B), 0.0);
  for (std::int64_t b = 0; b < B; ++b) {
    // Block b takes the tests from n b / B up to n (b + 1) / B.
    const std::int64_t from = n * b / B, to = n * (b + 1) / B;
    double sum = 0.0;
    for (std::int64_t k = from; k < to; ++k) {
      const double fx = getRandom(random), fy = getRandom(random), fz = getRandom(random);
      const Vector r = framework.cell.fractocart(wrapfracpos(Vector(fx, fy, fz)));
      sum += std::exp(-beta * sitewithframework(tables, framework, 0, r));
    }
    blocks[static_cast<std::size_t>(b)] = to > from ? sum / static_cast<double>(to - from) : NAN;
  }
  return true;
}

double guestbulkdensity(const GuestComponent& c, double T)
{
  double Z = 1.0;
  if (!c.ideal) {
    const CriticalConstants* table = findcritical(c.name);
    if (!c.givencritical && table == nullptr) return NAN;
    const CriticalConstants own{"", c.Tc, c.Pc, c.omega};
    const CriticalConstants& k = c.givencritical ? own : *table;
    Z = pengrobinsonz(T, c.pressure, k.Tc, k.Pc, k.omega);
  }
  // P in MPa: 1 MPa A^3 = 1e-24 J; n = P / (Z k T).
  return c.pressure * 1e-24 / (Z * 1.380649e-23 * T);
}

std::string guestframecolumns(const GuestSettings& settings)
{
  std::string names;
  if (!settings.doGuests) return names;
  for (const GuestComponent& c : settings.components) names += (names.empty() ? "" : " ") + c.name;
  return names;
}

std::string guestframecounts(const GuestSettings& settings, const GuestState& state)
{
  std::string counts;
  if (!settings.doGuests) return counts;
  for (std::size_t c = 0; c < settings.components.size(); ++c)
    counts += (c == 0 ? "" : " ") + std::to_string(guestcount(state.molecules, static_cast<int>(c)));
  return counts;
}

}  // namespace vornax

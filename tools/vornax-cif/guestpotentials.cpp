// vornax-cif potentials --guests: the guest potential file (MCGUESTPOT) of a
// framework. Each guest site's Lennard-Jones pair is written in the form the
// UFF tables use, eps ((x/r)^12 - 2 (x/r)^6) with x = 2^(1/6) sigma, so the
// same mixing (x the mean, eps the geometric mean: Lorentz-Berthelot) and the
// same keypoint refinement serve both.
#include "guestpotentials.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include <vornax/core/files.h>

#include "framework.h"
#include "potentials.h"
#include "readcif.h"

using namespace vornax;

extern const char* const trappetext;  // data/trappe-guests.txt, compiled in

namespace {

// kJ/mol per kelvin of eps/kB: the gas constant.
constexpr double kjperkelvin = 8.314462618e-3;

UffElement aselement(const GuestSiteLJ& s)
{
  return {s.label, std::pow(2.0, 1.0 / 6.0) * s.sigma, s.epsK * kjperkelvin / kjperkcal};
}

double lj126(const LennardJones& lj, double r)
{
  const double q6 = std::pow(lj.x / r, 6);
  return lj.eps * (q6 * q6 - 2.0 * q6);
}

// The table of one pair: shifted as the framework's tables are, or
// truncated (the curve itself up to the cut-off, 0 beyond).
Keypoints pairkeypoints(const LennardJones& lj, double cutoff, bool truncated)
{
  if (!truncated) return ljkeypoints(lj, cutoff);
  std::vector<double> guesses;
  for (double f : {0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
    if (f * lj.x < cutoff) guesses.push_back(f * lj.x);
  guesses.push_back(cutoff);
  const auto curve = [&](double r) { return r > cutoff ? 0.0 : lj126(lj, r); };
  const auto tolerance = [&](double r) { return 0.004 * std::max(lj.eps, std::abs(curve(r))); };
  return keypointsfor(curve, tolerance, guesses);
}

std::string text(double x)
{
  std::ostringstream s;
  s.precision(10);
  s << x + 0.0;
  return s.str();
}

void block(std::ostream& o, const std::string& a, const std::string& b, const LennardJones& lj, const Keypoints& k)
{
  // The tail line is free text to the potential reader: eps (kJ/mol) and
  // sigma (A) of the pair, for the guests' analytic tail correction.
  o << "tail " << a << ' ' << b << ' ' << text(lj.eps) << ' ' << text(lj.x / std::pow(2.0, 1.0 / 6.0)) << '\n';
  o << "pot " << a << ' ' << b << '\n';
  for (const auto& [r, e] : k) o << text(r) << ' ' << text(e) << '\n';
  o << "end\n\n";
}

// The elements of the structure's sites, in the order first met.
bool structureelements(Messages& log, const std::string& structure, std::vector<std::string>& elements)
{
  gemmi::cif::Document doc;
  if (!readdocument(log, structure, doc)) return false;
  gemmi::cif::Block* b = siteblock(log, doc, structure);
  if (b == nullptr) return false;
  std::vector<CifSite> sites;
  if (!readsites(log, *b, structure, sites)) return false;
  for (const CifSite& s : sites)
    if (std::find(elements.begin(), elements.end(), s.element) == elements.end()) elements.push_back(s.element);
  return true;
}

// Helium for the void fraction (MCGUESTHELIUM), asked for as "he": not a
// guest of the TraPPE table but a probe, eps/kB 10.9 K and sigma 2.64 A as
// adsorption studies use them (data/SOURCES.md).
const GuestSiteLJ heliumprobe{"he", "he", "He", 4.0026, 10.9, 2.64, 0.0, 0.0, 0.0};

}  // namespace

const std::vector<GuestSiteLJ>& guesttable()
{
  static const std::vector<GuestSiteLJ> table = [] {
    std::vector<GuestSiteLJ> t;
    std::istringstream in(trappetext);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      GuestSiteLJ s;
      if (words >> s.guest >> s.label >> s.element >> s.mass >> s.epsK >> s.sigma >> s.x >> s.y >> s.z) t.push_back(s);
    }
    return t;
  }();
  return table;
}

bool writeguestpotentials(Messages& log, const GuestPotentialRequest& q)
{
  std::vector<GuestSiteLJ> sites;  // one per label, in the order asked
  for (const std::string& g : q.guests) {
    if (g == heliumprobe.guest) {
      if (std::none_of(sites.begin(), sites.end(), [](const GuestSiteLJ& t) { return t.label == "he"; }))
        sites.push_back(heliumprobe);
      continue;
    }
    bool found = false;
    for (const GuestSiteLJ& s : guesttable()) {
      if (s.guest != g) continue;
      found = true;
      const bool seen =
          std::any_of(sites.begin(), sites.end(), [&](const GuestSiteLJ& t) { return t.label == s.label; });
      if (!seen) sites.push_back(s);
    }
    if (!found) {
      say(log, "ERROR: --guests names ", g, ", which is not in the guest table (ch4, n2, ar, kr, xe).");
      return false;
    }
  }
  std::vector<std::string> elements;
  if (!structureelements(log, q.structure, elements)) return false;
  for (const std::string& e : elements)
    if (uffelement(e) == nullptr) {
      say(log, "ERROR: element ", e, " of ", q.structure, " has no UFF parameters.");
      return false;
    }
  std::ostringstream o;
  o << "Guest pair potentials for the framework " << q.structure << ", written by vornax-cif potentials --guests.\n"
    << "Guest sites from data/trappe-guests.txt (TraPPE; see data/SOURCES.md), framework atoms UFF (A. K. Rappe\n"
    << "et al., J. Am. Chem. Soc. 114, 10024 (1992)); Lorentz-Berthelot mixing. Energies in kJ/mol, distances in A.\n"
    << (q.truncated ? "Truncated at " : "Cut and shifted to 0 at ") << q.cutoff
    << " A. Each tail line gives eps and sigma of the pair that follows.\n\n";
  int pairs = 0;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const UffElement a = aselement(sites[i]);
    for (const std::string& e : elements) {
      const LennardJones lj = mixed(a, *uffelement(e));
      block(o, a.symbol, e, lj, pairkeypoints(lj, q.cutoff, q.truncated));
      ++pairs;
    }
    for (std::size_t j = i; j < sites.size(); ++j) {
      const UffElement b = aselement(sites[j]);
      const LennardJones lj = mixed(a, b);
      block(o, a.symbol, b.symbol, lj, pairkeypoints(lj, q.cutoff, q.truncated));
      ++pairs;
    }
  }
  if (q.output.empty()) {
    std::cout << o.str();
  } else {
    OutputFile f;
    if (!openoutput(log, f, q.output) ) return false;
    f.out << o.str();
    if (!closeoutput(log, f, q.output)) return false;
  }
  say(log, "Wrote ", pairs, " guest tables for ", sites.size(), " guest sites and ", elements.size(), " elements",
      q.output.empty() ? "" : " to " + q.output, ".");
  return true;
}

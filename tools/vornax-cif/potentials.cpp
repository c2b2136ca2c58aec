// vornax-cif potentials: the potential file for the elements of a structure,
// 12-6 Lennard-Jones terms of UFF (A. K. Rappe et al., J. Am. Chem. Soc. 114,
// 10024 (1992)) mixed by the Lorentz-Berthelot rules, cut and shifted to 0 at
// the cut-off, and optionally the joint terms of TRANSFORM's reactive pairs.
#include "potentials.h"
#include "forcefield.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/core/numbers.h>

#include "framework.h"
#include "readcif.h"

using namespace vornax;

namespace cif = gemmi::cif;

// A const object at namespace scope is local to its source file unless declared extern, so the
// word is needed to reach the definition elsewhere. The declaration must also stay outside the
// unnamed namespace below.
extern const char* const ufftext;  // data/uff-lj.txt, compiled in

namespace {

std::string lowered(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Numbers as written in the file: enough digits that the spline vornax builds
// from the file is the one checked here.
double written(double x)
{
  // The precision must stay equal to that in text, or the spline would be checked on numbers other
  // than those printed. For example, 1.23456789012 becomes 1.23456789.
  std::ostringstream s;
  s.precision(10);
  s << x;
  return std::strtod(s.str().c_str(), nullptr);
}

std::string text(double x)
{
  std::ostringstream s;
  s.precision(10);
  // Adding 0.0 turns a negative zero into a plain one, so the file never shows "-0".
  s << x + 0.0;
  return s.str();
}

}  // namespace

const std::vector<UffElement>& ufftable()
{
  // The table is parsed once, at the first call, and lives until the program ends. The pointers
  // that uffelement returns into it therefore stay valid.
  static const std::vector<UffElement> table = [] {
    std::vector<UffElement> t;
    std::istringstream in(ufftext);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      UffElement e;
      // A line counts only if it yields a symbol and two numbers; others are skipped without a
      // message. Further words on a line are ignored.
      if (line.empty() || line[0] == '#' || !(words >> e.symbol >> e.x >> e.d)) continue;
      t.push_back(e);
    }
    return t;
  }();
  return table;
}

const UffElement* uffelement(const std::string& symbol)
{
  for (const UffElement& e : ufftable())
    if (lowered(e.symbol) == lowered(symbol)) return &e;
  return nullptr;
}

LennardJones mixed(const UffElement& a, const UffElement& b)
{
  // The change from kcal to kJ is made here and nowhere later. Well distances 3 and 4 with depths
  // 0.1 and 0.4 kcal/mol give 3.5 A and 0.2 x 4.184 = 0.8368 kJ/mol.
  return {0.5 * (a.x + b.x), std::sqrt(a.d * b.d) * kjperkcal};
}

double ljshifted(const LennardJones& lj, double cutoff, double r)
{
  // r has to be above 0, since at 0 the two infinite terms leave no number. At r = x the bracket
  // is 1 - 2 = -1; at 0.7 x it is about 72.2 - 17.0 = 55. The shift makes the well a little
  // shallower: with the cut-off at 2 x its bottom lies at about -0.97 eps.
  const auto lj126 = [&](double s) {
    const double q6 = std::pow(lj.x / s, 6);
    return lj.eps * (q6 * q6 - 2.0 * q6);
  };
  return r >= cutoff ? 0.0 : lj126(r) - lj126(cutoff);
}

double jointenergy(double depth, double range, double r)
{
  if (r >= range) return 0.0;
  // With depth 50 and range 1.5, r = 0.75 gives u = 0.75 and an energy of -28.125.
  const double u = 1.0 - (r / range) * (r / range);
  return -depth * u * u;
}

double splineat(const Keypoints& k, double r)
{
  const std::size_t n = k.size();
  if (n < 2) return 0.0;
  const std::size_t top = n - 1;
  if (r >= k[top].first) return 0.0;
  if (r < k[0].first) return k[0].second;
  // The gradient is 0 at both ends, which joins smoothly to the constant values outside the table,
  // and at a keypoint that is a strict peak or dip, so the spline does not overshoot there.
  // Elsewhere it is the slope between the two neighbours.
  const auto grad = [&](std::size_t i) {
    if (i == 0 || i == top) return 0.0;
    const double e = k[i].second, before = k[i - 1].second, after = k[i + 1].second;
    if ((e > before && e > after) || (e < before && e < after)) return 0.0;
    return (after - before) / (k[i + 1].first - k[i - 1].first);
  };
  // Finds the first keypoint beyond r; the tests above ensure that there is one. An r exactly on
  // an inner keypoint belongs to the interval on its right, with t = 0. Keypoints must be in
  // ascending order.
  std::size_t j = 1;
  while (j < top && !(k[j].first > r)) ++j;
  const std::size_t i = j - 1;
  const double h = k[i + 1].first - k[i].first, t = (r - k[i].first) / h;
  const double g0 = grad(i), g1 = grad(i + 1), e0 = k[i].second, e1 = k[i + 1].second;
  // Coefficients of the cubic in t, which runs from 0 to 1 over the interval. Their sum with e0 is
  // e1, so the curve passes through both keypoints, and the slopes there are g0 and g1.
  const double lin = g0 * h, quad = 3.0 * (e1 - e0) - 2.0 * h * g0 - h * g1, cube = 2.0 * (e0 - e1) + h * g0 + h * g1;
  return e0 + lin * t + quad * t * t + cube * t * t * t;
}

Keypoints keypointsfor(const std::function<double(double)>& curve, const std::function<double(double)>& tolerance,
                       std::vector<double> guesses)
{
  // The guesses may come in any order and with repeats. Later rounds add only midpoints of
  // intervals, so there sorting is enough.
  std::sort(guesses.begin(), guesses.end());
  guesses.erase(std::unique(guesses.begin(), guesses.end()), guesses.end());
  // Bisect every interval where the spline strays; a new keypoint changes the
  // gradients of its neighbours, so the check is repeated until it holds.
  for (int round = 0; round < 40; ++round) {
    Keypoints k;
    // The curve is evaluated at the rounded radius, not at the guess, so that the energy belongs
    // to the radius that is printed.
    for (double r : guesses) k.push_back({written(r), written(curve(written(r)))});
    std::vector<double> added;
    for (std::size_t i = 0; i + 1 < k.size(); ++i) {
      const double a = k[i].first, b = k[i + 1].first;
      bool good = true;
      // Tests the 31 inner points that divide the interval into 32 parts, and stops at the first
      // that fails. The ends are keypoints and need no test.
      for (int s = 1; s < 32 && good; ++s) {
        const double r = a + (b - a) * s / 32.0;
        good = std::abs(splineat(k, r) - curve(r)) <= tolerance(r);
      }
      if (!good) added.push_back(0.5 * (a + b));
    }
    // Once there are more than 4000 guesses the table is returned as it stands, even if some
    // intervals are still outside the tolerance.
    if (added.empty() || guesses.size() > 4000) return k;
    guesses.insert(guesses.end(), added.begin(), added.end());
    std::sort(guesses.begin(), guesses.end());
  }
  // Reached when the last round still added points: they are in guesses but in no table yet, so it
  // is built once more, without another check.
  Keypoints k;
  for (double r : guesses) k.push_back({written(r), written(curve(written(r)))});
  return k;
}

Keypoints ljkeypoints(const LennardJones& lj, double cutoff)
{
  std::vector<double> guesses;
  // Only multiples below the cut-off are kept, since the cut-off itself is added as the last
  // point. With x = 3.5 and a cut-off of 8, the multiples up to 2.0 (7.0 A) stay and 2.5 (8.75 A)
  // goes. The multiple 1.0 puts a keypoint at the bottom of the well.
  for (double f : {0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
    if (f * lj.x < cutoff) guesses.push_back(f * lj.x);
  // A cut-off inside the wall still gets a table of its own.
  if (guesses.empty()) guesses.push_back(0.5 * cutoff);
  guesses.push_back(cutoff);
  const auto curve = [&](double r) { return ljshifted(lj, cutoff, r); };
  // In the well the allowance is 0.4% of eps; on the wall it grows with the energy, to about 0.22
  // eps at 0.7 x. A fixed allowance would spend many keypoints on the steep part.
  const auto tolerance = [&](double r) { return 0.004 * std::max(lj.eps, std::abs(curve(r))); };
  return keypointsfor(curve, tolerance, guesses);
}

Keypoints jointkeypoints(double depth, double range)
{
  const auto curve = [&](double r) { return jointenergy(depth, range, r); };
  const auto tolerance = [&](double) { return 0.004 * depth; };
  // The table starts at r = 0, where a copy sits on its atom and the energy is -depth. The curve
  // is flat at 0 and at range, as are the ends of the spline.
  return keypointsfor(curve, tolerance, {0.0, 0.25 * range, 0.5 * range, 0.75 * range, range});
}

namespace {

void block(std::ostream& o, const std::string& a, const std::string& b, int rider, const Keypoints& k)
{
  o << "pot " << a << ' ' << b;
  if (rider != 0) o << ' ' << rider;
  o << '\n';
  for (const auto& [r, e] : k) o << text(r) << ' ' << text(e) << '\n';
  o << "end\n\n";
}

// What lets a run at constant pressure use these tables on this cell: its
// volume trials keep a cross-cell distance of at least the cut-off.
void tellwidercell(Messages& log, const gemmi::UnitCell& cell, double cutoff, double half)
{
  const double room = 0.95;  // the cell may shrink to this fraction of its lengths
  // A 0 in best[0] means that no supercell has been found yet, and the message then leaves that
  // advice out.
  int best[3] = {0, 0, 0};
  // Tries all 216 supercells up to 6 x 6 x 6 and keeps the one with the fewest cells. A tie keeps
  // the first found, so 1 x 1 x 2 wins over 2 x 1 x 1.
  for (int na = 1; na <= 6; ++na)
    for (int nb = 1; nb <= 6; ++nb)
      for (int nc = 1; nc <= 6; ++nc)
        if (crossdistance(cell, na, nb, nc) * room >= cutoff &&
            (best[0] == 0 || na * nb * nc < best[0] * best[1] * best[2])) {
          best[0] = na;
          best[1] = nb;
          best[2] = nc;
        }
  std::ostringstream o;
  // The suggested cut-off is rounded down to a tenth so that it still fits the shrunken cell: a
  // half width of 7.3 A gives 6.935, shown as 6.9.
  o << "NOTE: volume trials keep a cross-cell distance of at least the cut-off, so a constant-pressure run on "
       "this cell keeps its volume: give a cut-off this cell holds, --cutoff "
    << std::floor(10.0 * room * half) / 10.0;
  if (best[0] > 0)
    o << ", or make a supercell of the P1 crystal and prepare it again: vornax-cif supercell CRYSTAL.cif "
         "CRYSTAL-" << best[0] << 'x' << best[1] << 'x' << best[2] << ".cif " << best[0] << ' ' << best[1] << ' '
      << best[2];
  o << '.';
  say(log, o.str());
}

}  // namespace

bool writepotentials(Messages& log, const PotentialRequest& q)
{
  cif::Document doc;
  if (!readdocument(log, q.structure, doc)) return false;
  cif::Block* b = siteblock(log, doc, q.structure);
  if (b == nullptr) return false;
  std::array<double, 6> params{};
  std::vector<CifSite> sites;
  if (!readcell(log, *b, q.structure, params) || !readsites(log, *b, q.structure, sites)) return false;
  // Each element is kept once, in the order of its first site; this order also sets the order of
  // the tables.
  std::vector<std::string> elements;
  for (const CifSite& s : sites)
    if (std::find(elements.begin(), elements.end(), s.element) == elements.end()) elements.push_back(s.element);
  // Every element must be found here, because the pair loop below dereferences the result of
  // uffelement without a test.
  for (const std::string& e : elements)
    if (uffelement(e) == nullptr) {
      say(log, "ERROR: element ", e, " of ", q.structure, " has no UFF parameters.");
      return false;
    }
  // The names are compared exactly, so the joints must already be in the spelling of the sites'
  // elements; splitnames lowers them for this.
  for (const std::string& j : q.joints)
    if (std::find(elements.begin(), elements.end(), j) == elements.end()) {
      say(log, "ERROR: --joints names ", j, ", which is no element of ", q.structure, ".");
      return false;
    }
  gemmi::UnitCell cell;
  cell.set(params[0], params[1], params[2], params[3], params[4], params[5]);
  const double half = crossdistance(cell, 1, 1, 1);
  // A cut-off that is too long brings advice only; the tables are still written with it.
  if (q.cutoff > half)
    say(log, "NOTE: the cut-off ", q.cutoff, " A is longer than half the cell width of ", q.structure, " (", half,
        " A): vornax counts each pair once, by its nearest image, so pairs beyond ", half, " A are partly missed.");
  if (q.cutoff > half) tellwidercell(log, cell, q.cutoff, half);

  // The whole text is built in memory first, so an error found above leaves no output file behind.
  std::ostringstream o;
  const auto reactive = [&](const std::string& e) {
    return std::find(q.joints.begin(), q.joints.end(), e) != q.joints.end();
  };
  o << "Pair potentials for the elements of " << q.structure << ", written by vornax-cif potentials.\n"
    << "Lennard-Jones 12-6 of UFF: E = eps ((x/r)^12 - 2 (x/r)^6), x1 and D1 of A. K. Rappe et al.,\n"
    << "J. Am. Chem. Soc. 114, 10024 (1992); Lorentz-Berthelot mixing: x the mean of the two x1,\n"
    << "eps the geometric mean of the two D1. Energies in kJ/mol (1 kcal = 4.184 kJ), distances in A.\n"
    << "Cut at " << q.cutoff << " A and shifted so that each curve is 0 there; each table starts at 0.7 x\n"
    << "(about 55 eps) and its spline stays within 0.4% of eps of the curve up to the cut-off.\n\n";
  int pairs = 0, points = 0;
  // j starts at i, so each pair is written once, an element with itself included: 4 elements make
  // 10 pairs, less those skipped below.
  for (std::size_t i = 0; i < elements.size(); ++i)
    for (std::size_t j = i; j < elements.size(); ++j) {
      const std::string &a = elements[i], &c = elements[j];
      const bool ma = ismetal(a), mc = ismetal(c), ra = reactive(a), rc = reactive(c);
      // The test covers both orders, because either element of the pair can be the metal.
      if ((ma && rc) || (mc && ra)) {
        o << "No table for " << a << " and " << c << ": each metal holds its own copies of the " << (ma ? c : a)
          << " atoms it is bonded to, and a table here would\nrepel the bonded pairs; the joints hold them and the "
          << "contact radii keep the others apart.\n\n";
        continue;
      }
      // Reactive atoms take part only as themselves: their copies, which sit
      // on them, have no Lennard-Jones terms (rider 11 between two reactive
      // atoms, 1 between a reactive and an ordinary atom).
      const int rider = ra && rc ? 11 : ra || rc ? 1 : 0;
      const Keypoints k = ljkeypoints(mixed(*uffelement(a), *uffelement(c)), q.cutoff);
      block(o, a, c, rider, k);
      ++pairs;
      points += static_cast<int>(k.size());
    }
  for (const std::string& e : q.joints) {
    // One curve serves riders 12 and 22 and has the same depth and range for every reactive
    // element. Its keypoints are counted twice below because it is written twice.
    const Keypoints k = jointkeypoints(q.jointdepth, q.jointrange);
    o << "Joint of " << e << ": a linker's atom and a metal's copy of it (rider 12), and two copies of an atom\n"
      << "shared by metals only (rider 22), held by -" << q.jointdepth << " (1 - (r/" << q.jointrange
      << ")^2)^2 kJ/mol up to " << q.jointrange << " A.\n";
    block(o, e, e, 12, k);
    block(o, e, e, 22, k);
    points += 2 * static_cast<int>(k.size());
  }
  if (q.output.empty()) {
    std::cout << o.str();
  } else {
    OutputFile f;
    if (!openoutput(log, f, q.output)) return false;
    f.out << o.str();
    // Buffered text may fail to reach the disk only at closing, so the result of closing decides
    // as well.
    if (!closeoutput(log, f, q.output)) return false;
  }
  // The bonded model comes after the pair tables; if it fails, the command fails but the tables
  // already written remain.
  if (!q.forcefield.empty() && !writeforcefield(log, q.structure, elements, q.scale14, q.balance, q.relaxed, q.forcefield)) return false;
  // This goes to the message log, not to standard output, so it does not mix with tables printed
  // there.
  say(log, "Wrote ", pairs, " Lennard-Jones tables", q.joints.empty() ? "" : " and the joint tables", " (", points,
      " keypoints) for ", elements.size(), " elements", q.output.empty() ? "" : " to " + q.output, ".");
  return true;
}

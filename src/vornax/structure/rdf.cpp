// Radial distribution function: plain pair counts per distance bin, in total
// and per pair of elements, and the files they are written to.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "../core/files.h"
#include "../core/messages.h"
#include "Structure.h"
#include "boxwalk.h"
#include "packedboxes.h"
#include "pairimage.h"
#include "rdf.h"

namespace vornax {

namespace {

// More bins than this is a range/width mistake, not a histogram; it would
// only fill memory and disk.
constexpr double maxbins = 1e7;

// Boxes per axis of the counting grid (see getRDF): along x and y, walked
// box by box, and along z, met as runs.
constexpr int maxrdfboxes = 64;
constexpr int maxrdfzboxes = 256;

bool writecounts(Messages& log, const std::string& filename, const std::vector<double>& rvals,
                 const std::vector<int>& counts)
{
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  for (std::size_t k = 0; k < rvals.size(); ++k) out << rvals[k] << ' ' << (k < counts.size() ? counts[k] : 0) << '\n';
  return closeoutput(log, outfile, filename);
}

// The boxes an atom at fractional position at meets, as runs of consecutive
// box indices: visit(b0, b1) for boxes b0 to b1 - 1, none twice. Along x and
// y the walks xs and ys, the slabs and rows that lie wholly beyond
// sqrt(limit2) by the bound of BoxDistance passed over, and those wholly
// below box minbox too. Along z, in each row, the boxes that meet the
// interval of fractional positions the same bound leaves open around at.z,
// widened against rounding: one run, two where it wraps, the whole row where
// it spans the cell. So every box that may hold a point within sqrt(limit2)
// is met; the z boxes can be thin, since a row's run costs the same however
// many boxes it spans.
template <class Visit>
void boxrunswithin(const AxisWalk& xs, const AxisWalk& ys, int ny, int nz, const Vector& at, double limit2,
                   const BoxDistance& metric, std::size_t minbox, Visit&& visit)
{
  constexpr int tabled = maxrdfboxes;
  double edge[2][tabled], width[2][tabled];
  const AxisWalk* walks[2] = {&xs, &ys};
  const double u[2] = {at.x, at.y};
  for (int k = 0; k < 2; ++k)
    for (int t = 0; t < walks[k]->steps && t < tabled; ++t) {
      const double g = axisgap(u[k], walks[k]->at(t), walks[k]->count);
      edge[k][t] = g * g * metric.edge2[k];
      width[k][t] = g * g * metric.width2[k];
    }
  const double lowest = metric.lowest;
  const double widthz = metric.width2[2], edgez = metric.edge2[2];
  const double widthlimit = widthz > 0.0 ? limit2 / widthz : 1e300;
  const bool edgebound = lowest > 0.0 && edgez > 0.0;
  const double edgelimit = edgebound ? limit2 / lowest : 0.0;
  const std::size_t slab = static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  const double count = static_cast<double>(nz);
  for (int a = 0; a < xs.steps && a < tabled; ++a) {
    const int i = xs.at(a);
    if (slab * static_cast<std::size_t>(i + 1) <= minbox) continue;
    const double ex = edge[0][a], wx = width[0][a];
    if (std::max(lowest * ex, wx) > limit2) continue;
    for (int b = 0; b < ys.steps && b < tabled; ++b) {
      const int row = nz * (ys.at(b) + ny * i);
      if (static_cast<std::size_t>(row) + static_cast<std::size_t>(nz) <= minbox) continue;
      const double exy = ex + edge[1][b], wxy = std::max(wx, width[1][b]);
      if (std::max(lowest * exy, wxy) > limit2) continue;
      double g2 = widthlimit;
      if (edgebound) g2 = std::min(g2, (edgelimit - exy) / edgez);
      const double g = std::sqrt(std::max(g2, 0.0)) * (1.0 + 1e-9) + 4e-9;
      const double lo = std::floor((at.z - g) * count), hi = std::floor((at.z + g) * count);
      if (!(hi - lo + 1.0 < count)) {
        visit(static_cast<std::size_t>(row), static_cast<std::size_t>(row + nz));
        continue;
      }
      int first = static_cast<int>(lo) % nz, last = static_cast<int>(hi) % nz;
      if (first < 0) first += nz;
      if (last < 0) last += nz;
      if (first <= last) {
        visit(static_cast<std::size_t>(row + first), static_cast<std::size_t>(row + last + 1));
      } else {
        visit(static_cast<std::size_t>(row + first), static_cast<std::size_t>(row + nz));
        visit(static_cast<std::size_t>(row), static_cast<std::size_t>(row + last + 1));
      }
    }
  }
}

// The counting grid of getRDF: its boxes, their reach along x and y, and the
// counted atoms packed by box with where each searches from.
struct RdfOrigin {
  Vector at;  // wrapped fractional position
  int hx, hy, hz;
};

struct RdfGrid {
  GridShape shape;
  int reach[2] = {1, 1};
  PackedBoxes<GridEntry> boxes;   // cartesian positions; tag: element code (n for none of the tables')
  std::vector<RdfOrigin> origins;  // per packed entry
};

RdfGrid rdfgrid(const Structure& s, double range, long long n)
{
  const std::size_t natoms = s.atoms.size();
  // Box counts: the perpendicular width 1/|star| over a box edge, half the
  // range along x and y, a sixteenth of it along z; the reach in boxes along
  // x and y is the range over the box width, with a hair of slack so that
  // rounding at an exact boundary never loses a pair. The boxes of the reach
  // that lie wholly beyond the range are passed over (boxrunswithin). Narrow
  // boxes fit the sphere closer but each costs a step of the walk along x and
  // y, while along z a row's boxes are met as one run: wide boxes across,
  // thin ones along z, gave the fewest operations per atom on IRMOF-1.
  const GridShape shape = fittedshape(s.cell, range, {2.0, 2.0, 16.0}, {maxrdfboxes, maxrdfboxes, maxrdfzboxes});
  const int counts[3] = {shape.nx, shape.ny, shape.nz};
  const Vector stars[2] = {s.cell.astar, s.cell.bstar};
  RdfGrid g;
  for (int axis = 0; axis < 2; ++axis) {
    const double inverse = std::sqrt(sq(stars[axis]));  // 1 / width
    const double boxreach = std::ceil(range * inverse * counts[axis] * (1.0 + 1e-9));
    g.reach[axis] = !(boxreach < counts[axis]) ? counts[axis] : static_cast<int>(boxreach);
  }
  // The counted atoms sorted by box (ascending index within each box), their
  // cartesian positions side by side, so that a neighbourhood is read as a
  // few runs. Elements the tables do not cover are n, which pairs with nothing.
  const std::size_t nboxes = boxcount(shape);
  std::vector<int> inbox(nboxes + 1, 0);
  std::vector<int> home(natoms, -1);
  for (std::size_t i = 0; i < natoms; ++i) {
    if (s.atoms[i].role == rolereactivevirtual) continue;
    const Vector f = s.cell.carttofrac(s.atoms[i].cart);
    home[i] = boxat(shape, axisbox(f.x, counts[0]), axisbox(f.y, counts[1]), axisbox(f.z, counts[2]));
    ++inbox[static_cast<std::size_t>(home[i]) + 1];
  }
  for (std::size_t b = 0; b < nboxes; ++b) inbox[b + 1] += inbox[b];
  std::vector<int> order(static_cast<std::size_t>(inbox[nboxes]));
  {
    std::vector<int> next(inbox.begin(), inbox.end() - 1);
    for (std::size_t i = 0; i < natoms; ++i)
      if (home[i] >= 0) order[static_cast<std::size_t>(next[static_cast<std::size_t>(home[i])]++)] = static_cast<int>(i);
  }
  g.shape = shape;
  g.origins.reserve(order.size());
  g.boxes.entries.reserve(order.size() + 1);
  packboxes(g.boxes, shape, nboxes, 0, [&](std::size_t b, std::vector<GridEntry>& list) {
    for (int k = inbox[b]; k < inbox[b + 1]; ++k) {
      const std::size_t i = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
      const Atom& atom = s.atoms[i];
      const Vector f = s.cell.carttofrac(atom.cart);
      const int elem = atom.elem >= 0 && atom.elem < n ? atom.elem : static_cast<int>(n);
      list.push_back({atom.cart.x, atom.cart.y, atom.cart.z, static_cast<int>(i), elem});
      g.origins.push_back({Vector(wrapfracposcomponent(f.x), wrapfracposcomponent(f.y), wrapfracposcomponent(f.z)),
                         axisbox(f.x, counts[0]), axisbox(f.y, counts[1]), axisbox(f.z, counts[2])});
    }
  });
  return g;
}

}  // namespace

bool outputtotal(Messages& log, const RDF& rdf, const std::string& filename)
{
  return writecounts(log, filename, rdf.rvals, rdf.total);
}

bool outputpartial(Messages& log, const RDF& rdf, const std::string& filename, int index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= rdf.partial.size())
    return writecounts(log, filename, rdf.rvals, {});
  return writecounts(log, filename, rdf.rvals, rdf.partial[static_cast<std::size_t>(index)]);
}

bool initialiseRDF(Messages& log, const Structure& s, RDF& rdf, double binwidth, double range, int nelements)
{
  // NaN counts as zero here too.
  if (!(binwidth >= 1e-20)) {
    say(log, "FATAL: don't use a zero bin size in RDFs!");
    return false;
  }
  // Without a cell there is no crystal whose distances could be counted.
  if (s.cell.params.size() < 6) {
    say(log, "ERROR: no crystal structure for the RDF files (the run has neither an INPUT structure nor GENERATE).");
    return false;
  }
  const double ratio = range / binwidth;
  if (!(ratio < maxbins)) {
    say(log, "FATAL: RDF range ", range, " over bin size ", binwidth, " gives too many bins!");
    return false;
  }
  // R/w + 1 truncated, summed before truncating: a range just below one bin
  // width above a whole number of widths rounds up with the 1, and a range
  // above -w but below 0 leaves no bin (nor does any negative range).
  const double count = ratio + 1.0;
  const long long bins = count > 0.0 ? static_cast<long long>(count) : 0;
  const long long n = nelements > 0 ? nelements : 0;
  const long long partials = n * (n + 1) / 2;
  say(log, "Initialising RDF arrays for ", bins, " bins (range ", range, " ) and ", partials, " partials.");
  rdf.rvals.assign(static_cast<std::size_t>(bins), 0.0);
  rdf.total.assign(static_cast<std::size_t>(bins), 0);
  rdf.tags.assign(static_cast<std::size_t>(partials), std::string());
  rdf.partial.assign(static_cast<std::size_t>(partials), std::vector<int>(static_cast<std::size_t>(bins), 0));
  long long t = 0;
  for (long long a = 0; a < n; ++a)
    for (long long b = a; b < n; ++b, ++t) {
      const auto name = [&](long long e) {
        return static_cast<std::size_t>(e) < s.elements.size() ? s.elements[static_cast<std::size_t>(e)].name
                                                             : std::string();
      };
      const std::string tag = name(a) + "-" + name(b);
      say(log, "Creating RDF partial tag for index ", t, " : ", tag);
      rdf.tags[static_cast<std::size_t>(t)] = tag;
    }
  for (long long k = 0; k < bins; ++k) rdf.rvals[static_cast<std::size_t>(k)] = static_cast<double>(k) * binwidth;
  return true;
}

// Counts every pair i < j of atoms (reactive virtual atoms left out) whose one
// periodic separation, wrapcartdel of the cartesian difference from i to j,
// is shorter than the range. Only the pairs that can be that close are looked
// at: the atoms are sorted into boxes of their own (a fraction of the range
// wide) and each atom meets the distinct boxes within reach once each, so a
// pair is examined once even when the range is wider than half the cell. The
// counts are those of the plain all-pairs count, found in time linear in the
// atoms.
void getRDF(const Structure& s, RDF& rdf, double binwidth, double range)
{
  const std::size_t natoms = s.atoms.size();
  const std::size_t bins = rdf.total.size();
  // The element count the tables were made for: P = n(n + 1)/2 partials.
  const long long partials = static_cast<long long>(rdf.partial.size());
  long long n = 0;
  while ((n + 1) * (n + 2) / 2 <= partials) ++n;
  const double r2 = range * range;
  if (natoms < 2 || bins == 0 || !(range > 0.0)) return;

  const RdfGrid rg = rdfgrid(s, range, n);
  const GridShape& shape = rg.shape;
  const int counts[3] = {shape.nx, shape.ny, shape.nz};
  const std::vector<GridEntry>& packed = rg.boxes.entries;
  const std::vector<int>& first = rg.boxes.first;
  const std::size_t counted = rg.origins.size();
  // The partial of each pair of element codes; -1 where there is none.
  const std::size_t codes = static_cast<std::size_t>(n) + 1;
  std::vector<int> pairtable(codes * codes, -1);
  for (long long a = 0; a < n; ++a)
    for (long long b = 0; b < n; ++b) {
      const long long lo = std::min(a, b), hi = std::max(a, b);
      pairtable[static_cast<std::size_t>(a) * codes + static_cast<std::size_t>(b)] =
          static_cast<int>(lo * n - lo * (lo - 1) / 2 + (hi - lo));
    }

  const ImageFrame frame(s.cell);
  const ImageFrameLanes lanes(s.cell);
  const BoxDistance metric = boxdistance(s.cell);
  const double limit = withslack(r2);
  // The separation of the plain count: from the atom of lower index.
  const auto plain2 = [&](const GridEntry& a, const GridEntry& b) {
    return a.index < b.index ? frame.image2(Vector(a.x, a.y, a.z) - Vector(b.x, b.y, b.z))
                             : frame.image2(Vector(b.x, b.y, b.z) - Vector(a.x, a.y, a.z));
  };
  const auto count = [&](double s2, int code) {
    const double k = std::sqrt(s2) / binwidth;
    if (!(k >= 0.0) || k >= static_cast<double>(bins)) return;
    const std::size_t bin = static_cast<std::size_t>(k);
    ++rdf.total[bin];
    if (code >= 0 && bin < rdf.partial[static_cast<std::size_t>(code)].size())
      ++rdf.partial[static_cast<std::size_t>(code)][bin];
  };
  // Per atom: the positions in packed of the atoms it meets, then the
  // separations in range with their partials. The lists are kept from atom
  // to atom, so they are allocated only while they grow.
  std::vector<int> meet(64);
  std::vector<double> near2(64);
  std::vector<int> nearcode(64);
  for (std::size_t k = 0; k < counted; ++k) {
    const GridEntry& a = packed[k];
    const RdfOrigin& o = rg.origins[k];
    // The boxes that can hold an atom within the range, each once (this grid
    // has a reach of its own along x and y). A pair is counted once, from the
    // atom that comes first in packed: the boxes lie in packed in box order,
    // so that is the entries after k.
    std::size_t m = 0;
    boxrunswithin(axiswalk(o.hx, rg.reach[0], counts[0]), axiswalk(o.hy, rg.reach[1], counts[1]), counts[1], counts[2],
                  o.at, limit, metric, static_cast<std::size_t>(boxat(shape, o.hx, o.hy, o.hz)),
                  [&](std::size_t b0, std::size_t b1) {
                    const int from = std::max(first[b0], static_cast<int>(k) + 1);
                    const int to = first[b1];
                    if (from >= to) return;
                    const std::size_t length = static_cast<std::size_t>(to - from);
                    if (m + length + 4 > meet.size()) meet.resize(2 * meet.size() + length + 4);
                    int* at = meet.data() + m;
                    for (int t = 0; t < 4; ++t) at[t] = from + t;
                    for (std::size_t t = 4; t < length; ++t) at[t] = from + static_cast<int>(t);
                    m += length;
                  });
    if (m == 0) continue;
    meet[m] = static_cast<int>(counted);  // the spare entry
    if (near2.size() < m + 2) {
      near2.resize(2 * m + 2);
      nearcode.resize(2 * m + 2);
    }
    const int* pairrow = pairtable.data() + static_cast<std::size_t>(a.tag) * codes;
    const Vector from(a.x, a.y, a.z);
    std::size_t c = 0;
    for (std::size_t t = 0; t < m; t += 2) {
      const GridEntry& b0 = packed[static_cast<std::size_t>(meet[t])];
      const GridEntry& b1 = packed[static_cast<std::size_t>(meet[t + 1])];
      // From either end a separation is the same double, component by
      // component negated, except where a wrapped component is exactly -0.5,
      // which both ends give: there, and beyond the lanes' wrap, the pair
      // takes the plain count's own form.
      double s0, s1;
      int keep = withineitherend(lanes, from, Vector(b0.x, b0.y, b0.z), Vector(b1.x, b1.y, b1.z), r2, s0, s1);
      if (keep < 0) {
        s0 = plain2(a, b0);
        s1 = plain2(a, b1);
        keep = static_cast<int>(s0 < r2) | static_cast<int>(s1 < r2) << 1;
      }
      // The spare entry after an odd count is never kept.
      keep &= 1 | static_cast<int>(t + 1 < m) << 1;
      near2[c] = s0;
      nearcode[c] = pairrow[b0.tag];
      c += static_cast<std::size_t>(keep & 1);
      near2[c] = s1;
      nearcode[c] = pairrow[b1.tag];
      c += static_cast<std::size_t>(keep >> 1);
    }
    for (std::size_t j = 0; j < c; ++j) count(near2[j], nearcode[j]);
  }
}

bool reportRDF(Messages& log, const RDF& rdf, const std::string& basename)
{
  const std::string totalname = basename + ".total.rdf";
  say(log, "Reporting total RDF to ", totalname);
  if (!outputtotal(log, rdf, totalname)) return false;
  for (std::size_t t = 0; t < rdf.tags.size(); ++t) {
    const std::string name = basename + "." + rdf.tags[t] + ".rdf";
    say(log, "Reporting partial RDF ", rdf.tags[t], " to ", name);
    if (!outputpartial(log, rdf, name, static_cast<int>(t))) return false;
  }
  return true;
}

bool initialiseRDF(Messages& log, Structure& s, double binwidth, double range, int nelements)
{
  return initialiseRDF(log, s, s.rdf, binwidth, range, nelements);
}

void getRDF(Structure& s, double binwidth, double range) { getRDF(s, s.rdf, binwidth, range); }

bool reportRDF(Messages& log, const Structure& s, const std::string& basename)
{
  return reportRDF(log, s.rdf, basename);
}

bool computeRDF(Messages& log, const Structure& s, double binwidth, double range, RDF& rdf)
{
  if (!initialiseRDF(log, s, rdf, binwidth, range, static_cast<int>(s.elements.size()))) return false;
  getRDF(s, rdf, binwidth, range);
  return true;
}

}  // namespace vornax

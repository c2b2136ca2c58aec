// Radial distribution function: plain pair counts per distance bin, in total
// and per pair of elements, and the files they are written to.
#include <algorithm>
#include <cmath>
#include <fstream>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/structure/Structure.h>
#include <vornax/structure/boxwalk.h>
#include <vornax/structure/pairimage.h>
#include <vornax/structure/rdf.h>

namespace vornax {

namespace {

// More bins than this is a range/width mistake, not a histogram; it would
// only fill memory and disk.
constexpr double maxbins = 1e7;

// Boxes per axis of the counting grid (see getRDF).
constexpr int maxrdfboxes = 64;

bool writecounts(Messages& log, const std::string& filename, const std::vector<double>& rvals,
                 const std::vector<int>& counts)
{
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  for (std::size_t k = 0; k < rvals.size(); ++k) out << rvals[k] << ' ' << (k < counts.size() ? counts[k] : 0) << '\n';
  return closeoutput(log, outfile, filename);
}

int boxof(double u, int count)
{
  const double t = wrapfracposcomponent(u) * count;
  // NaN goes anywhere; a wrap that leaves exactly 1.0 is the position 0.
  if (!(t >= 0.0) || t >= count) return 0;
  return static_cast<int>(t);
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
// periodic separation, wrapcartdel of the cartesian difference, is shorter
// than the range. Only the pairs that can be that close are looked at: the
// atoms are sorted into boxes of their own at least half the range wide, and
// each atom meets the distinct boxes within reach once each, so a pair is
// examined once even when the range is wider than half the cell. The counts
// are those of the plain all-pairs count, found in time linear in the atoms.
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

  // Box counts: the perpendicular width 1/|star| over half the range; the reach
  // in boxes is the range over the box width, with a hair of slack so that
  // rounding at an exact boundary never loses a pair. The boxes of the reach
  // that lie wholly beyond the range are passed over (forwalkboxeswithin);
  // smaller boxes would fit the sphere closer but cost more per box than they
  // save in a framework as open as IRMOF-1.
  const Vector stars[3] = {s.cell.astar, s.cell.bstar, s.cell.cstar};
  int counts[3];
  int reach[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double inverse = std::sqrt(sq(stars[axis]));  // 1 / width
    const double fit = 2.0 / (range * inverse);
    counts[axis] = !(fit >= 1.0) ? 1 : fit >= maxrdfboxes ? maxrdfboxes : static_cast<int>(fit);
    const double boxreach = std::ceil(range * inverse * counts[axis] * (1.0 + 1e-9));
    reach[axis] = !(boxreach < counts[axis]) ? counts[axis] : static_cast<int>(boxreach);
  }
  // The counted atoms sorted by box (ascending index within each box), their
  // positions side by side, so that a neighbourhood is read as a few runs.
  const std::size_t nboxes = static_cast<std::size_t>(counts[0]) * counts[1] * counts[2];
  std::vector<int> first(nboxes + 1, 0);
  std::vector<int> home(natoms, -1);
  std::vector<int> hx(natoms), hy(natoms), hz(natoms);
  std::vector<double> fx(natoms), fy(natoms), fz(natoms);
  for (std::size_t i = 0; i < natoms; ++i) {
    if (s.atoms[i].role == rolereactivevirtual) continue;
    const Vector f = s.cell.carttofrac(s.atoms[i].cart);
    fx[i] = f.x;
    fy[i] = f.y;
    fz[i] = f.z;
    hx[i] = boxof(f.x, counts[0]);
    hy[i] = boxof(f.y, counts[1]);
    hz[i] = boxof(f.z, counts[2]);
    home[i] = hz[i] + counts[2] * (hy[i] + counts[1] * hx[i]);
    ++first[static_cast<std::size_t>(home[i]) + 1];
  }
  for (std::size_t b = 0; b < nboxes; ++b) first[b + 1] += first[b];
  struct Counted {
    double x, y, z;
    int index, elem;
  };
  std::vector<Counted> packed(static_cast<std::size_t>(first[nboxes]));
  {
    std::vector<int> next(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < natoms; ++i)
      if (home[i] >= 0)
        packed[static_cast<std::size_t>(next[static_cast<std::size_t>(home[i])]++)] = {
            s.atoms[i].cart.x, s.atoms[i].cart.y, s.atoms[i].cart.z, static_cast<int>(i), s.atoms[i].elem};
  }

  const ImageFrame frame(s.cell);
  const BoxDistance metric = boxdistance(s.cell);
  const double limit = withslack(r2);
  const auto count = [&](const Counted& a, const Counted& b, double s2) {
    if (!(s2 < r2)) return;
    const double k = std::sqrt(s2) / binwidth;
    if (!(k >= 0.0) || k >= static_cast<double>(bins)) return;
    const std::size_t bin = static_cast<std::size_t>(k);
    ++rdf.total[bin];
    const long long lo = std::min(a.elem, b.elem), hi = std::max(a.elem, b.elem);
    if (lo < 0 || hi >= n) return;
    const long long p = lo * n - lo * (lo - 1) / 2 + (hi - lo);
    if (static_cast<std::size_t>(p) < rdf.partial.size() && bin < rdf.partial[static_cast<std::size_t>(p)].size())
      ++rdf.partial[static_cast<std::size_t>(p)][bin];
  };
  std::vector<const Counted*> near;
  for (std::size_t i = 0; i < natoms; ++i) {
    if (home[i] < 0) continue;
    const Counted a{s.atoms[i].cart.x, s.atoms[i].cart.y, s.atoms[i].cart.z, static_cast<int>(i), s.atoms[i].elem};
    // The walk of the neighbour search, one axis at a time (this grid has a
    // reach of its own along each axis), over the boxes that can hold an atom
    // within the range. Only the atoms after i are taken, so every pair is
    // counted once, by its lower index, as a - b.
    const Vector at(wrapfracposcomponent(fx[i]), wrapfracposcomponent(fy[i]), wrapfracposcomponent(fz[i]));
    near.clear();
    forwalkboxeswithin(axiswalk(hx[i], reach[0], counts[0]), axiswalk(hy[i], reach[1], counts[1]),
                       axiswalk(hz[i], reach[2], counts[2]), counts[1], counts[2], nboxes, at, limit, metric,
                       [&](std::size_t box) {
                         for (int k = first[box]; k < first[box + 1]; ++k)
                           if (packed[static_cast<std::size_t>(k)].index > static_cast<int>(i))
                             near.push_back(&packed[static_cast<std::size_t>(k)]);
                       });
    const Vector from(a.x, a.y, a.z);
    std::size_t k = 0;
#if defined(__SSE2__)
    const ImageLanes ax = imagelanes(a.x), ay = imagelanes(a.y), az = imagelanes(a.z);
    for (; k + 1 < near.size(); k += 2) {
      const Counted& b0 = *near[k];
      const Counted& b1 = *near[k + 1];
      double s0, s1;
      if (!image2pair(frame, ax - ImageLanes{_mm_set_pd(b1.x, b0.x)}, ay - ImageLanes{_mm_set_pd(b1.y, b0.y)},
                      az - ImageLanes{_mm_set_pd(b1.z, b0.z)}, s0, s1)) {
        s0 = frame.image2(from - Vector(b0.x, b0.y, b0.z));
        s1 = frame.image2(from - Vector(b1.x, b1.y, b1.z));
      }
      count(a, b0, s0);
      count(a, b1, s1);
    }
#endif
    for (; k < near.size(); ++k) {
      const Counted& b = *near[k];
      count(a, b, frame.image2(from - Vector(b.x, b.y, b.z)));
    }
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

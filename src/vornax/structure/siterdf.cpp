// Sites found by fractional bins at least the tolerance wide, so that a
// site's atoms meet in the 27 bins around each; the counts are then the
// plain RDF of the sites.
#include "siterdf.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rdf.h"

namespace vornax {

namespace {

// Bins per axis: as many as fit at least one tolerance across, at most 256.
int binsalong(const Vector& star, double tolerance)
{
  const double width = 1.0 / std::sqrt(sq(star));
  return std::clamp(static_cast<int>(std::floor(width / tolerance)), 1, 256);
}

int binof(double f, int n)
{
  const int b = static_cast<int>(std::floor((f - std::floor(f)) * n));
  return std::clamp(b, 0, n - 1);
}

}  // namespace

Structure sitesof(const Structure& s, double tolerance, std::vector<int>& siteof)
{
  Structure sites;
  sites.cell = s.cell;
  sites.elements = s.elements;
  siteof.assign(s.atoms.size(), -1);
  const int n[3] = {binsalong(s.cell.astar, tolerance), binsalong(s.cell.bstar, tolerance),
                    binsalong(s.cell.cstar, tolerance)};
  const auto key = [&](int x, int y, int z) { return (static_cast<long long>(x) * n[1] + y) * n[2] + z; };
  std::unordered_map<long long, std::vector<int>> bins;  // sites by bin
  std::vector<Vector> fracs;                             // per site
  const double tol2 = tolerance * tolerance;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& a = s.atoms[i];
    const Vector f = s.cell.carttofrac(a.cart);
    const int b[3] = {binof(f.x, n[0]), binof(f.y, n[1]), binof(f.z, n[2])};
    int found = -1;
    // Offsets -1, 0, 1 along each axis, each bin once where an axis has fewer than three.
    for (int dx = -1; dx <= 1 && found < 0; ++dx) {
      if (n[0] < 3 && dx > n[0] - 2) break;
      for (int dy = -1; dy <= 1 && found < 0; ++dy) {
        if (n[1] < 3 && dy > n[1] - 2) break;
        for (int dz = -1; dz <= 1 && found < 0; ++dz) {
          if (n[2] < 3 && dz > n[2] - 2) break;
          const auto it = bins.find(key((b[0] + dx + n[0]) % n[0], (b[1] + dy + n[1]) % n[1], (b[2] + dz + n[2]) % n[2]));
          if (it == bins.end()) continue;
          for (int site : it->second) {
            if (sites.atoms[static_cast<std::size_t>(site)].elem != a.elem) continue;
            Vector d = f - fracs[static_cast<std::size_t>(site)];
            d = Vector(d.x - std::round(d.x), d.y - std::round(d.y), d.z - std::round(d.z));
            const Vector r = d.x * s.cell.avec + d.y * s.cell.bvec + d.z * s.cell.cvec;
            if (sq(r) < tol2) {
              found = site;
              break;
            }
          }
        }
      }
    }
    if (found < 0) {
      found = static_cast<int>(sites.atoms.size());
      Atom site;
      site.name = a.name;
      site.radius = a.radius;
      site.role = a.role == rolemetal ? rolemetal : roleordinary;
      site.cart = a.cart;
      site.frac = a.frac;
      site.elem = a.elem;
      sites.atoms.push_back(site);
      fracs.push_back(f);
      bins[key(b[0], b[1], b[2])].push_back(found);
    }
    siteof[i] = found;
  }
  return sites;
}

bool computesiteRDF(Messages& log, const Structure& s, double binwidth, double range, RDF& rdf)
{
  std::vector<int> siteof;
  return computeRDF(log, sitesof(s, sitetolerance, siteof), binwidth, range, rdf);
}

}  // namespace vornax

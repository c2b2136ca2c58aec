// The periodic cell list behind merging copies and the distance report, and
// the rounding that keeps written coordinates stable.
#include <algorithm>
#include <cmath>

#include "vornaxcif.h"

double wrapwritten(double u)
{
  double r = std::round(u * 1e8) / 1e8;
  r -= std::floor(r);
  if (r >= 1.0) r = 0.0;
  return r + 0.0;  // never -0, which would be written with its sign
}

namespace {

int floordiv(int t, int n) { return t >= 0 ? t / n : -((-t + n - 1) / n); }

gemmi::Fractional wrapped(const gemmi::Fractional& f)
{
  return gemmi::Fractional(f.x - std::floor(f.x), f.y - std::floor(f.y), f.z - std::floor(f.z));
}

int boxof(double u, int n)
{
  // Clamped while still a double: a position that is no number (or one of
  // a cell too wide for its box count) must not reach the conversion.
  const double b = u * n;
  if (!(b >= 0.0)) return 0;
  if (b >= n - 1) return n - 1;
  return static_cast<int>(b);
}

// Boxes per axis are capped: a huge cell gets wider boxes rather than an
// enormous list of empty ones.
constexpr int maxboxes = 48;

}  // namespace

void CellBins::setup(const gemmi::UnitCell& c, double range)
{
  cell = &c;
  const double widths[3] = {1.0 / c.ar, 1.0 / c.br, 1.0 / c.cr};  // perpendicular widths
  for (int i = 0; i < 3; ++i) {
    const double fit = widths[i] / range;  // may be far beyond any int for a huge cell
    n[i] = fit >= maxboxes ? maxboxes : std::max(1, static_cast<int>(fit));
    reach[i] = std::max(1, static_cast<int>(std::ceil(range / (widths[i] / n[i]))));
  }
  boxes.assign(static_cast<std::size_t>(n[0] * n[1] * n[2]), {});
  where.clear();
}

void CellBins::add(int atom, const gemmi::Fractional& f)
{
  if (static_cast<int>(where.size()) <= atom) where.resize(static_cast<std::size_t>(atom) + 1);
  const gemmi::Fractional w = wrapped(f);
  where[static_cast<std::size_t>(atom)] = w;
  const int i = boxof(w.x, n[0]), j = boxof(w.y, n[1]), k = boxof(w.z, n[2]);
  boxes[static_cast<std::size_t>((i * n[1] + j) * n[2] + k)].push_back(atom);
}

void CellBins::foreachnear(const gemmi::Fractional& f, double range,
                           const std::function<void(int, const gemmi::Position&)>& visit) const
{
  const gemmi::Fractional w = wrapped(f);
  const int b[3] = {boxof(w.x, n[0]), boxof(w.y, n[1]), boxof(w.z, n[2])};
  const double range2 = range * range;
  // Each offset names one box and one image shift, so every image of every
  // atom is met at most once, however few boxes the cell has.
  for (int di = -reach[0]; di <= reach[0]; ++di)
    for (int dj = -reach[1]; dj <= reach[1]; ++dj)
      for (int dk = -reach[2]; dk <= reach[2]; ++dk) {
        const int t[3] = {b[0] + di, b[1] + dj, b[2] + dk};
        int box[3], shift[3];
        for (int a = 0; a < 3; ++a) {
          shift[a] = floordiv(t[a], n[a]);
          box[a] = t[a] - shift[a] * n[a];
        }
        for (int atom : boxes[static_cast<std::size_t>((box[0] * n[1] + box[1]) * n[2] + box[2])]) {
          const gemmi::Fractional& p = where[static_cast<std::size_t>(atom)];
          const gemmi::Vec3 d(p.x + shift[0] - w.x, p.y + shift[1] - w.y, p.z + shift[2] - w.z);
          const gemmi::Position r(cell->orth.mat.multiply(d));
          if (r.length_sq() <= range2) visit(atom, r);
        }
      }
}

int mergecopies(const gemmi::UnitCell& cell, const std::vector<CifAtom>& candidates, double tolerance,
                std::vector<CifAtom>& atoms, double& largest)
{
  CellBins bins;
  bins.setup(cell, tolerance);
  for (std::size_t i = 0; i < atoms.size(); ++i) bins.add(static_cast<int>(i), atoms[i].frac);
  int dropped = 0;
  for (const CifAtom& c : candidates) {
    double nearest = -1.0;
    bins.foreachnear(c.frac, tolerance, [&](int j, const gemmi::Position& r) {
      const double d = r.length();
      if (d < tolerance && atoms[static_cast<std::size_t>(j)].element == c.element &&
          (nearest < 0 || d < nearest))
        nearest = d;
    });
    if (nearest >= 0) {
      ++dropped;
      largest = std::max(largest, nearest);
      continue;
    }
    bins.add(static_cast<int>(atoms.size()), c.frac);
    atoms.push_back(c);
  }
  return dropped;
}

int mergecopiesplain(const gemmi::UnitCell& cell, const std::vector<CifAtom>& candidates, double tolerance,
                     std::vector<CifAtom>& atoms, double& largest)
{
  int dropped = 0;
  for (const CifAtom& c : candidates) {
    double nearest = -1.0;
    for (const CifAtom& a : atoms) {
      if (a.element != c.element) continue;
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
          for (int k = -2; k <= 2; ++k) {
            const gemmi::Vec3 d(a.frac.x - std::floor(a.frac.x) + i - (c.frac.x - std::floor(c.frac.x)),
                                a.frac.y - std::floor(a.frac.y) + j - (c.frac.y - std::floor(c.frac.y)),
                                a.frac.z - std::floor(a.frac.z) + k - (c.frac.z - std::floor(c.frac.z)));
            const double r = gemmi::Position(cell.orth.mat.multiply(d)).length();
            if (r < tolerance && (nearest < 0 || r < nearest)) nearest = r;
          }
    }
    if (nearest >= 0) {
      ++dropped;
      largest = std::max(largest, nearest);
      continue;
    }
    atoms.push_back(c);
  }
  return dropped;
}

// Neighbour search through the coarse grid, across the periodic faces, and the
// contact lists built from it.
#include <cmath>

#include "../core/Vectors.h"
#include "boxwalk.h"
#include "neargrid.h"
#include "Structure.h"

namespace vornax {

namespace {

// Calls visit(q) for each atom listed in the boxes around atom p, in the order
// of the one neighbourhood walk.
template <class Visit>
void walkboxes(const Structure& s, int p, double range, Visit visit)
{
  // No separation is shorter than a negative range. Left to the walk, a range
  // above -gridmin would still search the atom's own box against its square.
  if (!(range >= 0.0)) return;
  forneighbouratoms(s, s.atoms[static_cast<std::size_t>(p)], std::ceil(range / s.cell.gridmin), visit);
}

// Squared length of the one periodic separation of p and q.
double separation2(const Structure& s, const Atom& p, int q)
{
  return sq(s.cell.fractocart(wrapfracdel(p.frac - s.atoms[static_cast<std::size_t>(q)].frac)));
}

bool validatom(const Structure& s, int p) { return p >= 0 && static_cast<std::size_t>(p) < s.atoms.size(); }

}  // namespace

std::vector<int> Structure::nearlist(int p, double range) const
{
  std::vector<int> result;
  if (!validatom(*this, p)) return result;
  // Room for the neighbours of a bond search at once, so that the list is
  // allocated once rather than grown step by step.
  result.reserve(24);
  const Atom& a = atoms[static_cast<std::size_t>(p)];
  const double r2 = range * range;
  const Vector from = a.frac;
  const Vector av = cell.avec, bv = cell.bvec, cv = cell.cvec;
  walkboxes(*this, p, range, [&](int q) {
    // separation2, with the cell's vectors held in registers.
    const Vector f = wrapfracdel(from - atoms[static_cast<std::size_t>(q)].frac);
    if (q != p && sq(f.x * av + f.y * bv + f.z * cv) < r2) result.push_back(q);
  });
  return result;
}

void Structure::nearlistpruned(int p, double range, std::vector<int>& result) const
{
  result.clear();
  if (!validatom(*this, p) || !(range >= 0.0)) return;
  const Atom& a = atoms[static_cast<std::size_t>(p)];
  const double r2 = range * range;
  forneighbouratomswithin(*this, a, std::ceil(range / cell.gridmin), withslack(r2), boxdistance(cell), [&](int q) {
    if (q != p && separation2(*this, a, q) < r2) result.push_back(q);
  });
}

std::vector<std::vector<int>> Structure::fullnearlist(double range) const
{
  std::vector<std::vector<int>> lists(atoms.size());
  const NearGrid grid = neargrid(*this);
  std::vector<int> near;
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    const int p = static_cast<int>(n);
    vornax::nearlist(grid, p, range, near);
    for (int q : near)
      if (q > p) lists[n].push_back(q);
  }
  return lists;
}

std::vector<std::vector<Contact>> Structure::fullcontact(double range) const
{
  std::vector<std::vector<Contact>> contacts(atoms.size());
  const std::vector<std::vector<int>> near = fullnearlist(range);
  for (std::size_t p = 0; p < atoms.size(); ++p) {
    const Atom& a = atoms[p];
    for (int q : near[p]) {
      const Atom& b = atoms[static_cast<std::size_t>(q)];
      if (bonded(a, b)) continue;
      const double s = a.radius + b.radius;
      const Vector d = cell.fractocart(wrapfracdel(b.frac - a.frac));
      if (sq(d) <= s * s) {
        Contact forward;
        forward.delta = d;
        forward.sumrad = s;
        forward.from = static_cast<int>(p);
        forward.to = q;
        contacts[p].push_back(forward);
        Contact back;
        back.delta = -d;
        back.sumrad = s;
        back.from = q;
        back.to = static_cast<int>(p);
        contacts[static_cast<std::size_t>(q)].push_back(back);
      }
    }
  }
  return contacts;
}

bool bonded(const Atom& a, const Atom& b)
{
  for (int i : a.inclusters)
    for (int j : b.inclusters)
      if (i == j) return true;
  return false;
}

}  // namespace vornax

// Unit cell and coarse grid: cell and reciprocal vectors, fractional and
// cartesian forms, periodic wrapping, the boxes that list atoms, and the
// preparation of a freshly read structure.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "../core/Vectors.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/text.h"
#include "Structure.h"
#include "readcif.h"

namespace vornax {

namespace {

// Box counts follow the cell exactly (they show in "Coarse gridding:" and fix
// the order in which neighbours are found) up to a total of maxtotalboxes, a
// cube of about 480 angstrom at the smallest box edge. Only beyond that, an
// absurd cell (1e300, inf) that would ask for an enormous grid, the largest
// counts are halved until the total fits; fewer, wider boxes still hold every
// neighbour within the reach, so searches stay correct.
constexpr double maxtotalboxes = 4194304.0;  // 2^22
constexpr double maxaxisboxes = 4194304.0;

// A box count from the perpendicular width over the box edge: truncated toward
// zero, at least 1 (a cell thinner than a box still gets one box, so every
// lookup stays inside the grid); NaN gives 1.
int boxcount(double widthoverbox)
{
  if (!(widthoverbox >= 1.0)) return 1;
  if (widthoverbox >= maxaxisboxes) return static_cast<int>(maxaxisboxes);
  return static_cast<int>(widthoverbox);
}

// Halves the largest count (the first of equals) until the grid fits.
void fitgrid(int& nx, int& ny, int& nz)
{
  while (static_cast<double>(nx) * ny * nz > maxtotalboxes) {
    int& largest = (nx >= ny && nx >= nz) ? nx : (ny >= nz ? ny : nz);
    largest = std::max(1, largest / 2);
  }
}

// n * u truncated toward zero, as an int whatever u holds: NaN gives -1 and
// values beyond the int range saturate, so callers see an out-of-range box
// instead of undefined behaviour.
int truncatedbox(int n, double u)
{
  const double t = n * u;
  if (std::isnan(t)) return -1;
  if (t <= -2147483648.0) return -2147483647 - 1;
  if (t >= 2147483647.0) return 2147483647;
  return static_cast<int>(t);
}

// Box index along one axis; clamped into 0 .. n-1 so that no caller can name a
// box outside the grid (a wrap can give exactly 1.0, which lands in n - 1).
int boxalong(int n, double u)
{
  int g = truncatedbox(n, u);
  if (g >= n) g = n - 1;
  if (g < 0) g = 0;
  return g;
}

double param(const std::vector<double>& params, std::size_t i) { return i < params.size() ? params[i] : 0.0; }

}  // namespace

void Cell::makecell(Messages& log)
{
  say(log, "Making cell vectors from parameters.");
  const double a = param(params, 0), b = param(params, 1), c = param(params, 2);
  const double alpha = param(params, 3) * degtorad;
  const double beta = param(params, 4) * degtorad;
  const double gamma = param(params, 5) * degtorad;
  bvec = Vector(0.0, b, 0.0);
  cvec = Vector(0.0, c * std::cos(alpha), c * std::sin(alpha));
  avec.y = a * std::cos(gamma);
  avec.z = a * (std::cos(beta) - std::cos(alpha) * std::cos(gamma)) / std::sin(alpha);
  avec.x = std::sqrt(a * a - avec.y * avec.y - avec.z * avec.z);
  say(log, "Cell vectors made.");
  say(log, avec);
  say(log, bvec);
  say(log, cvec);
}

void Cell::makestar(Messages& log)
{
  say(log, "Making reciprocal vectors.");
  const Vector ab = cross(avec, bvec);
  const Vector bc = cross(bvec, cvec);
  const Vector ca = cross(cvec, avec);
  cstar = ab / dot(ab, cvec);
  astar = bc / dot(bc, avec);
  bstar = ca / dot(ca, bvec);
  crossdist = std::min({0.5 / std::sqrt(sq(astar)), 0.5 / std::sqrt(sq(bstar)), 0.5 / std::sqrt(sq(cstar))});
  say(log, "Shortest cross-cell distance: ", crossdist);
  say(log, "Reciprocal vectors made.");
  say(log, astar);
  say(log, bstar);
  say(log, cstar);
}

void Cell::makegrid(Messages& log)
{
  // NaN counts as below the floor too.
  if (!(gridmin >= 3.0)) gridmin = 3.0;
  nx = boxcount((1.0 / std::sqrt(sq(astar))) / gridmin);
  ny = boxcount((1.0 / std::sqrt(sq(bstar))) / gridmin);
  nz = boxcount((1.0 / std::sqrt(sq(cstar))) / gridmin);
  fitgrid(nx, ny, nz);
  grid.clear();
  grid.resize(static_cast<std::size_t>(nx) * ny * nz);
  say(log, "Coarse gridding: ", nx, ",", ny, ",", nz, " boxes.");
}

Vector Cell::wrapcartpos(const Vector& r) const { return fractocart(wrapfracpos(carttofrac(r))); }

int Cell::fracNx(double u) const { return boxalong(nx, u); }
int Cell::fracNy(double u) const { return boxalong(ny, u); }
int Cell::fracNz(double u) const { return boxalong(nz, u); }

namespace {
bool insidegrid(const Cell& cell, int i, int j, int k)
{
  return i >= 0 && i < cell.nx && j >= 0 && j < cell.ny && k >= 0 && k < cell.nz &&
         static_cast<std::size_t>(cell.Ngrid(i, j, k)) < cell.grid.size();
}
}  // namespace

void Cell::remove(int atom, int i, int j, int k)
{
  if (!insidegrid(*this, i, j, k)) return;
  std::vector<int>& box = grid[static_cast<std::size_t>(Ngrid(i, j, k))];
  for (std::size_t n = box.size(); n-- > 0;) {
    if (box[n] == atom) {
      box.erase(box.begin() + static_cast<std::ptrdiff_t>(n));
      return;
    }
  }
}

void Cell::replace(int atom, int i, int j, int k)
{
  if (!insidegrid(*this, i, j, k)) return;
  grid[static_cast<std::size_t>(Ngrid(i, j, k))].push_back(atom);
}

std::string Cell::printcell() const
{
  std::ostringstream text;
  text << std::fixed << std::showpoint << std::setprecision(4);
  for (double p : params) text << ' ' << std::setw(8) << p;
  return text.str();
}

bool Structure::fillgrid(Messages& log)
{
  const long long boxes = static_cast<long long>(cell.grid.size());
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    Atom& atom = atoms[n];
    const long long i = static_cast<long long>(n) + 1;
    int gx = truncatedbox(cell.nx, atom.frac.x);
    int gy = truncatedbox(cell.ny, atom.frac.y);
    int gz = truncatedbox(cell.nz, atom.frac.z);
    if (gx < 0 || gy < 0 || gz < 0) {
      say(log, "ERROR: Atom ", i, " grid ", gx, " ", gy, " ", gz);
      say(log, "Atom ", i, " is at ", atom.frac.x, ",", atom.frac.y, ",", atom.frac.z);
      return false;
    }
    if (gx >= cell.nx) gx = cell.nx - 1;
    if (gy >= cell.ny) gy = cell.ny - 1;
    if (gz >= cell.nz) gz = cell.nz - 1;
    // In 64 bits: the counts are capped, but a hand-set cell may hold anything.
    const long long box = gz + static_cast<long long>(cell.nz) * (gy + static_cast<long long>(cell.ny) * gx);
    if (box < 0 || box >= boxes) {
      say(log, "ERROR: Atom ", i, " whichgrid ", box);
      say(log, "Atom ", i, " is at ", atom.frac.x, ",", atom.frac.y, ",", atom.frac.z);
      return false;
    }
    cell.grid[static_cast<std::size_t>(box)].push_back(static_cast<int>(n));
    atom.gridx = gx;
    atom.gridy = gy;
    atom.gridz = gz;
  }
  return true;
}

void Structure::gridremove(int atom)
{
  if (atom < 0 || static_cast<std::size_t>(atom) >= atoms.size()) return;
  const Atom& a = atoms[static_cast<std::size_t>(atom)];
  cell.remove(atom, a.gridx, a.gridy, a.gridz);
}

void Structure::gridreplace(int atom)
{
  if (atom < 0 || static_cast<std::size_t>(atom) >= atoms.size()) return;
  const Atom& a = atoms[static_cast<std::size_t>(atom)];
  cell.replace(atom, a.gridx, a.gridy, a.gridz);
}

bool Structure::initialise(Messages& log, double boxsize)
{
  cell.makecell(log);
  cell.makestar(log);
  // The table is held in lower case (the command reader lowers it); one
  // filled by other means is lowered here, where the structure is prepared,
  // so that the lookups only read it.
  for (Element& element : elements) to_lower(element.name);
  for (Atom& atom : atoms) {
    atom.cart = cell.fractocart(atom.frac);
    if (!elecheck(log, *this, atom)) return false;
  }
  say(log, "Scanned ", atoms.size(), " atoms for position and role.");
  cell.gridmin = boxsize;
  cell.makegrid(log);
  fillgrid(log);  // a grid failure is reported by its own messages only
  return true;
}

}  // namespace vornax

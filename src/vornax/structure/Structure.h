// Structure records: element table, atoms, clusters, polyhedra, contacts, the
// unit cell with its coarse grid, RDF tables, and the whole structure with
// what belongs to it alone (cell, grid, neighbour search). All are plain
// values: a copy shares nothing with its source. Indices count from 0 in
// memory and from 1 wherever a user sees them. Operations on structures live
// in the headers of their layer (readcif.h, writers.h, rdf.h; bonding/,
// shapes/, mc/).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../core/Vectors.h"
#include "../core/archive.h"
#include "../core/messages.h"

namespace vornax {

// One entry of the ELEMENT block.
struct Element {
  std::string name;     // lower case
  int role = 0;         // 0 ordinary, 1 reactive, -1 metal
  double radius = 0.1;  // angstrom

  Element() = default;
  Element(std::string namein, int rolein, double radiusin)
      : name(std::move(namein)), role(rolein), radius(radiusin) {}
};

// Rigid marks of atoms: unmarked, marked by a rigid bond (kind 6) of a bond
// file, or marked by the rigid check of every atom (allrigidcheck).
enum : int { rigidunmarked = 0, rigidchecked = 1, rigidfrombond = 3 };

struct Atom {
  std::string name;             // symbol exactly as read from the structure file
  double radius = 0.1;          // angstrom, from the element
  int role = 0;                 // 0 ordinary, 1 reactive, -1 metal, 2 reactive virtual
  Vector cart;                  // cartesian position
  Vector frac;                  // fractional position, wrapped into [0, 1)
  std::vector<int> bondto;      // bonded atoms; order matters for vertex numbering
  std::vector<int> inclusters;  // clusters holding this atom
  std::vector<int> vertexof;    // per inclusters entry: position in that cluster's members
  int elem = 0;                 // element index; -1 when the element check failed
  int gridx = 0, gridy = 0, gridz = 0;  // grid box listing this atom
  int rigid = rigidunmarked;    // see the rigid marks below
};

// A rigid group of atoms; members[0] is the centre atom.
struct Cluster {
  std::vector<int> members;
  Vector centre;               // cartesian
  std::vector<Vector> shape;   // per member: offset from centre
  double size = 0.0;           // largest member distance from centre
  bool oversized = false;      // size > 0.9 * crossdist
};

// Atom roles. Files and messages print the numbers, so the values are fixed.
enum : int { rolemetal = -1, roleordinary = 0, rolereactive = 1, rolereactivevirtual = 2 };

// Shape codes of polyhedra.
enum : int { shapetet = 1, shapeoct = 2, shapetri = 3, shapesqu = 4, shapebar = 5 };

// A recognised coordination polyhedron; members[0] is the centre atom.
struct Poly {
  std::string centrename;
  std::string vertexname;
  int type = 0;              // shape code
  double length = 0.0;       // centre-vertex length; a bar's whole length
  std::vector<int> members;
  Vector centre;
  std::vector<Vector> shape;
};

// A close approach of two atoms that share no cluster.
struct Contact {
  Vector delta;         // cartesian, from atom from to atom to, nearest image
  double sumrad = 0.1;  // sum of the two radii
  int from = 0;
  int to = 0;
};

// Unit cell and coarse grid. b lies along y, c in the y-z plane.
struct Cell {
  std::vector<double> params;  // a, b, c (angstrom), alpha, beta, gamma (degrees)
  Vector avec, bvec, cvec;
  Vector astar, bstar, cstar;  // reciprocal vectors, no factor 2 pi
  double crossdist = 0.0;      // half the smallest perpendicular cell width
  double gridmin = 3.0;        // smallest box edge; never below 3 once a grid is made
  int nx = 1, ny = 1, nz = 1;
  std::vector<std::vector<int>> grid;  // box (i, j, k) is entry k + nz * (j + ny * i)

  void makecell(Messages& log);
  void makestar(Messages& log);
  void makegrid(Messages& log);
  Vector fractocart(const Vector& f) const;
  Vector carttofrac(const Vector& r) const;
  Vector wrapcartpos(const Vector& r) const;
  Vector wrapcartdel(const Vector& d) const;
  int fracNx(double u) const;
  int fracNy(double u) const;
  int fracNz(double u) const;
  int Ngrid(int i, int j, int k) const;
  void remove(int atom, int i, int j, int k);
  void replace(int atom, int i, int j, int k);
  std::string printcell() const;
};

// Inline: every pair of the searches and sums passes through them.
inline Vector Cell::fractocart(const Vector& f) const { return f.x * avec + f.y * bvec + f.z * cvec; }
inline Vector Cell::carttofrac(const Vector& r) const { return {dot(r, astar), dot(r, bstar), dot(r, cstar)}; }
inline Vector Cell::wrapcartdel(const Vector& d) const { return fractocart(wrapfracdel(carttofrac(d))); }
// Every box a walk visits passes through here.
inline int Cell::Ngrid(int i, int j, int k) const { return k + nz * (j + ny * i); }

// Radial distribution tables: plain pair counts per bin.
struct RDF {
  std::vector<double> rvals;                // lower bin edges
  std::vector<int> total;
  std::vector<std::vector<int>> partial;    // per element pair
  std::vector<std::string> tags;            // "a-b"
};

struct Structure {
  Cell cell;
  std::vector<Element> elements;
  std::vector<Atom> atoms;
  std::vector<Poly> polys;
  std::vector<Cluster> clusters;  // entry j stands for polys entry j while j < polys.size()
  std::vector<Cluster> ghosts;    // ideal shape per cluster
  std::vector<int> reactive;      // atoms that had role 1 when last classified
  RDF rdf;

  double maxrad() const;

  // Cell and grid.
  bool initialise(Messages& log, double boxsize);
  bool fillgrid(Messages& log);
  void gridremove(int atom);
  void gridreplace(int atom);

  // Neighbour search through the grid, nearest periodic image.
  std::vector<int> nearlist(int p, double range) const;
  // nearlist into result, walking only the boxes that can hold an atom within
  // range: the same atoms in the same order, given that the grid lists every
  // atom in the box its frac names (fillgrid and gridreplace keep it so).
  void nearlistpruned(int p, double range, std::vector<int>& result) const;
  std::vector<std::vector<int>> fullnearlist(double range) const;
  std::vector<std::vector<Contact>> fullcontact(double range) const;
};

// True when the two atoms share a cluster (not a bond test, despite the name:
// atoms of one rigid cluster are "bonded" in the sense that they never clash).
bool bonded(const Atom& a, const Atom& b);

// True when the six cell parameters give cell vectors of finite length and a
// volume that is not rounding noise.
bool makesacell(const std::vector<double>& params);
// A cell a crystal can have: lengths positive and finite, angles strictly
// between 0 and 180 degrees that form a cell, a finite volume, at least
// 0.5 A between any two faces. Otherwise
// "ERROR: the cell of SOURCE (a b c alpha beta gamma = ...) cannot be used: "
// and the reason, and false.
bool cellusable(Messages& log, const std::vector<double>& params, const std::string& source);

// Pairs of atoms (indices, lower first) of one element standing within the
// distance of each other: an atom listed twice. Needs the grid (initialise).
std::vector<std::pair<int, int>> duplicatedatoms(const Structure& s, double within);

// ---------------------------------------------------------------- field lists
// Each record's fields in the order of a checkpoint, for WordWriter,
// WordReader and WordChecker (core/archive.h). Indices are checked against the counts read
// before them; those that name later lists (grid entries, an atom's
// clusters) are checked in the structure's list once those are read.

template <class Ar, class R, recordof<R, Element> = 0>
bool fields(Ar& ar, R& e)
{
  return ar.text(e.name) && ar.integer(e.role, -1, 1) && ar.real(e.radius) && ar.endline();
}

template <class Ar, class R, recordof<R, Atom> = 0>
bool fields(Ar& ar, R& a, std::int64_t natoms, std::int64_t nelements, const Cell& cell)
{
  return ar.text(a.name) && ar.real(a.radius) && ar.integer(a.role, -1, 2) && ar.vec(a.cart) && ar.vec(a.frac) &&
         ar.ints(a.bondto, 0, natoms - 1) && ar.ints(a.inclusters, 0, INT32_MAX) &&
         ar.ints(a.vertexof, 0, INT32_MAX) && ar.integer(a.elem, -1, nelements - 1) &&
         ar.integer(a.gridx, 0, cell.nx - 1) && ar.integer(a.gridy, 0, cell.ny - 1) &&
         ar.integer(a.gridz, 0, cell.nz - 1) && ar.integer(a.rigid, 0, 3) && ar.endline() &&
         ar.check([&] { return a.vertexof.size() == a.inclusters.size(); }, "vertexof");
}

template <class Ar, class R, recordof<R, Cluster> = 0>
bool fields(Ar& ar, R& c, std::int64_t natoms)
{
  return ar.ints(c.members, 0, natoms - 1) && ar.vec(c.centre) && ar.vecs(c.shape) && ar.real(c.size, nonnegative) &&
         ar.flag(c.oversized) && ar.endline() &&
         ar.check([&] { return c.shape.size() == c.members.size(); }, "shape");
}

template <class Ar, class R, recordof<R, Poly> = 0>
bool fields(Ar& ar, R& p, std::int64_t natoms)
{
  return ar.text(p.centrename) && ar.text(p.vertexname) && ar.integer(p.type, 0, 5) && ar.real(p.length) &&
         ar.ints(p.members, 0, natoms - 1) && ar.vec(p.centre) && ar.vecs(p.shape) && ar.endline();
}

// The grid's boxes are nx * ny * nz lists, in box order, the order within
// each box kept (it decides the order of the energy sums); the atom numbers
// in them are checked once the atom count is known.
template <class Ar, class R, recordof<R, Cell> = 0>
bool fields(Ar& ar, R& c)
{
  // makegrid never leaves a box edge below 3 A.
  constexpr Span gridspan{3.0, std::numeric_limits<double>::max(), false};
  const auto boxes = [&] { return static_cast<std::int64_t>(c.nx) * c.ny * c.nz; };
  return ar.label("cell") && ar.reals(c.params) && ar.vec(c.avec) && ar.vec(c.bvec) && ar.vec(c.cvec) &&
         ar.vec(c.astar) && ar.vec(c.bstar) && ar.vec(c.cstar) && ar.real(c.crossdist, positive) &&
         ar.real(c.gridmin, gridspan) &&
         ar.integer(c.nx, 1, 1 << 20) && ar.integer(c.ny, 1, 1 << 20) && ar.integer(c.nz, 1, 1 << 20) &&
         ar.endline() && ar.room(boxes(), "grid") && ar.label("grid") && ar.endline() &&
         ar.fixedrows(c.grid, boxes(), [&](auto& box) { return ar.ints(box, 0, INT32_MAX) && ar.endline(); });
}

template <class Ar, class R, recordof<R, RDF> = 0>
bool fields(Ar& ar, R& r)
{
  return ar.label("rdf") && ar.reals(r.rvals) && ar.endline() && ar.ints(r.total, 0, INT32_MAX) && ar.endline() &&
         ar.rows(r.partial, [&](auto& p) { return ar.ints(p, 0, INT32_MAX) && ar.endline(); }) &&
         ar.texts(r.tags) && ar.endline();
}

template <class Ar, class R, recordof<R, Structure> = 0>
bool fields(Ar& ar, R& s)
{
  ar.clear(s);
  const auto natoms = [&] { return static_cast<std::int64_t>(s.atoms.size()); };
  const auto clusters = [&](const char* label, auto& list) {
    return ar.label(label) && ar.rows(list, [&](auto& c) { return fields(ar, c, natoms()); });
  };
  const auto gridfits = [&] {
    for (const std::vector<int>& box : s.cell.grid)
      for (int i : box)
        if (i >= natoms()) return false;
    return true;
  };
  const auto clustersfit = [&] {
    for (const Atom& a : s.atoms)
      for (int k : a.inclusters)
        if (k >= static_cast<std::int64_t>(s.clusters.size())) return false;
    return true;
  };
  const auto atom = [&](auto& a) {
    return fields(ar, a, natoms(), static_cast<std::int64_t>(s.elements.size()), s.cell);
  };
  return fields(ar, s.cell) &&
         ar.label("elements") && ar.rows(s.elements, [&](auto& e) { return fields(ar, e); }) &&
         ar.label("atoms") && ar.rows(s.atoms, atom) && ar.check(gridfits, "grid") &&
         ar.label("polys") && ar.rows(s.polys, [&](auto& p) { return fields(ar, p, natoms()); }) &&
         clusters("clusters", s.clusters) && clusters("ghosts", s.ghosts) && ar.check(clustersfit, "inclusters") &&
         ar.label("reactive") && ar.ints(s.reactive, 0, natoms() - 1) && ar.endline() &&
         fields(ar, s.rdf);
}

inline const Vector nullvec{0.0, 0.0, 0.0};
inline const Atom nullatom{};
inline const Cluster nullcluster{};

}  // namespace vornax

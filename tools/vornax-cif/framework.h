// What import learns about a framework from its atoms alone: the bonds, the
// coordination shell of every metal, which polyhedra and clusters vornax will
// make from the suggested lines, and the contact radii that keep the clusters
// apart without making bonded neighbours clash.
#pragma once

#include <array>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <gemmi/unitcell.hpp>

#include <vornax/core/messages.h>

#include "vornaxcif.h"

// A neighbour of an atom within the report's reach: its index and the
// cartesian offset to the image met.
struct Neighbour {
  int atom;
  gemmi::Position r;
};

// Pairs within this reach are looked at (angstrom): past every first shell of
// a framework and its nearest non-bonded neighbours.
constexpr double reportreach = 4.0;
// A pair closer than this factor times the sum of covalent radii counts as
// bonded. Two metals are never bonded: their contacts (Cu-Cu 2.63 in a
// paddlewheel, V...V 3.42 along a chain) are not what a cluster is built on.
constexpr double bondfactor = 1.25;
// Room left between the contact radii and the shortest distance they guard
// (angstrom): a small move of 0.1 A shifts an atom by at most about 0.2 A
// (translation plus turn), so a pair at its shortest distance still does not
// clash after one.
constexpr double contactmargin = 0.3;
// Contact radii are capped here (angstrom) when an element has no atom of
// another cluster within reach.
constexpr double largestcontactradius = 1.5;

// How the suggested lines treat the metal atoms of one element.
struct MetalShell {
  std::string metal;
  std::string kind;                  // "tet", "squ", "oct", "tri"; "" when no shape fits
  std::vector<std::string> ligands;  // elements of the first shell
  std::map<std::string, int> shells; // "4 n" -> how many centres have it
  double mean = 0, lo = 1e9, hi = 0;  // first-shell distances
  double next = 1e9;                 // shortest metal-ligand distance beyond the shell
  double within = 0;                 // for a BOND line when no shape fits
  bool usable = false;               // a POLY or a BOND line separates the shell
};

// Distances of one element pair.
struct PairStats {
  double bondmin = 1e9, bondmax = 0, next = 1e9, shortest = 1e9;
  long long bonded = 0;  // ordered pairs: each bond counted from both ends
};

// One cluster vornax will make from the suggested lines: a metal with its
// first shell, or a linker (a connected set of bonded non-metal atoms).
struct ExpectedCluster {
  std::vector<int> members;  // atom indices, metal first for a metal cluster
  bool metal = false;
  bool polyhedron = false;
  double size = 0;                   // largest member distance from the centroid
  std::array<double, 3> span{};      // extent of the members in fractions of a, b, c
  std::vector<gemmi::Position> at;   // member positions, placed along the bonds from the first
};

struct Framework {
  gemmi::UnitCell cell;
  std::vector<CifAtom> atoms;
  std::vector<std::string> elements;  // in order of first appearance
  std::map<std::string, int> count;
  std::vector<std::vector<Neighbour>> near;
  std::vector<std::vector<int>> bonds;  // the suggested bonds, both ends
  std::map<std::pair<std::string, std::string>, PairStats> pairs;
  std::vector<MetalShell> metals;
  std::map<std::string, bool> reactive;
  std::map<std::string, std::vector<std::string>> partners;  // non-metal bond partners per element
  double bondwithin = 0;          // for the non-metal BOND block; 0 when none separates
  double longestbond = 0, nearestnonbond = 1e9;
  std::vector<ExpectedCluster> clusters;
  std::map<std::string, double> radius;  // contact radius per element
  std::map<std::string, double> radiusfrom;  // the shortest cross-cluster distance it was taken from
  double crossdist = 0;  // half the smallest perpendicular width of the cell
};

bool ismetal(const std::string& element);
double covalentradius(const std::string& element);
// The pair key in the order of first appearance.
std::pair<std::string, std::string> pairkey(const Framework& f, const std::string& a, const std::string& b);

// Fills every field from the cell and the atoms.
void analyseframework(const gemmi::UnitCell& cell, const std::vector<CifAtom>& atoms, Framework& f);

// Half the smallest perpendicular width of a cell repeated na, nb, nc times.
double crossdistance(const gemmi::UnitCell& cell, int na, int nb, int nc);
// True when a cluster would be refused or folded in a cell of na x nb x nc
// copies: larger than 0.9 of the cross-cell distance, or spanning half the
// cell along an axis (vornax places members by their nearest image to the
// first member).
bool toolarge(const ExpectedCluster& c, const gemmi::UnitCell& cell, int na, int nb, int nc);
// The smallest supercell (fewest copies, then the most even) in which no
// cluster is too large; {1, 1, 1} when the cell already does. Searched up to
// 4 copies per axis; {0, 0, 0} when none of those is enough.
std::array<int, 3> freeingsupercell(const Framework& f);

// import's work: the crystal of in expanded, merged and written to out, its
// report and suggested lines written to o, and its framework in f.
bool importcrystal(vornax::Messages& log, const std::string& in, const std::string& out, double tolerance,
                   std::ostream& o, Framework& f);

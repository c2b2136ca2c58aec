// Bond records and bond files, and the specification records of the command
// file's BOND, POLY and LIGAND blocks.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <vornax/structure/Structure.h>

namespace vornax {

// Bond kinds. Bond files print the numbers, so the values are fixed.
enum : int { bondordinary = 5, bondrigid = 6 };

// One bond in bond-file form.
struct Bondline {
  int a = 0;          // first atom, from 0
  int b = 0;          // second atom, from 0
  int kind = bondordinary;  // bondrigid between two atoms both marked rigid
  std::string aname;
  std::string bname;

  Bondline() = default;
  Bondline(int ain, int bin, int kindin, std::string anamein, std::string bnamein)
      : a(ain), b(bin), kind(kindin), aname(std::move(anamein)), bname(std::move(bnamein)) {}

  // "a+1 b+1   kind  aname bname", no line end.
  std::string printbond() const;
};

// One line of a BOND block.
struct Bondspec {
  std::string name;                   // atoms around which bonds are sought
  std::vector<std::string> partners;  // names they may bond to
  double within = 0.0;                // bonding distance, angstrom
};

// One line of a POLY block.
struct Polyspec {
  std::string centrename;
  std::string vertexname;
  int type = 0;          // shape code
  double length = 0.1;   // centre-vertex distance; a bar's whole length
};

// One LIGAND block: a rigid molecule template.
struct Ligand {
  std::vector<std::string> names;  // lower case, file order
  std::vector<Vector> positions;   // in the block's own frame
  std::vector<Element> elements;   // copy of the element table
  std::vector<Atom> atoms;
  Cluster cluster;

  // Atoms and the one cluster about the centroid from names, positions and
  // elements, with their progress lines; false (after "Unrecognised element: ")
  // when a name is not in elements.
  bool ligandcluster();
  // Bonds between template atoms from the BOND specifications: only pairs
  // whose atom named by the specification comes first, closer than within
  // (strictly); then a warning per unbonded atom.
  void ligbondfind(std::vector<Bondspec> specs);
};

// The template's listing: per atom its name, a blank and its position in the
// vector text form, each on a line of its own (nothing for an empty template).
// Like every vector written, it leaves out in fixed 8-decimal form.
std::ostream& operator<<(std::ostream& out, const Ligand& ligand);

bool readbonds(const std::string& filename, std::vector<Bondline>& bonds);
// False (after "ERROR: cannot write file ...") when the file cannot be written.
bool writebonding(const std::string& filename, const std::vector<Bondline>& bonds);

// Copies of members, centre and shape between polyhedra and clusters.
Cluster clusterfrompoly(const Poly& poly);
void putclusterinpoly(const Cluster& cluster, Poly& poly);
// A copy of first with the members of second that it lacks appended, with their shape entries.
Cluster uniclust(const Cluster& first, const Cluster& second);

}  // namespace vornax

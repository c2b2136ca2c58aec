// Bond records (one bond in bond-file form) and the specification records of
// the command file's BOND, POLY and LIGAND blocks.
#pragma once

#include <string>
#include <vector>

#include "../structure/Structure.h"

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
};


}  // namespace vornax

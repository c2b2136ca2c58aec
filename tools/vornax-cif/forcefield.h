// The force-field file of the bonded model (OPTION forcefield in vornax):
// the scale of third neighbours' pair terms and, per element of a
// structure, the UFF bond data vornax makes its stretches and bends from.
#pragma once

#include <string>
#include <vector>

#include <vornax/core/messages.h>

// UFF bond data of one element: the type it stands for, the bond radius r1
// (angstrom), the effective charge Z1 and the GMP electronegativity Xi.
struct UffBondElement {
  std::string symbol;  // "Zn"
  std::string type;    // "Zn3+2"
  double radius = 0, zeff = 0, chi = 0;
};

// The table compiled in from data/uff-bonded.txt (comment lines skipped).
const std::vector<UffBondElement>& uffbondtable();
// The entry of an element symbol in any case; null when none.
const UffBondElement* uffbondelement(const std::string& symbol);

// Writes the force-field file for the elements (lower case) of structure,
// with the "balance" line unless balance is false ("balance relaxed" when
// relaxed); false after an ERROR naming an element without bond data, or
// when the file cannot be written.
bool writeforcefield(vornax::Messages& log, const std::string& structure, const std::vector<std::string>& elements,
                     double scale14, bool balance, bool relaxed, const std::string& output);

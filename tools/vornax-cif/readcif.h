// Reading a CIF with gemmi: the pieces import and export share.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gemmi/cifdoc.hpp>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

#include "vornaxcif.h"

#include <vornax/core/messages.h>

// One site of the file's atom loop.
struct CifSite {
  std::string label;
  std::string symbol;   // type symbol as written (the label when there is none)
  std::string element;  // lower-case symbol of the element it names
  gemmi::Fractional frac;
  double occupancy = 1.0;
  std::string disorder;  // "group 1", "assembly A" or both; empty when none
};

// Reads a whole CIF document with gemmi; false (after a message naming the
// file and gemmi's complaint) when the file is missing or is not CIF.
bool readdocument(vornax::Messages& log, const std::string& filename, gemmi::cif::Document& doc);
// The first data block that has atom sites, or null after a message.
gemmi::cif::Block* siteblock(vornax::Messages& log, gemmi::cif::Document& doc, const std::string& filename);
bool readcell(vornax::Messages& log, gemmi::cif::Block& block, const std::string& filename,
              std::array<double, 6>& params);
// Symmetry operations, in order of preference: an explicit operation list, a
// Hall symbol, a Hermann-Mauguin name, a space group number; none means P 1.
// source says which was used.
bool readsymmetry(vornax::Messages& log, gemmi::cif::Block& block, const std::string& filename,
                  std::vector<gemmi::Op>& ops, std::string& source);
bool readsites(vornax::Messages& log, gemmi::cif::Block& block, const std::string& filename,
               std::vector<CifSite>& sites);

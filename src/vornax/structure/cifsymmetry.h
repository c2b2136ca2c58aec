// What a CIF says about its symmetry, gathered line by line while it is read.
// The reader takes every atom as listed and applies no symmetry, so a file
// that gives only an asymmetric unit would become a crystal of a few atoms;
// these pieces let it refuse such a file.
#pragma once

#include <string>
#include <vector>

#include "../core/messages.h"

namespace vornax {

struct Symmetry {
  std::string hm, hall;       // space-group names as written, "" when absent
  long long number = 0;       // International Tables number, 0 when absent
  long long operations = 0;   // rows of a symmetry-operation loop
  bool inoperationloop = false;
};

// Notes a space-group tag line (lw its lowered first word) with its value;
// true when the line is one.
bool spacegrouptag(const std::string& lw, const std::vector<std::string>& words, Symmetry& sym);
// True for a tag whose loop lists symmetry operations.
bool operationtag(const std::string& lw);
// True when the file gives anything but P 1.
bool notp1(const Symmetry& sym);
// The refusal line, naming the file and what it gives.
void refusesymmetry(Messages& log, const Symmetry& sym, const std::string& filename);

}  // namespace vornax

// Small hand-made structures for the bonding tests, and the shared message
// capture under the name these tests use.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/structure/Structure.h>
#include "support/capture.h"

using namespace vornax;

using StderrCapture = CaptureErr;

// Atoms with the given names and roles and no positions or bonds.
inline Structure namedatoms(const std::vector<std::string>& names, const std::vector<int>& roles = {})
{
  Structure s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Atom atom;
    atom.name = names[i];
    atom.role = i < roles.size() ? roles[i] : 0;
    s.atoms.push_back(atom);
  }
  return s;
}

// Symmetric bond between atoms a and b, appended at the end of both lists.
inline void bond(Structure& s, int a, int b)
{
  s.atoms[static_cast<std::size_t>(a)].bondto.push_back(b);
  s.atoms[static_cast<std::size_t>(b)].bondto.push_back(a);
}

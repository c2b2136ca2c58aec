// In-process capture of the error stream, its format restored afterwards,
// and small hand-made structures for the bonding tests.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "structure/Structure.h"

// Swaps std::cerr onto a string buffer for its lifetime.
class StderrCapture {
 public:
  StderrCapture() : saved_(nullptr)
  {
    saved_.copyfmt(std::cerr);
    old_ = std::cerr.rdbuf(buffer_.rdbuf());
  }
  ~StderrCapture()
  {
    std::cerr.rdbuf(old_);
    std::cerr.copyfmt(saved_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() const { return buffer_.str(); }
  std::vector<std::string> lines() const
  {
    std::vector<std::string> out;
    std::istringstream in(buffer_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream buffer_;
  std::ios saved_;
  std::streambuf* old_ = nullptr;
};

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

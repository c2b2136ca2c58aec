// Benchmark helpers: real frameworks from the data folder, n x n x n
// supercells of them, a quiet error stream and a timer.
#pragma once

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/structure/Structure.h>
#include <vornax/structure/readcif.h>

using namespace vornax;

// A message sink writing to a string (the reader echoes whole files).
class QuietErr {
 public:
  QuietErr() : log(sink) {}
  QuietErr(const QuietErr&) = delete;
  QuietErr& operator=(const QuietErr&) = delete;
  // Drops what has been written so far, so that long loops do not pile it up.
  void clear() { sink.str(""); }
  // What has been written since the last clear.
  std::string text() const { return sink.str(); }

 private:
  std::ostringstream sink;

 public:
  Messages log;
};

// Path of a file under the data folder, e.g. "p1/IRMOF-1.cif".
inline std::string benchdata(const std::string& relative) { return std::string(VORNAX_DATA_DIR) + "/" + relative; }

// Reads a framework (cell and atoms only). With an empty element table, one
// ordinary element of radius 1 is added per symbol found, so that the
// structure passes the element check; give a table for roles and radii.
inline bool readframework(const std::string& relative, Structure& s, const std::vector<Element>& elements = {})
{
  QuietErr quiet;
  s = Structure();
  s.elements = elements;
  if (!readcif(quiet.log, s, benchdata(relative))) return false;
  if (s.elements.empty())
    for (const Atom& a : s.atoms)
      if (eletype(s, a.name) < 0) s.elements.emplace_back(a.name, 0, 1.0);
  return true;
}

// n x n x n copies of the cell, not yet initialised: cell lengths times n,
// atoms copy by copy in the order (i, j, k) with k fastest, each copy keeping
// the atom order of the base. Only names and fractional positions are copied.
inline Structure supercell(const Structure& base, int n)
{
  Structure s;
  s.elements = base.elements;
  s.cell.params = base.cell.params;
  for (std::size_t i = 0; i < 3 && i < s.cell.params.size(); ++i) s.cell.params[i] *= n;
  s.atoms.reserve(base.atoms.size() * static_cast<std::size_t>(n * n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const Atom& a : base.atoms) {
          Atom copy;
          copy.name = a.name;
          copy.frac = Vector((a.frac.x + i) / n, (a.frac.y + j) / n, (a.frac.z + k) / n);
          s.atoms.push_back(copy);
        }
  return s;
}

// A supercell made and initialised (cell, element check, grid) quietly.
inline bool initialisedsupercell(const Structure& base, int n, double gridmin, Structure& s)
{
  s = supercell(base, n);
  QuietErr quiet;
  return s.initialise(quiet.log, gridmin);
}

using BenchClock = std::chrono::steady_clock;
inline double benchseconds(BenchClock::time_point a, BenchClock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

// Time per atom at each size and its ratio to the first size.
struct ScalingRow {
  std::string phase;
  std::vector<double> peratom;  // seconds per atom, one entry per size
  double worstratio() const
  {
    double worst = 0.0;
    for (double t : peratom) worst = std::max(worst, t / peratom.front());
    return worst;
  }
};

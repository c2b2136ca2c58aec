// Shared helpers for the structure tests: capturing the error stream, and
// small or random structures made in-process.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/structure/Structure.h>
#include "support/capture.h"

using namespace vornax;


inline Atom makeatom(const std::string& name, double fx, double fy, double fz)
{
  Atom a;
  a.name = name;
  a.frac = Vector(fx, fy, fz);
  return a;
}

// A structure with the given cell and atoms, initialised quietly with the
// element table {c, o, zn} (radii 0.7, 0.6, 1.2).
inline Structure smallstructure(const std::vector<double>& params, const std::vector<Atom>& atoms,
                                double gridmin = 3.0)
{
  Structure s;
  s.elements = {Element("c", 0, 0.7), Element("o", 1, 0.6), Element("zn", -1, 1.2)};
  s.cell.params = params;
  s.atoms = atoms;
  CaptureErr quiet;
  // A fixture that failed to set up would make every check on it meaningless.
  EXPECT_TRUE(s.initialise(quiet.log, gridmin)) << quiet.str();
  return s;
}

// n atoms at random fractional positions, names drawn from c, o, zn.
inline Structure randomstructure(const std::vector<double>& params, int n, unsigned seed, double gridmin = 3.0)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* names[] = {"c", "o", "zn"};
  std::vector<Atom> atoms;
  for (int i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng), z = u(rng);
    atoms.push_back(makeatom(names[rng() % 3], x, y, z));
  }
  return smallstructure(params, atoms, gridmin);
}

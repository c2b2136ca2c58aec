// Guest fixtures of the tests: Lennard-Jones tables in the potential file's
// form, shifted to 0 at their cut-off, and the component files of a
// one-site methane and a two-site nitrogen.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

// "pot a b", keypoints every 0.1 A from 0.85 sigma to cut of
// 4 eps ((s/r)^12 - (s/r)^6) - the same at cut (kJ/mol), "end".
inline std::string ljtable(const std::string& a, const std::string& b, double eps, double sigma, double cut)
{
  const auto lj = [&](double r) {
    const double s6 = std::pow(sigma / r, 6.0);
    return 4.0 * eps * (s6 * s6 - s6);
  };
  std::ostringstream out;
  out.precision(10);
  out << "pot " << a << ' ' << b << '\n';
  const int first = static_cast<int>(std::ceil(8.5 * sigma));
  const int last = static_cast<int>(std::lround(cut * 10.0));
  for (int k = first; k <= last; ++k) out << k / 10.0 << ' ' << (k == last ? 0.0 : lj(k / 10.0) - lj(cut)) << '\n';
  out << "end\n";
  return out.str();
}

inline const char* const methaneguest = "# TraPPE united-atom methane\nname methane\nsite ch4 C 16.043 0 0 0\n";
inline const char* const nitrogenguest =
    "# two-site nitrogen, bond 1.10 A\nname nitrogen\nsite n2 N 14.007 0 0 0.55\nsite n2 N 14.007 0 0 -0.55\n";

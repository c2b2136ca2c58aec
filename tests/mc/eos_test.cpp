// The Peng-Robinson fugacity coefficient against its definition,
// ln phi = integral from 0 to P of (Z - 1) / P' dP', with Z found here by
// bisection on the same cubic; its low-pressure limit, the second virial
// coefficient b - a / (R T); and the compiled tables line for line against
// their data files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <vornax/mc/eos.h>
#include "support/e2e.h"

using namespace vornax;

namespace {

// The largest root of the Peng-Robinson cubic in Z, by bisection.
double largestZ(double T, double P, double Tc, double Pc, double omega)
{
  const double kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
  const double alpha = std::pow(1.0 + kappa * (1.0 - std::sqrt(T / Tc)), 2.0);
  // Only the ratios P / Pc and T / Tc enter, so any unit will do as long as each pair shares it.
  const double A = 0.45724 * alpha * (P / Pc) / ((T / Tc) * (T / Tc)), B = 0.07780 * (P / Pc) / (T / Tc);
  const auto f = [&](double Z) {
    return Z * Z * Z - (1.0 - B) * Z * Z + (A - 3.0 * B * B - 2.0 * B) * Z - (A * B - B * B - B * B * B);
  };
  // At Z = B the cubic equals -2 B * B, below zero for any positive pressure, so the bracket
  // starts under a root. The root found is surely the largest only when a single one lies above B,
  // as it does above the critical temperature; keep new cases there.
  double lo = B, hi = 5.0;
  // 200 halvings shrink the bracket of at most 5 to the spacing of doubles, so no tolerance is
  // needed.
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// Drops empty lines and # lines and ends each kept line with a newline; a file that cannot be
// opened gives an empty string.
std::string datafile(const std::string& name)
{
  std::ifstream in(datapath(name));
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out << line << '\n';
  return out.str();
}

}  // namespace

TEST(PengRobinson, CoefficientIsTheIntegralOfZMinusOne)
{
  struct Case {
    const char* name;
    double T, P;
  };
  for (const Case& c : {Case{"methane", 298.0, 0.1}, Case{"methane", 298.0, 6.5}, Case{"nitrogen", 77.0 * 3.0, 10.0},
                        Case{"xenon", 298.0, 3.0}, Case{"argon", 200.0, 20.0}}) {
    const CriticalConstants* k = findcritical(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    const int steps = 20000;
    double lnphi = 0.0;
    for (int s = 0; s < steps; ++s) {
      // Midpoints keep p above 0, where (Z - 1) / p would be 0 / 0: at 6.5 MPa the first is
      // 0.0001625.
      const double p = c.P * (s + 0.5) / steps;
      lnphi += (largestZ(c.T, p, k->Tc, k->Pc, k->omega) - 1.0) / p * (c.P / steps);
    }
    EXPECT_NEAR(std::log(pengrobinsonphi(c.T, c.P, k->Tc, k->Pc, k->omega)), lnphi, 1e-6) << c.name << ' ' << c.P;
  }
}

TEST(PengRobinson, LowPressureIsTheSecondVirialCoefficient)
{
  // The capital M here and the small m in the other tests must both find the entry, so the lookup
  // has to ignore case.
  const CriticalConstants* k = findcritical("Methane");
  ASSERT_NE(k, nullptr);
  const double T = 298.0, P = 1e-4, R = 8.314462618;  // MPa; J/(mol K)
  const double kappa = 0.37464 + 1.54226 * k->omega - 0.26992 * k->omega * k->omega;
  const double alpha = std::pow(1.0 + kappa * (1.0 - std::sqrt(T / k->Tc)), 2.0);
  const double a = 0.45724 * R * R * k->Tc * k->Tc / (k->Pc * 1e6) * alpha, b = 0.07780 * R * k->Tc / (k->Pc * 1e6);
  const double B2 = b - a / (R * T);  // m^3/mol
  // The expected value is about -2e-6, and the neglected terms are of the order of its square,
  // some 1e-12, far inside the tolerance.
  EXPECT_NEAR(std::log(pengrobinsonphi(T, P, k->Tc, k->Pc, k->omega)), B2 * P * 1e6 / (R * T), 1e-9);
  // A and B both vanish with P, so a formula holding A / B needs this limit handled apart.
  EXPECT_EQ(pengrobinsonphi(T, 0.0, k->Tc, k->Pc, k->omega), 1.0);
  EXPECT_LT(pengrobinsonphi(T, 6.5, k->Tc, k->Pc, k->omega), 1.0);
}

TEST(PengRobinson, TablesAreTheirDataFiles)
{
  std::ostringstream critical, weights;
  for (const CriticalConstants& c : criticaltable()) critical << c.name << ' ' << c.Tc << ' ' << c.Pc << ' ' << c.omega << '\n';
  for (const AtomicWeight& w : atomicweights()) weights << w.symbol << ' ' << w.weight << '\n';
  std::string expected = datafile("guest-critical.txt");
  // Numbers as the stream writes them: 126.20 reads back as 126.2.
  std::istringstream in(expected);
  std::ostringstream normal;
  std::string name;
  double a, b, c;
  while (in >> name >> a >> b >> c) normal << name << ' ' << a << ' ' << b << ' ' << c << '\n';
  // Comparing whole texts also catches a missing, extra or reordered row.
  EXPECT_EQ(critical.str(), normal.str());
  std::istringstream win(datafile("atomic-weights.txt"));
  std::ostringstream wnormal;
  while (win >> name >> a) wnormal << name << ' ' << a << '\n';
  EXPECT_EQ(weights.str(), wnormal.str());
  EXPECT_EQ(atomicweight("zn"), 65.38);
  EXPECT_EQ(atomicweight("Qq"), 0.0);
}

TEST(PengRobinson, CompressibilityIsTheRootOfTheCoefficient)
{
  struct Case {
    const char* name;
    double T, P;
  };
  for (const Case& c : {Case{"methane", 298.0, 6.5}, Case{"nitrogen", 231.0, 10.0}, Case{"xenon", 298.0, 3.0}}) {
    const CriticalConstants* k = findcritical(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_NEAR(pengrobinsonz(c.T, c.P, k->Tc, k->Pc, k->omega), largestZ(c.T, c.P, k->Tc, k->Pc, k->omega), 1e-9)
        << c.name;
  }
  // No null check is needed: the loop's first case has already asserted that methane is found.
  const CriticalConstants* m = findcritical("methane");
  // With A = B = 0 the cubic is Z * Z * (Z - 1), whose largest root is 1, the ideal gas.
  EXPECT_EQ(pengrobinsonz(298.0, 0.0, m->Tc, m->Pc, m->omega), 1.0);
  EXPECT_LT(pengrobinsonz(298.0, 6.5, m->Tc, m->Pc, m->omega), 0.9);
}

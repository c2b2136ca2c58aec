// Peng-Robinson fugacity and the shipped tables.
//
// With A = a alpha P / (R T)^2 and B = b P / (R T), a = 0.45724 (R Tc)^2 / Pc,
// b = 0.07780 R Tc / Pc, alpha = (1 + kappa (1 - sqrt(T / Tc)))^2 and
// kappa = 0.37464 + 1.54226 omega - 0.26992 omega^2 (Peng and Robinson,
// Ind. Eng. Chem. Fundam. 15, 59 (1976)), Z solves
//   Z^3 - (1 - B) Z^2 + (A - 3 B^2 - 2 B) Z - (A B - B^2 - B^3) = 0
// and ln phi = Z - 1 - ln(Z - B)
//              - A / (2 sqrt 2 B) ln((Z + (1 + sqrt 2) B) / (Z + (1 - sqrt 2) B)).
// R cancels from A and B, so no gas constant enters.
#include "eos.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace vornax {

namespace {

// data/guest-critical.txt
const CriticalConstants critical[] = {
    {"methane", 190.56, 4.599, 0.011},  {"nitrogen", 126.20, 3.398, 0.037}, {"argon", 150.86, 4.898, -0.002},
    {"krypton", 209.35, 5.502, -0.002}, {"xenon", 289.74, 5.840, 0.008},    {"helium", 5.19, 0.227, -0.390},
    {"carbondioxide", 304.12, 7.374, 0.225},
};

// data/atomic-weights.txt
const AtomicWeight weights[] = {
    {"H", 1.008},    {"He", 4.0026},  {"Li", 6.94},    {"B", 10.81},    {"C", 12.011},   {"N", 14.007},
    {"O", 15.999},   {"F", 18.998},   {"Na", 22.990},  {"Mg", 24.305},  {"Al", 26.982},  {"Si", 28.085},
    {"P", 30.974},   {"S", 32.06},    {"Cl", 35.45},   {"Ar", 39.95},   {"K", 39.098},   {"Ca", 40.078},
    {"Sc", 44.956},  {"Ti", 47.867},  {"V", 50.942},   {"Cr", 51.996},  {"Mn", 54.938},  {"Fe", 55.845},
    {"Co", 58.933},  {"Ni", 58.693},  {"Cu", 63.546},  {"Zn", 65.38},   {"Ga", 69.723},  {"Ge", 72.630},
    {"Br", 79.904},  {"Kr", 83.798},  {"Sr", 87.62},   {"Y", 88.906},   {"Zr", 91.224},  {"Mo", 95.95},
    {"Ag", 107.87},  {"Cd", 112.41},  {"In", 114.82},  {"Sn", 118.71},  {"I", 126.90},   {"Xe", 131.29},
    {"Ba", 137.33},  {"La", 138.91},  {"Ce", 140.12},  {"Hf", 178.49},  {"W", 183.84},   {"Pt", 195.08},
    {"Au", 196.97},  {"Pb", 207.2},
};

std::string lowered(std::string s)
{
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The real roots of z^3 + p2 z^2 + p1 z + p0 (one or three).
std::vector<double> cubicroots(double p2, double p1, double p0)
{
  const double q = (3.0 * p1 - p2 * p2) / 9.0;
  const double r = (9.0 * p2 * p1 - 27.0 * p0 - 2.0 * p2 * p2 * p2) / 54.0;
  const double d = q * q * q + r * r;
  const double shift = p2 / 3.0;
  if (d > 0.0) {
    const double s = std::cbrt(r + std::sqrt(d)), t = std::cbrt(r - std::sqrt(d));
    return {s + t - shift};
  }
  const double theta = std::acos(std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0));
  const double m = 2.0 * std::sqrt(-q);
  return {m * std::cos(theta / 3.0) - shift, m * std::cos((theta + 2.0 * M_PI) / 3.0) - shift,
          m * std::cos((theta + 4.0 * M_PI) / 3.0) - shift};
}

double lnphi(double Z, double A, double B)
{
  const double s2 = std::sqrt(2.0);
  return Z - 1.0 - std::log(Z - B) - A / (2.0 * s2 * B) * std::log((Z + (1.0 + s2) * B) / (Z + (1.0 - s2) * B));
}

}  // namespace

std::span<const CriticalConstants> criticaltable() { return critical; }
std::span<const AtomicWeight> atomicweights() { return weights; }

const CriticalConstants* findcritical(const std::string& name)
{
  const std::string low = lowered(name);
  for (const CriticalConstants& c : critical)
    if (low == c.name) return &c;
  return nullptr;
}

double atomicweight(const std::string& symbol)
{
  const std::string low = lowered(symbol);
  for (const AtomicWeight& w : weights)
    if (low == lowered(w.symbol)) return w.weight;
  return 0.0;
}

namespace {

// The Peng-Robinson compressibility Z and ln phi of a pure gas: of the real
// roots above B the one of least Gibbs energy (least ln phi); false with
// none.
bool pengrobinson(double T, double P, double Tc, double Pc, double omega, double& Zbest, double& best)
{
  const double kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
  const double alpha = std::pow(1.0 + kappa * (1.0 - std::sqrt(T / Tc)), 2.0);
  const double Tr = T / Tc, Pr = P / Pc;
  const double A = 0.45724 * alpha * Pr / (Tr * Tr);
  const double B = 0.07780 * Pr / Tr;
  bool found = false;
  for (double Z : cubicroots(-(1.0 - B), A - 3.0 * B * B - 2.0 * B, -(A * B - B * B - B * B * B))) {
    if (!(Z > B)) continue;
    const double l = lnphi(Z, A, B);
    if (!found || l < best) {
      best = l;
      Zbest = Z;
    }
    found = true;
  }
  return found;
}

}  // namespace

double pengrobinsonphi(double T, double P, double Tc, double Pc, double omega)
{
  if (!(P > 0.0)) return 1.0;
  double Z = 1.0, l = 0.0;
  return pengrobinson(T, P, Tc, Pc, omega, Z, l) ? std::exp(l) : 1.0;
}

double pengrobinsonz(double T, double P, double Tc, double Pc, double omega)
{
  if (!(P > 0.0)) return 1.0;
  double Z = 1.0, l = 0.0;
  return pengrobinson(T, P, Tc, Pc, omega, Z, l) ? Z : 1.0;
}

}  // namespace vornax

// The fugacity of a guest component from its pressure and temperature: the
// Peng-Robinson equation of state of the pure gas, with its critical
// constants from the shipped table (data/guest-critical.txt) or its own, and
// the standard atomic weights (data/atomic-weights.txt) that give a
// framework's mass. Both tables are compiled in, line for line the data
// files (a test compares them).
#pragma once

#include <span>
#include <string>

namespace vornax {

struct CriticalConstants {
  const char* name;  // lower case
  double Tc;         // K
  double Pc;         // MPa
  double omega;      // acentric factor
};

struct AtomicWeight {
  const char* symbol;  // as written, first letter capital
  double weight;       // g/mol
};

std::span<const CriticalConstants> criticaltable();
std::span<const AtomicWeight> atomicweights();

// The table's entry for a component name (any case), or null.
const CriticalConstants* findcritical(const std::string& name);

// The standard atomic weight of an element symbol (any case); 0 when the
// table lacks it.
double atomicweight(const std::string& symbol);

// The Peng-Robinson fugacity coefficient of a pure gas at temperature T (K)
// and pressure P (MPa): the compressibility is the largest real root of the
// cubic, or, of three, the one of least Gibbs energy. 1 at P = 0.
double pengrobinsonphi(double T, double P, double Tc, double Pc, double omega);

// The compressibility factor Z = P v / (R T) of the same root (1 at P = 0),
// for the bulk gas's density n = P / (Z k T).
double pengrobinsonz(double T, double P, double Tc, double Pc, double omega);

}  // namespace vornax

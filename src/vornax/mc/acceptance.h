// The acceptance of a trial: beta = 1000/(R T) and the Metropolis rule, in
// its canonical form on an energy change and in its constant-pressure form
// with P dV and the log of the volume draw's Jacobian. Each writes its part
// of the trial line and decides; the move counts the outcome.
#pragma once

#include "../core/messages.h"
#include "../core/random.h"

namespace vornax {

// 1/(R T) in mol/kJ: gasconst is per joule, energies are in kJ/mol.
double mcbeta(double gasconst, double mct);

// Accepts a downhill change outright, otherwise with chance exp(-beta dE)
// (one draw). Writes "dE: ..." and the verdict.
bool metropolis(Messages& log, Random& random, double beta, double dE);

// The constant-pressure rule: x = beta (dU + P dV) - lnJ, accepted outright
// when x < 0, otherwise with chance exp(-x) (one draw). Writes "dU: ... PdV:
// ... lnJ: ..." and the verdict.
bool metropolispressure(Messages& log, Random& random, double beta, double dU, double pdv, double lnJ);

// The grand-canonical rules at fugacity f (docs/guests.md derives them),
// with bfV = beta f V (dimensionless) and n the molecules of the component
// before the trial. Insertion: chance min(1, bfV / (n + 1) exp(-beta dU));
// deletion (n >= 1): min(1, n / bfV exp(-beta dU)). Each forms x = beta dU -
// ln(ratio), accepts outright when x < 0 and otherwise draws once. Writes
// "dU: ... ln(bfV/(N+1)): ..." (or "ln(N/bfV): ...") and the verdict.
bool metropolisinsertion(Messages& log, Random& random, double beta, double dU, double bfV, double n);
bool metropolisdeletion(Messages& log, Random& random, double beta, double dU, double bfV, double n);

}  // namespace vornax

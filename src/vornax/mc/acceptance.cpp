// The Metropolis rule and its constant-pressure form, and the one place
// beta is formed.
#include "acceptance.h"

#include <cmath>
#include <iomanip>

namespace vornax {

namespace {

// The roll of an uphill trial with exponent x: "Met: ..." and the verdict.
bool roll(Messages& log, Random& random, double x)
{
  const double met = std::exp(-x);
  saypart(log, "Met: ", met, " ");
  const double r = getRandom(random);
  const bool accept = met > r;
  say(log, "Roll: ", r, accept ? " , accepting." : " , rejecting.");
  return accept;
}

}  // namespace

double mcbeta(double gasconst, double mct) { return 1000.0 / (gasconst * mct); }

bool metropolis(Messages& log, Random& random, double beta, double dE)
{
  saypart(log, "dE: ", std::setw(10), dE, " ");
  // Decided on dE itself: beta dE of a tiny downhill change can round to 0.
  if (dE < 0.0) {
    say(log, "Accepting.");
    return true;
  }
  return roll(log, random, beta * dE);
}

bool metropolispressure(Messages& log, Random& random, double beta, double dU, double pdv, double lnJ)
{
  const double x = beta * (dU + pdv) - lnJ;
  saypart(log, "dU: ", dU, " PdV: ", pdv, " lnJ: ", lnJ, " ");
  if (x < 0.0) {
    say(log, "Accepting.");
    return true;
  }
  return roll(log, random, x);
}

bool metropolisinsertion(Messages& log, Random& random, double beta, double dU, double bfV, double n)
{
  const double lnratio = std::log(bfV / (n + 1.0));
  const double x = beta * dU - lnratio;
  saypart(log, "dU: ", dU, " ln(bfV/(N+1)): ", lnratio, " ");
  if (x < 0.0) {
    say(log, "Accepting.");
    return true;
  }
  return roll(log, random, x);
}

bool metropolisdeletion(Messages& log, Random& random, double beta, double dU, double bfV, double n)
{
  const double lnratio = std::log(n / bfV);
  const double x = beta * dU - lnratio;
  saypart(log, "dU: ", dU, " ln(N/bfV): ", lnratio, " ");
  if (x < 0.0) {
    say(log, "Accepting.");
    return true;
  }
  return roll(log, random, x);
}

}  // namespace vornax

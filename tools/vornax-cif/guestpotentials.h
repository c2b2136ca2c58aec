// Guest pair tables for vornax: for the named guests of data/trappe-guests.txt
// (compiled in), their sites with the framework's elements (UFF) and with
// each other, Lorentz-Berthelot mixing, cut and shifted to 0 at the cut-off
// or truncated there, and a "tail" line per pair for the analytic tail
// correction.
#pragma once

#include <string>
#include <vector>

#include <vornax/core/messages.h>

struct GuestSiteLJ {
  std::string guest, label, element;
  double mass = 0, epsK = 0, sigma = 0;  // g/mol, K, A
  double x = 0, y = 0, z = 0;
};

// The table compiled in from data/trappe-guests.txt (comments skipped).
const std::vector<GuestSiteLJ>& guesttable();

struct GuestPotentialRequest {
  std::string structure;
  double cutoff = 0;
  std::vector<std::string> guests;  // names in the table, lower case
  bool truncated = false;           // false: cut and shifted
  std::string output;               // "" for standard output
};
bool writeguestpotentials(vornax::Messages& log, const GuestPotentialRequest& request);

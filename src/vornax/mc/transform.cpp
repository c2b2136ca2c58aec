// The TRANSFORM function: every reactive atom shared by several metals is
// split into coincident duplicates, one per metal, so that each polyhedron
// owns its vertices.
#include <cstddef>

#include "../core/messages.h"
#include "transform.h"

namespace vornax {

namespace {

// Appends a copy of atom p bonded to its neighbour at position k of p's
// bondto only, marks that position for removal, and points the neighbour at
// the copy in place of p.
void makeduplicate(Messages& log, Structure& structure, int p, std::size_t k, bool tellreplace,
                   std::vector<char>& removed)
{
  std::vector<Atom>& atoms = structure.atoms;
  const int q = atoms[static_cast<std::size_t>(p)].bondto[k];
  const int d = static_cast<int>(atoms.size());
  say(log, "Making a duplicate of ", p + 1, " at duplicate position: ", d + 1);
  Atom copy = atoms[static_cast<std::size_t>(p)];
  copy.bondto.clear();
  removed[k] = 1;
  for (int& entry : atoms[static_cast<std::size_t>(q)].bondto) {
    if (entry != p) continue;
    if (tellreplace) say(log, "Found in bondto list of neighbour ", q + 1, " ; replacing.");
    entry = d;
    break;
  }
  copy.bondto.push_back(q);
  atoms.push_back(std::move(copy));
}

}  // namespace

void mctransform(Messages& log, Structure& structure, double gridmin)
{
  say(log, "Hello, I'm the MC TRANSFORM function.");
  say(log, "Finding the reactive atoms");
  std::vector<Atom>& atoms = structure.atoms;
  const std::size_t start = atoms.size();
  for (std::size_t i = 0; i < start; ++i) {
    if (atoms[i].role != rolereactive) continue;
    const int p = static_cast<int>(i);
    say(log, "Atom ", p + 1, " is reactive.");
    const std::size_t n = atoms[i].bondto.size();
    std::size_t metals = 0;
    for (int j : atoms[i].bondto)
      if (atoms[static_cast<std::size_t>(j)].role == rolemetal) ++metals;
    const std::size_t others = n - metals;
    say(log, "Has ", n, " neighbours of which ", metals, " metal and ", others, " other.");
    std::vector<char> removed(n, 0);
    if (n == 0) {
      say(log, "WARNING: Reactive atom ", p + 1, "has no neighbours at all. Really?");
      continue;
    }
    if (n == 1) {
      say(log, "Case 1, only one neighbour. No action taken.");
      continue;
    }
    if (metals == 0) {
      say(log, "Case 2, not bonded to metal. No action taken.");
      continue;
    }
    if (others == 0) {
      say(log, "Case 3, shared between ", metals, " metal neighbours.");
      say(log, "Action: make ", metals - 1, " duplicates, so each poly gets one.");
      for (std::size_t k = 1; k < n; ++k) makeduplicate(log, structure, p, k, true, removed);
    } else {
      say(log, "Case 4, shared between ", metals, " metal neighbours and ", others, " other neighbours.");
      say(log, "Action: make ", metals, " duplicates and give one to each metal.");
      say(log, "  Original atom remains with non-metal neighbours.");
      for (std::size_t k = 0; k < n; ++k) {
        if (atoms[static_cast<std::size_t>(atoms[i].bondto[k])].role != rolemetal) continue;
        say(log, "Making a duplicate of ", p + 1);
        makeduplicate(log, structure, p, k, false, removed);
      }
    }
    // The positions were fixed before any copy was made; drop them now.
    std::vector<int> kept;
    for (std::size_t k = 0; k < n; ++k)
      if (!removed[k]) kept.push_back(atoms[i].bondto[k]);
    atoms[i].bondto = std::move(kept);
  }
  if (atoms.size() != start) say(log, "Atom array expanded from ", start, " to ", atoms.size());
  structure.initialise(log, gridmin);
}

}  // namespace vornax

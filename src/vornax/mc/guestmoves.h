// The grand-canonical moves of guest molecules as rows of the table of
// moves (run.h): insertion and deletion (one weight, half each), translation,
// rotation, reinsertion at a random place, and Widom test insertions that
// keep nothing. The guests' records and sums are guests.h; the acceptance
// rules acceptance.h; docs/guests.md derives them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "movetable.h"

namespace vornax {

// One insertion trial: the row of insertions (guestsetup.cpp) also holds
// the guests' start, log columns, closing lines, checks and options.
bool mcguestinsert(TrialWork& work);

extern const MoveRow guestinsertmove;

// A framework that moves under its guests: the guests' energy with the
// framework atoms moving (at their places in the working structure), and,
// once such a move is accepted, the atoms put in their new boxes of the
// guests' tables and the change dG kept in the guests' and the run's energy.
double mcguestswithmoving(const TrialWork& work, const std::vector<int>& moving);
void mcguestsframeworkmoved(TrialWork& work, const std::vector<int>& moving, const std::vector<Atom>& before,
                            double dG);
extern const MoveRow guestdeletemove;
extern const MoveRow guesttranslatemove;
extern const MoveRow guestrotatemove;
extern const MoveRow guestreinsertmove;
extern const MoveRow widommove;

// The results of the guests (loading, Widom), as the closing statistics
// write them; nothing without guests.
void guestresults(std::ostream& out, const MCRunSettings& settings, const MCRunState& state);

}  // namespace vornax

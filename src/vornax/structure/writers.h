// Writers of a structure: the P1 CIF, whole or filtered, the cluster list,
// and the frame file names of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../core/messages.h"
#include "Structure.h"

namespace vornax {

// Each false (after "ERROR: cannot write file ...") when the file cannot be written.
bool writecif(Messages& log, const Structure& s, const std::string& filename, const std::string& title);
// The structure's atoms followed by more (their names and fractional
// positions, numbered on from the structure's): a frame with its guests.
bool writecif(Messages& log, const Structure& s, const std::string& filename, const std::string& title,
              const std::vector<Atom>& more);
// Only the atoms whose filter entry is true.
bool filteredcif(Messages& log, const Structure& s, const std::string& filename, const std::string& title,
                 const std::vector<bool>& filter);
bool writeclusters(Messages& log, const Structure& s, const std::string& filename);

// Frame file name: run name, n zero-padded to width, ".cif".
std::string mcfilename(const std::string& mcname, long long n, int width);
// Digits of the trial number in frame names: 8, or from 10^8 trials on the
// integer part of log10(mctrials) + 3.
int mcframewidth(std::int32_t mctrials);

}  // namespace vornax

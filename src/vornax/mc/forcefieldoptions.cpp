// OPTION forcefield FILE and OPTION cellstatistics.
#include "forcefieldoptions.h"

namespace vornax {

namespace {

bool optionforcefield(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  // The file name is read from words[1], so a line with fewer than two words is reported and
  // skipped, leaving the settings as they were.
  if (line.words.size() < 2) {
    say(log, "Skipping line ", line.shown, " in options block.");
    return true;
  }
  // This flag also asks for the cell's statistics, through cellstatisticsasked. The file is only
  // named here, not opened.
  settings.forcefield.on = true;
  settings.forcefield.file = line.words[1];
  say(log, "FORCEFIELD option selected: bonded terms and exclusions from ", settings.forcefield.file);
  return true;
}

bool optioncellstatistics(Messages& log, const Commandline&, const std::string&, MCRunSettings& settings)
{
  // Takes effect only with volume trials: cellstatisticsasked also tests volume.doVolume.
  settings.cellstatistics = true;
  say(log, "CELLSTATISTICS option selected: the cell's means and bulk modulus over the second half.");
  return true;
}

const OptionRow<MCRunSettings> options[] = {
    {"forcefield", false, Optionargument::any, optionforcefield},
    {"cellstatistics", false, Optionargument::any, optioncellstatistics},
};

}  // namespace

// The span views a static array, so it stays valid after the call.
std::span<const OptionRow<MCRunSettings>> forcefieldoptions() { return options; }

}  // namespace vornax

// OPTION cellstates LOW [HIGH]: the volumes that tell the cell's two states
// apart in its closing statistics.
#include "cellstatsoptions.h"

namespace vornax {

namespace {

// The states need the cell's statistics, so the line asks for them too.
bool optioncellstates(Messages& log, const Commandline& line, const std::string&, MCRunSettings& settings)
{
  const std::vector<std::string>& w = line.lowerwords;
  const double low = number(log, line, w[1]);
  const double high = w.size() > 2 && beginswithdigit(w[2]) ? number(log, line, w[2]) : low;
  if (!(low > 0.0) || high < low) {
    warnline(log, line, "cellstates needs a volume above 0 and a second one not below it; line ignored.");
    return true;
  }
  settings.cellstates = CellStates{true, low, high};
  settings.cellstatistics = true;
  say(log, "CELLSTATES option selected: the cell narrow at or below ", low, " A^3, wide at or above ", high,
      " A^3.");
  return true;
}

const OptionRow<MCRunSettings> options[] = {
    {"cellstates", false, Optionargument::number, optioncellstates},
};

}  // namespace

std::span<const OptionRow<MCRunSettings>> cellstatsoptions() { return options; }

}  // namespace vornax

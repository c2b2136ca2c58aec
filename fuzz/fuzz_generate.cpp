// Command file bytes through the reader and validation, then, for a GENERATE
// request, the ligand templates and the generation itself, as the driver
// runs them. Recipes are kept small (at most 20 copies in a cell of at most
// 40 A a side, templates of at most 24 atoms) so each input ends quickly; the
// reader, the templates and the placement see everything else as given.
#include <cmath>
#include <cstdint>
#include <string>

#include "app/readcommands.h"
#include "core/basic_utils.h"
#include "fuzzsupport.h"
#include "mc/MCcontrol.h"

namespace {

bool smallrecipe(const Settings& settings, const RunState& state)
{
  long long copies = 0;
  for (std::int32_t n : settings.genN) copies += n > 0 ? n : 0;
  if (copies > 20) return false;
  for (std::size_t i = 0; i < 3 && i < settings.newcellparam.size(); ++i)
    if (!(std::fabs(settings.newcellparam[i]) <= 40.0)) return false;
  for (const Ligand& lig : state.ligand)
    if (lig.positions.size() > 24) return false;
  return settings.gridmin >= 0.5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("generate", ".inp");
  writeinput(path, data, size);
  SilencedErr quiet;
  Settings settings;
  RunState state;
  if (!readcommands(path, settings, state) || !validation(settings, state)) return 0;
  if (!settings.do_generate || !smallrecipe(settings, state)) return 0;
  initialiseRandom(2026);
  Structure& input = state.inputstructure;
  for (Ligand& lig : state.ligand) {
    lig.elements = input.elements;
    if (!lig.ligandcluster()) return 0;
    lig.ligbondfind(state.bondspec);
  }
  MCGenerateSettings generate;
  generate.newcellparam = settings.newcellparam;
  generate.genN = settings.genN;
  generate.gridmin = settings.gridmin;
  generate.maxradius = input.maxrad();
  generate.mcvdwtol = settings.mcvdwtol;
  mcgenerate(input, generate, state.polyspec, state.ligand, state.MCpoly, state.bondline);
  return 0;
}

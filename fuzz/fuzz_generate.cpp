// Command file bytes through the reader and validation, then, for a GENERATE
// request, the ligand templates and the generation itself, as the driver
// runs them. Recipes are kept small (at most 20 copies in a cell of at most
// 40 A a side, templates of at most 24 atoms) so each input ends quickly; the
// reader, the templates and the placement see everything else as given.
#include <cmath>
#include <cstdint>
#include <string>

#include <vornax/app/readcommands.h>
#include <vornax/bonding/ligands.h>
#include <vornax/core/random.h>
#include <vornax/mc/generate.h>

#include "fuzzsupport.h"

using namespace vornax;

namespace {

bool smallrecipe(const Settings& settings, const RunState& state)
{
  long long copies = 0;
  for (std::int32_t n : settings.generate.genN) copies += n > 0 ? n : 0;
  if (copies > 20) return false;
  for (std::size_t i = 0; i < 3 && i < settings.generate.newcellparam.size(); ++i)
    if (!(std::fabs(settings.generate.newcellparam[i]) <= 40.0)) return false;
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
  Messages& log = quiet.log;
  Settings settings;
  RunState state;
  if (!readcommands(log, path, settings, state) || !validation(log, settings, state)) return 0;
  if (!settings.do_generate || !smallrecipe(settings, state)) return 0;
  initialiseRandom(state.random, 2026);
  Structure& input = state.inputstructure;
  for (Ligand& lig : state.ligand) {
    lig.elements = input.elements;
    if (!ligandcluster(log, lig)) return 0;
    ligbondfind(log, lig, state.bondspec);
  }
  MCGenerateSettings& generate = settings.generate;
  generate.gridmin = settings.gridmin;
  generate.maxradius = input.maxrad();
  mcgenerate(log, state.random, input, generate, state.polyspec, state.ligand, state.MCpoly, state.bondline);
  return 0;
}

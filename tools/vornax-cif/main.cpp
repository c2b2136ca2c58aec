// vornax-cif: command line. Status 0 on success, 1 on any failure (after its
// message on the standard error stream).
#include <cstdlib>
#include <string>
#include <vector>

#include <vornax/core/messages.h>
#include <vornax/core/numbers.h>
#include "vornaxcif.h"

using namespace vornax;

namespace {

int usage(Messages& log)
{
  say(log, "Usage: vornax-cif import IN.cif OUT.cif [--merge TOLERANCE]");
  say(log, "       vornax-cif export IN.cif OUT.cif");
  say(log, "       vornax-cif export FRAME.cif... OUT.xyz");
  return 1;
}

bool endswith(const std::string& s, const std::string& tail)
{
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  vornax::Messages log;  // the error stream
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage(log);
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "import") {
    double tolerance = defaultmergetolerance;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--merge") {
        if (i + 1 >= args.size() || !beginswithdigit(args[i + 1]) || !(leadingdouble(args[i + 1]) > 0)) {
          say(log, "ERROR: --merge needs a positive distance in angstrom.");
          return 1;
        }
        tolerance = leadingdouble(args[++i]);
      } else {
        files.push_back(args[i]);
      }
    }
    if (files.size() != 2) return usage(log);
    return importcif(log, files[0], files[1], tolerance) ? 0 : 1;
  }
  if (command == "export") {
    if (args.size() < 2) return usage(log);
    const std::string out = args.back();
    args.pop_back();
    if (endswith(out, ".xyz")) return exportxyz(log, args, out) ? 0 : 1;
    if (args.size() != 1) {
      say(log, "ERROR: several frames go into one .xyz trajectory; a .cif output takes one input file.");
      return 1;
    }
    return exportcif(log, args[0], out) ? 0 : 1;
  }
  return usage(log);
}

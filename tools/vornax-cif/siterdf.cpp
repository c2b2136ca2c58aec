// vornax-cif rdf STRUCTURE.cif BASE: the RDF of every site of a structure,
// one atom per site, in the files and the form of a run's RDF
// (BASE.total.rdf, BASE.A-B.rdf), so that vornax-plot reads it as it reads
// those. The element table is the file's elements in order of first
// appearance.
#include <cctype>
#include <ostream>
#include <map>
#include <sstream>

#include <vornax/core/messages.h>
#include <vornax/structure/readcif.h>
#include <vornax/structure/rdf.h>
#include <vornax/structure/siterdf.h>

#include "vornaxcif.h"

using namespace vornax;

namespace {

// The last line of a reader's messages: the one that says why it stopped.
std::string lastline(std::string text)
{
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t end = text.rfind('\n');
  return end == std::string::npos ? text : text.substr(end + 1);
}

}  // namespace

bool siterdfcif(Messages& log, const std::string& in, const std::string& base, double bin, double range,
                std::ostream& o)
{
  Structure s;
  {
    // The reader's own lines (the file echoed, each column found) are not this command's report.
    std::ostringstream lines;
    Messages quiet(lines);
    if (!readcif(quiet, s, in)) {
      say(log, lastline(lines.str()));
      return false;
    }
  }
  for (const Atom& a : s.atoms) {
    std::string name;
    for (char c : a.name)
      if (std::isalpha(static_cast<unsigned char>(c))) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (eletype(s, name) < 0) s.elements.emplace_back(name, 0, 0.1);
  }
  std::ostringstream lines;
  Messages quiet(lines);
  if (!s.initialise(quiet, 3.0)) {
    say(log, "ERROR: ", in, ": ", lastline(lines.str()));
    return false;
  }
  std::vector<int> siteof;
  const Structure sites = sitesof(s, sitetolerance, siteof);
  RDF rdf;
  lines.str("");
  if (!computeRDF(quiet, sites, bin, range, rdf) || !reportRDF(quiet, rdf, base)) {
    say(log, lastline(lines.str()));
    return false;
  }
  std::map<int, int> count;
  for (const Atom& a : sites.atoms) ++count[a.elem];
  o << "Sites per element:";
  for (const auto& [e, k] : count) o << ' ' << s.elements[static_cast<std::size_t>(e)].name << ' ' << k;
  o << "\n" << s.atoms.size() << " atoms of " << in << " on " << sites.atoms.size() << " sites ("
            << s.atoms.size() - sites.atoms.size() << " atoms on the site of an earlier one, within " << sitetolerance
            << " A, counted once).\nWrote " << base << ".total.rdf and " << rdf.partial.size() << " partial RDF files "
            << "(bin " << bin << " A, range " << range << " A).\n";
  return true;
}

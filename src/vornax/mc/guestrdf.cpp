// The guests' partial RDFs with the framework, written beside a frame's own
// RDF files when the run has guests: per guest site type and framework
// species the count of site-atom separations (each pair by its one
// periodic separation, as the framework's partials count theirs) in the
// frame's bins. The framework's own files are those of a run without
// guests: the guests are not in them.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "../structure/rdf.h"
#include "guests.h"

namespace vornax {

bool reportguestRDF(Messages& log, const GuestSettings& settings, const GuestState& guests, const Structure& framework,
                    double binwidth, double range, const std::string& basename)
{
  if (!settings.doGuests) return true;
  // The bins of the framework's own RDF (a bad width has been said there).
  RDF rdf;
  if (!(binwidth >= 1e-20) || !(range / binwidth < 1e8)) return true;
  const double count = range / binwidth + 1.0;
  const std::size_t bins = count > 0.0 ? static_cast<std::size_t>(count) : 0;
  for (std::size_t k = 0; k < bins; ++k) rdf.rvals.push_back(static_cast<double>(k) * binwidth);
  std::vector<std::string> labels, species;
  std::vector<int> atomspecies;
  for (const GuestComponent& c : settings.components)
    for (const GuestSite& s : c.sites)
      if (std::find(labels.begin(), labels.end(), s.label) == labels.end()) labels.push_back(s.label);
  for (const Atom& a : framework.atoms) {
    std::string name = a.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    auto at = std::find(species.begin(), species.end(), name);
    if (a.role != rolereactivevirtual && at == species.end()) at = species.insert(species.end(), name);
    atomspecies.push_back(a.role == rolereactivevirtual ? -1 : static_cast<int>(at - species.begin()));
  }
  for (const std::string& l : labels)
    for (const std::string& s : species) rdf.tags.push_back(l + "-" + s);
  rdf.partial.assign(rdf.tags.size(), std::vector<int>(bins, 0));
  rdf.total.assign(bins, 0);
  for (const Guest& g : guests.molecules) {
    const GuestComponent& c = settings.components[static_cast<std::size_t>(g.component)];
    for (std::size_t k = 0; k < g.sites.size(); ++k) {
      const std::size_t l = static_cast<std::size_t>(std::find(labels.begin(), labels.end(), c.sites[k].label) -
                                                     labels.begin());
      for (std::size_t a = 0; a < framework.atoms.size(); ++a) {
        if (atomspecies[a] < 0) continue;
        const double r = std::sqrt(sq(framework.cell.wrapcartdel(framework.atoms[a].cart - g.sites[k])));
        const double b = r / binwidth;
        if (!(r < range) || !(b < static_cast<double>(bins))) continue;
        ++rdf.partial[l * species.size() + static_cast<std::size_t>(atomspecies[a])][static_cast<std::size_t>(b)];
      }
    }
  }
  for (std::size_t t = 0; t < rdf.tags.size(); ++t) {
    const std::string name = basename + ".guest." + rdf.tags[t] + ".rdf";
    say(log, "Reporting guest partial RDF ", rdf.tags[t], " to ", name);
    if (!outputpartial(log, rdf, name, static_cast<int>(t))) return false;
  }
  return true;
}

}  // namespace vornax

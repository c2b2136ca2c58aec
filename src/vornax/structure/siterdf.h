// The RDF of a framework's sites: one atom per site. The RDF of a run leaves
// out every reactive virtual atom, which drops the framework's own atoms
// where every copy of a site is virtual (the mu3-O of UiO-66, the mu4-O of
// IRMOF-1); here the atoms of one element that stand on one place (the
// copies TRANSFORM makes of a shared atom among them) are one site, counted
// once, and every site is counted.
#pragma once

#include <vector>

#include "../core/messages.h"
#include "Structure.h"

namespace vornax {

// Atoms of one element closer than this (angstrom, nearest image) are one
// site: the import's merge tolerance. No two atoms of a real framework of
// one element are that close (the closest, H...H of a methyl, about 1.5 A),
// while TRANSFORM's copies start on the very position and a joint keeps them
// near it through a run.
constexpr double sitetolerance = 0.5;

// The sites of s: its cell and element table, one ordinary atom per site at
// the position of the site's first atom. siteof[i] is the site of atom i.
Structure sitesof(const Structure& s, double tolerance, std::vector<int>& siteof);

// The RDF of s's sites (see computeRDF for the tables and the refusals).
bool computesiteRDF(Messages& log, const Structure& s, double binwidth, double range, RDF& rdf);

}  // namespace vornax

// Radial distribution functions of a structure: the tables filled from the
// pair distances, and their files (base name + ".total.rdf", + "." tag ".rdf").
#pragma once

#include <string>

#include "../core/messages.h"
#include "Structure.h"

namespace vornax {

// The RDF of s as a result: tables for the element table's pairs, filled
// from the pair distances. False (after its message) for a zero bin width, no
// cell or too many bins.
bool computeRDF(Messages& log, const Structure& s, double binwidth, double range, RDF& rdf);
// The files of an RDF: basename + ".total.rdf", and + "." tag ".rdf" per pair.
bool reportRDF(Messages& log, const RDF& rdf, const std::string& basename);

// The two steps of computeRDF: empty tables for nelements elements (false
// after its FATAL line for a zero bin width), then the pair counts.
bool initialiseRDF(Messages& log, const Structure& s, RDF& rdf, double binwidth, double range, int nelements);
void getRDF(const Structure& s, RDF& rdf, double binwidth, double range);
// The same on the tables the structure holds (s.rdf).
bool initialiseRDF(Messages& log, Structure& s, double binwidth, double range, int nelements);
void getRDF(Structure& s, double binwidth, double range);
bool reportRDF(Messages& log, const Structure& s, const std::string& basename);
bool outputtotal(Messages& log, const RDF& rdf, const std::string& filename);
bool outputpartial(Messages& log, const RDF& rdf, const std::string& filename, int index);

}  // namespace vornax

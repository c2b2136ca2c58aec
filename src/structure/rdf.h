// Radial distribution functions of a structure: the tables filled from the
// pair distances, and their files (base name + ".total.rdf", + "." tag ".rdf").
#pragma once

#include <string>

#include <vornax/core/messages.h>
#include <vornax/structure/Structure.h>

namespace vornax {

// False (after its FATAL line) for a zero bin width.
bool initialiseRDF(Messages& log, Structure& s, double binwidth, double range, int nelements);
void getRDF(Structure& s, double binwidth, double range);
bool reportRDF(Messages& log, const Structure& s, const std::string& basename);
bool outputtotal(Messages& log, const RDF& rdf, const std::string& filename);
bool outputpartial(Messages& log, const RDF& rdf, const std::string& filename, int index);

}  // namespace vornax

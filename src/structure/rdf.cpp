// Placeholder bodies, replaced as each subsystem is built.
#include "structure/Structure.h"

bool RDF::outputtotal(const std::string&) const { return {}; }
bool RDF::outputpartial(const std::string&, int) const { return {}; }
bool Structure::initialiseRDF(double, double, int) { return {}; }
void Structure::getRDF(double, double) {}
bool Structure::reportRDF(const std::string&) const { return {}; }

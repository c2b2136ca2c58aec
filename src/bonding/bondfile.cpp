// Placeholder bodies, replaced as each subsystem is built.
#include "bonding/Geometry.h"

std::string Bondline::printbond() const { return {}; }
bool readbonds(const std::string&, std::vector<Bondline>&) { return {}; }
bool writebonding(const std::string&, const std::vector<Bondline>&) { return {}; }
bool Structure::bondsintoatoms(const std::vector<Bondline>&) { return {}; }
void Structure::formbondlines(std::vector<Bondline>&) const {}

// Placeholder bodies, replaced as each subsystem is built.
#include "structure/Structure.h"

std::vector<int> Structure::nearlist(int, double) const { return {}; }
std::vector<std::vector<int>> Structure::fullnearlist(double) const { return {}; }
std::vector<std::vector<Contact>> Structure::fullcontact(double) const { return {}; }
bool bonded(const Atom&, const Atom&) { return {}; }

// Placeholder bodies, replaced as each subsystem is built.
#include "shapes/Rotors.h"

// Nothing is computed or written here: the four writers return false without opening a file, and
// mymis returns a value-initialised Vector for any input.
void Structure::fitghosts() {}
Vector Structure::mymis(const Atom&, const Cluster&, int) const { return {}; }
bool Structure::writepol(const std::string&) const { return {}; }
bool Structure::writeangles(const std::string&) const { return {}; }
bool Structure::writebondlengths(const std::string&) const { return {}; }
bool Structure::writemismatches(const std::string&) { return {}; }

// Placeholder bodies, replaced as each subsystem is built.
#include "structure/Structure.h"

bool Structure::readcif(const std::string&) { return {}; }
bool Structure::elecheck(Atom&) { return {}; }
int Structure::eletype(const std::string&) { return {}; }

// Placeholder bodies, replaced as each subsystem is built.
#include "bonding/Geometry.h"

void Structure::polybondfind(std::vector<Polyspec>, double) {}
void Structure::bondbondfind(std::vector<Bondspec>) {}

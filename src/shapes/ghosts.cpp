// Placeholder bodies, replaced as each subsystem is built.
#include "shapes/Rotors.h"

void perfectghost(Poly&) {}
void buildghost(Poly&) {}
void Structure::prepclustersandghosts() {}

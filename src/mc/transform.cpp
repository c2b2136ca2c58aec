// Placeholder bodies, replaced as each subsystem is built.
#include "mc/MCcontrol.h"

void mctransform(Structure&, double) {}

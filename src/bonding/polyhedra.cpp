// Placeholder bodies, replaced as each subsystem is built.
#include "bonding/Geometry.h"

void Structure::allrigidcheck() {}
void Structure::setvirtual() {}
void Structure::parsepoly(const std::vector<Polyspec>&) {}
Cluster clusterfrompoly(const Poly&) { return {}; }
void putclusterinpoly(const Cluster&, Poly&) {}

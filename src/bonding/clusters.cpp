// Placeholder bodies, replaced as each subsystem is built.
#include "bonding/Geometry.h"

// Yields empty lists, a default Cluster or false where a result is due, reads no argument, and
// leaves the structure and the passed clusters unchanged.
std::vector<Cluster> Structure::candidatecluster(const std::vector<Bondspec>&) const { return {}; }
std::vector<Cluster> Structure::unifyclusters(std::vector<Cluster>) const { return {}; }
Cluster uniclust(const Cluster&, const Cluster&) { return {}; }
void Structure::formcluster(Cluster&) const {}
bool Structure::newformcluster(Cluster&) const { return {}; }
void Structure::labelvertices() {}

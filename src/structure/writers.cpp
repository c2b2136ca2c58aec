// Placeholder bodies, replaced as each subsystem is built.
#include "structure/Structure.h"

bool Structure::writecif(const std::string&, const std::string&) const { return {}; }
bool Structure::filteredcif(const std::string&, const std::string&, const std::vector<bool>&) const { return {}; }
bool Structure::writeclusters(const std::string&) const { return {}; }
std::string mcfilename(const std::string&, long long, int) { return {}; }

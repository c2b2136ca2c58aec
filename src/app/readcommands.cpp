// Placeholder bodies, replaced as each subsystem is built.
#include "app/readcommands.h"

bool readcommands(const std::string&, Settings&, RunState&) { return {}; }

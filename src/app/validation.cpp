// Placeholder bodies, replaced as each subsystem is built.
#include "app/readcommands.h"

bool validation(Settings&, const RunState&) { return {}; }

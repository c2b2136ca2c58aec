// Diagnostic output: the two later switches of the error stream's number format.
#include "core/messages.h"

#include <iomanip>

void setmessageprecision() { std::cerr << std::setprecision(3); }

void setmessagefixed() { std::cerr << std::fixed; }

// Program entry.
#include "MCmain.h"

int main(int argc, char** argv) { vornax::vornaxmain(argc, argv); }

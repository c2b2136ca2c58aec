// Program entry: the driver's status is the program's exit status.
#include "MCmain.h"

int main(int argc, char** argv) { return vornax::vornaxmain(argc, argv); }

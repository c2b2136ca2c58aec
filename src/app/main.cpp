// Program entry.
#include <vornax/app/MCmain.h>

// Hands over the command line; vornaxmain ends the program itself.
int main(int argc, char** argv) { vornax::vornaxmain(argc, argv); }

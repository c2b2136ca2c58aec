// Program entry.
#include "app/MCmain.h"

int main(int argc, char** argv) { vornaxmain(argc, argv); }

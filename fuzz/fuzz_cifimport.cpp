// vornax-cif import on arbitrary bytes: gemmi's parser, the cell and
// symmetry, the expansion to P1, the merge of copies and the command file it
// drafts. A file the import writes must read back through the program's own
// CIF reader without a crash, and with atoms when it reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <vornax/structure/Structure.h>
#include <vornax/structure/readcif.h>

#include "fuzzsupport.h"
#include "vornaxcif.h"

using namespace vornax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("cifimport", ".cif");
  static const std::string outpath = fuzzscratch("cifimport", ".p1.cif");
  static NullBuffer null;
  SilencedErr quiet;
  std::streambuf* out = std::cout.rdbuf(&null);  // the drafted command file
  writeinput(path, data, size);
  std::remove(outpath.c_str());
  if (importcif(quiet.log, path, outpath, 0.5)) {
    Structure s;
    if (readcif(quiet.log, s, outpath) && s.atoms.empty()) std::abort();
  }
  std::cout.rdbuf(out);
  return 0;
}

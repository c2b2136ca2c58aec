// CIF bytes through the reader, the cell, the element check and the grid, the
// neighbour search and the RDF; whatever reads and checks cleanly is written,
// read and written again, and the writes must settle on one text.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include <vornax/structure/Structure.h>
#include <vornax/structure/rdf.h>
#include <vornax/structure/readcif.h>
#include <vornax/structure/writers.h>

using namespace vornax;

namespace {

std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Structure withelements()
{
  Structure s;
  s.elements = {Element("zn", -1, 1.2), Element("o", 1, 0.7), Element("c", 0, 0.7), Element("h", 0, 0.3),
                Element("n", 0, 0.8)};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = fuzzscratch("cif", ".cif");
  static const std::string outpath = fuzzscratch("cif", ".out.cif");
  SilencedErr quiet;
  writeinput(path, data, size);
  Structure s = withelements();
  if (readcif(quiet.log, s, path) && s.initialise(quiet.log, 3.0)) {
    (void)s.cell.printcell();
    for (const auto& list : s.fullcontact(3.5))
      for (const Contact& c : list)
        if (c.from < 0 || c.to < 0) std::abort();
    if (!s.atoms.empty()) (void)s.nearlist(0, 7.0);
    if (s.atoms.size() < 200 && initialiseRDF(quiet.log, s, 0.1, 6.0, static_cast<int>(s.elements.size())))
      getRDF(s, 0.1, 6.0);

    // One write settles the wrapped coordinates; from then on a round trip
    // must give back the same text and the same atoms.
    std::string previous;
    for (int round = 0; round < 3; ++round) {
      if (!writecif(quiet.log, s, outpath, "fuzz")) std::abort();
      const std::string text = slurp(outpath);
      if (round == 2 && text != previous) std::abort();
      previous = text;
      Structure again = withelements();
      const bool read = readcif(quiet.log, again, outpath);
      if (again.atoms.size() != s.atoms.size()) std::abort();
      // The first write rounds the cell to 6 significant digits, which can
      // tip a cell at the edge of flatness into one that makes no cell; a
      // cell that has been through one write must read back.
      if (!read && round == 0 && again.cell.params != s.cell.params) break;
      if (!read) std::abort();
      s = again;
    }
  }
  return 0;
}

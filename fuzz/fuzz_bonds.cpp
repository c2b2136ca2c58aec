// Bond file bytes through the reader, onto a small structure, and on through
// everything that works on the bonding graph alone.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "bonding/Geometry.h"

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

Structure smallstructure()
{
  Structure s;
  const char* names[] = {"zn", "o", "o", "c", "h", "n", "zn", "c"};
  const int roles[] = {-1, 1, 1, 0, 0, 1, -1, 0};
  for (int i = 0; i < 8; ++i) {
    Atom a;
    a.name = names[i];
    a.role = roles[i];
    s.atoms.push_back(a);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static NullBuffer null;
  static const std::string path = "/tmp/fuzz_bonds_" + std::to_string(getpid()) + ".txt";
  std::streambuf* old = std::cerr.rdbuf(&null);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<Bondline> bonds;
  if (readbonds(path, bonds)) {
    Structure s = smallstructure();
    if (s.bondsintoatoms(bonds)) {
      for (const Bondline& b : bonds) (void)b.printbond();
      s.formbondlines(bonds);
      s.allrigidcheck();
      s.setvirtual();
      Polyspec tet;
      tet.centrename = "zn";
      tet.vertexname = "o";
      tet.type = shapetet;
      Polyspec bar = tet;
      bar.type = shapebar;
      s.parsepoly({tet, bar});
      Bondspec spec;
      spec.name = "c";
      spec.partners = {"c", "h", "o"};
      for (const Cluster& c : s.unifyclusters(s.candidatecluster({spec}))) s.clusters.push_back(c);
      s.labelvertices();
    }
  }
  std::cerr.rdbuf(old);
  return 0;
}

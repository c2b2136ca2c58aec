// Coordination polyhedra from the bonding graph, the rigid and reactive
// virtual labels set just before, and the copies between Poly and Cluster.
#include "polyhedra.h"
#include "records.h"
#include "../core/messages.h"

namespace vornax {

namespace {

// Vertices each shape needs; 0 for a bar (any number) or an unknown code.
int requiredvertices(int type)
{
  switch (type) {
    case shapetet: return 4;
    case shapeoct: return 6;
    case shapetri: return 3;
    case shapesqu: return 4;
    default: return 0;
  }
}

}  // namespace

// Marks every atom the same way, overwriting whatever mark it held; the elements and the bonds
// play no part.
void allrigidcheck(Structure& s)
{
  for (Atom& atom : s.atoms) atom.rigid = rigidchecked;
}

// Rebuilds s.reactive from scratch and decides each status from the roles found through bondto, so
// the bonds must be in place before it runs. The indices stored count from 0, those in the
// messages from 1.
void setvirtual(Messages& log, Structure& s)
{
  say(log, "Checking reactive atoms for virtual status.");
  s.reactive.clear();
  int count = 0;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    Atom& atom = s.atoms[i];
    if (atom.role != rolereactive) continue;
    s.reactive.push_back(static_cast<int>(i));
    bool allmetal = true;  // also for an atom with no bonds at all
    for (int j : atom.bondto)
      if (s.atoms[static_cast<std::size_t>(j)].role != rolemetal) allmetal = false;
    if (allmetal) {
      // Only the role changes: the atom's index was stored above, so a virtual atom stays in
      // s.reactive.
      atom.role = rolereactivevirtual;
      say(log, "Labelled REACTIVE VIRTUAL atom ", i + 1);
      ++count;
    }
  }
  say(log, "Finished checking reactive atoms for virtual status.");
  say(log, "Found a total of ", count, " virtual atoms.");
}

// Works purely from atom names and the bondto lists, so bonding comes first. It appends to
// s.polys, s.clusters and s.ghosts and empties none of them.
void parsepoly(Messages& log, Structure& s, const std::vector<Polyspec>& specs)
{
  auto record = [&s](const Polyspec& spec, std::vector<int> members) {
    Poly poly;
    poly.centrename = spec.centrename;
    poly.vertexname = spec.vertexname;
    poly.type = spec.type;
    poly.length = spec.length;
    // The centre atom must be members[0]; its position serves as the centre.
    poly.centre = s.atoms[static_cast<std::size_t>(members[0])].cart;
    poly.shape.assign(members.size(), nullvec);  // filled when ghosts are prepared
    // Moved only now, because the two lines above still read the first entry and the size.
    poly.members = std::move(members);
    s.polys.push_back(poly);
    // One entry goes to each of the three lists per call, so the new entries stand in the same
    // order in all of them. Cluster and ghost start with the same null shape.
    const Cluster cluster = clusterfrompoly(poly);
    s.clusters.push_back(cluster);
    s.ghosts.push_back(cluster);
  };

  for (const Polyspec& spec : specs) {
    // A type outside the range of shape codes is passed over without a message.
    if (spec.type < shapetet || spec.type > shapebar) continue;
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
      if (s.atoms[j].name != spec.centrename) continue;
      std::vector<int> vertices;
      for (int k : s.atoms[j].bondto)
        if (s.atoms[static_cast<std::size_t>(k)].name == spec.vertexname) vertices.push_back(k);
      const int centre = static_cast<int>(j);
      if (spec.type == shapebar) {
        // A bar is one centre and one vertex, so a centre with three matching neighbours gives
        // three bars, and one with none gives nothing.
        for (int v : vertices) record(spec, {centre, v});
        continue;
      }
      const int required = requiredvertices(spec.type);
      // The number must match exactly: a shapetet centre with five matching neighbours is reported
      // and left out, just like one with three.
      if (static_cast<int>(vertices.size()) != required) {
        say(log, "WARNING: atom ", j + 1, " has ", vertices.size(), " vertices, should be ", required, ".");
        continue;
      }
      std::vector<int> members{centre};
      members.insert(members.end(), vertices.begin(), vertices.end());
      record(spec, std::move(members));
    }
  }
}

// Names, type and length have no place in a cluster and are dropped.
Cluster clusterfrompoly(const Poly& poly)
{
  Cluster cluster;
  cluster.members = poly.members;
  cluster.centre = poly.centre;
  cluster.shape = poly.shape;
  return cluster;
}

// The way back from clusterfrompoly: names, type and length of poly are left as they were.
void putclusterinpoly(const Cluster& cluster, Poly& poly)
{
  poly.members = cluster.members;
  poly.centre = cluster.centre;
  poly.shape = cluster.shape;
}

}  // namespace vornax

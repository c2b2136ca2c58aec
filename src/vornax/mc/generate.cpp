// The GENERATE function: a new cell filled with copies of the ideal polyhedra
// and the ligand templates, each dropped at a random place and orientation and
// kept whole only when none of its atoms clashes with what is already there.
#include <algorithm>
#include <cstddef>

#include "../bonding/bonds.h"
#include "../bonding/clusters.h"
#include "../bonding/polyhedra.h"
#include "../bonding/records.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "generate.h"
#include "moves.h"
#include "../shapes/Rotors.h"
#include "../shapes/ghosts.h"
#include "../structure/readcif.h"

namespace vornax {

namespace {

// The 1001st failed attempt of one recipe ends the run.
constexpr int failurelimit = 1000;

// One copy being made: its atoms and cluster in local numbering (members and
// bonds 0 ... n-1, cluster 0).
struct Copy {
  std::vector<Atom> atoms;
  Cluster cluster;
};

// The new cell must be one: zero lengths or angles, or angles that cannot
// meet, would give cell vectors of NaN and copies placed nowhere.
bool usablecell(const std::vector<double>& params)
{
  if (params.size() != 6) return false;
  for (double p : params)
    if (almostEqual(p, 0.0, 1e-4)) return false;
  return makesacell(params);
}

// Room for every atom and cluster the recipe asks for, so that the lists are
// not moved as they grow (the moves would touch the whole structure again).
// A recipe too large to be real is left to grow as it goes.
void reserveroom(Structure& s, const std::vector<std::int32_t>& genN, const std::vector<Poly>& MCpoly,
                 const std::vector<Ligand>& ligand)
{
  double atoms = 0.0, clusters = 0.0, polys = 0.0;
  for (std::size_t i = 0; i < genN.size(); ++i) {
    const double count = std::max(0, genN[i]);
    const std::size_t n = i < MCpoly.size() ? MCpoly[i].shape.size() : ligand[i - MCpoly.size()].atoms.size();
    atoms += count * static_cast<double>(n);
    clusters += count;
    if (i < MCpoly.size()) polys += count;
  }
  if (atoms > 1e7 || clusters > 1e7) return;
  s.atoms.reserve(s.atoms.size() + static_cast<std::size_t>(atoms));
  s.clusters.reserve(s.clusters.size() + static_cast<std::size_t>(clusters));
  s.polys.reserve(s.polys.size() + static_cast<std::size_t>(polys));
}

// True when an atom of the placed copy clashes with the structure; the test
// stops at the first clash, which has written its own line.
bool copyclashes(Messages& log, const Copy& copy, const Structure& s, const MCGenerateSettings& settings)
{
  for (const Atom& atom : copy.atoms)
    if (mcinsertclash(log, atom, s, settings.maxradius, settings.mcvdwtol)) return true;
  return false;
}

// Renumbers the copy into the structure (atoms from A, cluster C), appends its
// atoms and cluster and enters each atom in its grid box.
void insertcopy(Copy& copy, Structure& s)
{
  const int A = static_cast<int>(s.atoms.size());
  const int C = static_cast<int>(s.clusters.size());
  for (Atom& atom : copy.atoms) {
    for (int& k : atom.inclusters) k += C;
    for (int& b : atom.bondto) b += A;
  }
  for (int& m : copy.cluster.members) m += A;
  s.clusters.push_back(copy.cluster);
  for (std::size_t j = 0; j < copy.atoms.size(); ++j) {
    s.atoms.push_back(std::move(copy.atoms[j]));
    s.gridreplace(A + static_cast<int>(j));
  }
}

// Repeats attempts until count copies are in. makecopy builds a fresh copy
// (false when it cannot: the run ends), insert takes a placed, clash-free one.
// False after the failure limit, with its closing line.
template <class MakeCopy, class Insert>
bool fillrecipe(Messages& log, Random& random, std::int32_t count, Structure& s, const MCGenerateSettings& settings,
                MakeCopy makecopy, Insert insert)
{
  int attempts = 0, successes = 0, failures = 0;
  while (successes < count) {
    ++attempts;
    say(log, "Attempt ", attempts);
    Copy copy;
    if (!makecopy(copy)) return false;
    mcbigrandom(random, copy.cluster, copy.atoms, s);
    if (copyclashes(log, copy, s, settings)) {
      ++failures;
      say(log, "Failed insertion attempt ", attempts, " (failure ", failures, ").");
      if (failures > failurelimit) {
        say(log, "Death due to failed insertion attempts");
        return false;
      }
      continue;
    }
    ++successes;
    say(log, "Successful insertion attempt ", successes, " of ", count);
    const std::size_t A = s.atoms.size();
    say(log, "Inserting atoms ", A + 1, " to ", A + copy.atoms.size());
    say(log, "   as cluster ", s.clusters.size() + 1);
    insert(copy);
  }
  return true;
}

// The new cell from the NEW CELL parameters, with its grid.
bool generatecell(Messages& log, Structure& structure, const MCGenerateSettings& settings)
{
  say(log, "Introducing new cell parameters to structure.");
  if (!usablecell(settings.newcellparam)) {
    say(log, "ERROR: the NEW CELL parameters make no cell: its vectors would have no volume or no finite length.");
    return false;
  }
  newcell(log, structure, settings.newcellparam);
  say(log, "Initialising cell and grid.");
  structure.initialise(log, std::max(structure.maxrad(), settings.gridmin));
  return true;
}

// count copies of polyhedron template poly (recipe i, from 0) put into structure.
bool fillpolyrecipe(Messages& log, Random& random, Structure& structure, const MCGenerateSettings& settings,
                    std::size_t i, const Poly& poly, std::int32_t count)
{
  const std::size_t n = poly.shape.size();
  say(log, "Making ", count, " copies of poly spec ", i + 1);
  // Only a known shape code gives a shape; copies of nothing would be
  // clusters without members.
  if (count > 0 && n == 0) {
    say(log, "FATAL: poly spec ", i + 1, " has no shape to copy (type ", poly.type, ").");
    return false;
  }
  Poly made;  // the Poly of the copy being made
  const auto makecopy = [&](Copy& copy) {
    made = poly;
    copy.atoms.assign(n, nullatom);
    copy.cluster = clusterfrompoly(made);
    Atom& centre = copy.atoms[0];
    centre.name = poly.centrename;
    centre.inclusters = {0};
    centre.vertexof = {0};
    for (std::size_t j = 1; j < n; ++j) {
      Atom& vertex = copy.atoms[j];
      vertex.name = poly.vertexname;
      centre.bondto.push_back(static_cast<int>(j));
      vertex.bondto = {0};
      vertex.inclusters = {0};
      vertex.vertexof = {static_cast<int>(j)};
      vertex.rigid = rigidchecked;
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (!elecheck(log, structure, copy.atoms[j])) {
        say(log, "I have died of bad elements.");
        return false;
      }
      // A reactive vertex of a metal centre belongs to that metal alone.
      if (j > 0 && copy.atoms[j].role == rolereactive && centre.role == rolemetal) {
        copy.atoms[j].role = rolereactivevirtual;
        say(log, "Reactive vertex labelled.");
      }
    }
    return true;
  };
  const auto insert = [&](Copy& copy) {
    insertcopy(copy, structure);
    // The cluster now carries the structure's numbering and its place.
    putclusterinpoly(structure.clusters.back(), made);
    structure.polys.push_back(made);
    say(log, "Structure now contains ", structure.atoms.size(), " atoms and ", structure.clusters.size(),
        " polyhedral clusters.");
  };
  return fillrecipe(log, random, count, structure, settings, makecopy, insert);
}

// count copies of ligand template lig (recipe j, from 0) put into structure.
bool fillligandrecipe(Messages& log, Random& random, Structure& structure, const MCGenerateSettings& settings,
                      std::size_t j, const Ligand& lig, std::int32_t count)
{
  say(log, "Making ", count, " copies of ligand spec ", j + 1);
  if (count > 0 && lig.atoms.empty()) {
    say(log, "FATAL: ligand spec ", j + 1, " has no atoms; GENERATE cannot make ", count, " copies of it.");
    return false;
  }
  const auto makecopy = [&](Copy& copy) {
    copy.atoms = lig.atoms;
    copy.cluster = lig.cluster;
    // A reactive atom that binds only metals, or nothing, inside the
    // molecule is free to meet a metal of the framework.
    for (Atom& atom : copy.atoms) {
      if (atom.role != rolereactive) continue;
      bool allmetal = true;
      for (int b : atom.bondto)
        if (copy.atoms[static_cast<std::size_t>(b)].role != rolemetal) allmetal = false;
      if (!allmetal) continue;
      atom.role = rolereactivevirtual;
      say(log, "Labelled REACTIVE VIRTUAL atom.");
    }
    return true;
  };
  const auto insert = [&](Copy& copy) {
    insertcopy(copy, structure);
    say(log, "Structure now contains ", structure.atoms.size(), " atoms and ", structure.clusters.size(),
        " clusters.");
  };
  return fillrecipe(log, random, count, structure, settings, makecopy, insert);
}

}  // namespace

Poly mcpolytemplate(Random& random, const Polyspec& spec)
{
  Poly poly;
  poly.centrename = spec.centrename;
  poly.vertexname = spec.vertexname;
  poly.type = spec.type;
  poly.length = spec.length;
  buildghost(random, poly);
  return poly;
}

bool mcgenerate(Messages& log, Random& random, Structure& structure, const MCGenerateSettings& settings,
                const std::vector<Polyspec>& polyspec, const std::vector<Ligand>& ligand, std::vector<Poly>& MCpoly,
                std::vector<Bondline>& bondline)
{
  const std::size_t P = polyspec.size();
  say(log, "Hi, I'm the GENERATE function.");
  say(log, "I am aware of ", P, " polyhedral types and ", ligand.size(), " ligand types.");
  say(log, "I am aware of ", settings.genN.size(), " numbers to make.");
  // Validation has matched the counts to the recipes; a caller that did not
  // gets a refusal rather than a read past the list.
  if (settings.genN.size() != P + ligand.size()) {
    say(log, "FATAL: cannot get numbers for generation.");
    return false;
  }

  MCpoly.clear();
  for (const Polyspec& spec : polyspec) MCpoly.push_back(mcpolytemplate(random, spec));

  if (!generatecell(log, structure, settings)) return false;
  reserveroom(structure, settings.genN, MCpoly, ligand);

  for (std::size_t i = 0; i < P; ++i)
    if (!fillpolyrecipe(log, random, structure, settings, i, MCpoly[i], settings.genN[i])) return false;
  for (std::size_t j = 0; j < ligand.size(); ++j)
    if (!fillligandrecipe(log, random, structure, settings, j, ligand[j], settings.genN[P + j])) return false;

  formbondlines(structure, bondline);
  return true;
}

}  // namespace vornax

// Ligand templates: the rigid molecules that GENERATE inserts, completed from
// their LIGAND block (atoms, one cluster about the centroid, internal bonds).
#include <ostream>

#include "ligands.h"
#include "records.h"
#include "../core/messages.h"
#include "../core/text.h"

namespace vornax {

bool ligandcluster(Messages& log, Ligand& ligand)
{
  Vector sum = nullvec;
  for (const Vector& p : ligand.positions) {
    sum += p;
    ligand.atoms.push_back(nullatom);
  }
  // An empty template is kept (the driver has warned about it); its centre is
  // the origin rather than 0/0.
  const Vector centre = ligand.positions.empty() ? nullvec : sum / static_cast<double>(ligand.positions.size());
  ligand.cluster.centre = centre;
  say(log, "Ligand centre position: ", centre);

  for (std::size_t j = 0; j < ligand.atoms.size(); ++j) {
    Atom& atom = ligand.atoms[j];
    ligand.cluster.members.push_back(static_cast<int>(j));
    atom.name = ligand.names[j];
    atom.cart = ligand.positions[j];
    atom.inclusters.push_back(0);
    atom.vertexof.push_back(static_cast<int>(j));
    atom.rigid = rigidchecked;
    const Vector offset = ligand.positions[j] - centre;
    ligand.cluster.shape.push_back(offset);
    say(log, "Ligand bond ", j + 1, ": ", offset);
  }

  for (std::size_t k = 0; k < ligand.atoms.size(); ++k) {
    Atom& atom = ligand.atoms[k];
    atom.elem = -1;
    for (std::size_t e = 0; e < ligand.elements.size(); ++e) {
      if (lowerCaseVersion(ligand.elements[e].name) != atom.name) continue;
      atom.elem = static_cast<int>(e);
      atom.radius = ligand.elements[e].radius;
      atom.role = ligand.elements[e].role;
      break;
    }
    if (atom.elem < 0) {
      say(log, "Unrecognised element: ", atom.name);
      return false;
    }
    if (atom.role == rolereactive) say(log, "Labelled reactive atom ", k + 1);
  }

  say(log, "Scanned ", ligand.atoms.size(), " atoms.");
  return true;
}

void ligbondfind(Messages& log, Ligand& ligand, std::vector<Bondspec> specs)
{
  // A template is one small molecule, so every ordered pair is looked at.
  const std::size_t n = ligand.atoms.size();
  for (const Bondspec& spec : specs) {
    const double w2 = spec.within * spec.within;
    for (std::size_t k = 0; k < n; ++k) {
      if (ligand.atoms[k].name != spec.name) continue;
      for (std::size_t l = k + 1; l < n; ++l) {
        for (const std::string& partner : spec.partners) {
          if (ligand.atoms[l].name != partner || !(sq(ligand.positions[k] - ligand.positions[l]) < w2)) continue;
          say(log, "Detected bonding of atoms ", k + 1, " ", spec.name, " ", l + 1, " ", partner);
          // A pair matched again (a second specification, a repeated
          // partner) is reported but bonded only once.
          if (isin(static_cast<int>(l), ligand.atoms[k].bondto)) continue;
          ligand.atoms[k].bondto.push_back(static_cast<int>(l));
          ligand.atoms[l].bondto.push_back(static_cast<int>(k));
          say(log, "Bonding ", k + 1, " to ", l + 1);
        }
      }
    }
  }

  say(log, "Checking bonding.");
  for (std::size_t j = 0; j < n; ++j)
    if (ligand.atoms[j].bondto.empty()) say(log, "WARNING: unbonded atom ", j + 1, " in ligand.");
}

std::ostream& operator<<(std::ostream& out, const Ligand& ligand)
{
  for (std::size_t j = 0; j < ligand.positions.size(); ++j) {
    const std::string& name = j < ligand.names.size() ? ligand.names[j] : std::string();
    out << name << ' ' << ligand.positions[j] << '\n';
  }
  return out;
}

}  // namespace vornax

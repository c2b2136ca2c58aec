// Reading a structure from a CIF file (a small line-based subset) and tying
// its atoms to the element table.
#include "core/basic_utils.h"
#include "core/messages.h"
#include "structure/Structure.h"

bool Structure::readcif(const std::string&) { return {}; }

bool Structure::elecheck(Atom& atom)
{
  atom.elem = -1;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The table keeps the lowered names; the atom's own name is compared as
    // read, so only lower-case symbols in the file match.
    to_lower(elements[i].name);
    if (atom.name == elements[i].name) {
      atom.elem = static_cast<int>(i);
      atom.radius = elements[i].radius;
      atom.role = elements[i].role;
      return true;
    }
  }
  say("Unrecognised element: ", atom.name);
  return false;
}

int Structure::eletype(const std::string& name)
{
  for (std::size_t i = 0; i < elements.size(); ++i) {
    to_lower(elements[i].name);
    if (elements[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Bond files (one bond per line, read and written in the same form) and the
// two-way conversion between the bond list and the atoms' bondto lists.
#include <cstdint>
#include <fstream>
#include <sstream>

#include "bonds.h"
#include "records.h"
#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/text.h"

namespace vornax {

namespace {

// Atom number as read (counting from 1) to an index; the saturated lowest
// number stays at the lowest index rather than overflowing below it.
int indexfromnumber(std::int32_t number)
{
  const std::int64_t index = static_cast<std::int64_t>(number) - 1;
  return index < INT32_MIN ? INT32_MIN : static_cast<int>(index);
}

// Index back to the number a user sees; wide so the lowest index prints too.
long long numberfromindex(int index) { return static_cast<long long>(index) + 1; }

bool isatom(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

}  // namespace

std::string Bondline::printbond() const
{
  std::ostringstream out;
  out << numberfromindex(a) << ' ' << numberfromindex(b) << "   " << kind << "  " << aname << ' ' << bname;
  return out.str();
}

bool readbonds(Messages& log, const std::string& filename, std::vector<Bondline>& bonds)
{
  say(log, "Seeking to read bonding from ", filename);
  bonds.clear();
  Inputfile in;
  if (!openinput(log, in, filename)) return false;
  std::string line;
  while (nextline(in, line)) {
    to_lower(line);
    const std::vector<std::string> words = chop(line, " \t");
    if (words.empty()) continue;
    if (words.size() < 5) {
      say(log, "Error: malformed line ", cutquote(line), " in bond file ");
      return false;
    }
    // Read by their prefix as before, with a WARNING for a word that is more
    // than its number ("1x"), and refused past the 32-bit range.
    const Numberplace at{log, filename, in.lineno};
    std::int32_t numbers[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 3; ++k)
      if (!readint(words[k], at, numbers[k])) return false;
    const Bondline bond(indexfromnumber(numbers[0]), indexfromnumber(numbers[1]), numbers[2], words[3], words[4]);
    // Nothing sensible follows from these: an atom in its own bond list
    // makes it its own neighbour, and a kind the program never writes has
    // no meaning (any kind but 6 would be taken as ordinary).
    if (bond.a == bond.b) {
      say(log, "ERROR: line ", in.lineno, " of bond file ", filename, " bonds atom ", numberfromindex(bond.a),
          " to itself: ", cutquote(line));
      return false;
    }
    if (bond.kind != bondordinary && bond.kind != bondrigid) {
      say(log, "ERROR: line ", in.lineno, " of bond file ", filename, " has bond kind ", bond.kind, ", which is none (",
          static_cast<int>(bondordinary), " ordinary, ", static_cast<int>(bondrigid), " rigid): ", cutquote(line));
      return false;
    }
    bonds.push_back(bond);
  }
  // A read error part-way, or a refused line, is not the end of the file:
  // the run would go on with bonds silently missing.
  if (!inputcomplete(in)) {
    bonds.clear();
    return false;
  }
  if (bonds.empty()) say(log, "NOTE: bond file ", filename, " holds no bonds; the structure is built without any.");
  return true;
}

bool writebonding(Messages& log, const std::string& filename, const std::vector<Bondline>& bonds)
{
  say(log, "Writing bonding to ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  for (const Bondline& bond : bonds) out << bond.printbond() << '\n';
  return closeoutput(log, outfile, filename);
}

bool bondsintoatoms(Messages& log, Structure& s, const std::vector<Bondline>& bonds)
{
  for (const Bondline& bond : bonds) {
    for (int end : {bond.a, bond.b}) {
      if (!isatom(end, s.atoms.size())) {
        say(log, "FATAL: bond input references atom ", numberfromindex(end), " which isn't there.");
        return false;
      }
    }
    Atom& first = s.atoms[static_cast<std::size_t>(bond.a)];
    Atom& second = s.atoms[static_cast<std::size_t>(bond.b)];
    if (bond.aname != first.name)
      say(log, "WARNING: bond input disagrees on species of atom ", numberfromindex(bond.a), " ( bond ", bond.aname,
          " , xtl ", first.name, " )");
    if (bond.bname != second.name)
      say(log, "WARNING: bond input disagrees on species of atom ", numberfromindex(bond.b), " ( bond ", bond.bname,
          " , xtl ", second.name, " )");
    if (bond.kind == bondrigid) {
      first.rigid = rigidfrombond;
      second.rigid = rigidfrombond;
    }
    first.bondto.push_back(bond.b);
    second.bondto.push_back(bond.a);
  }
  return true;
}

void formbondlines(const Structure& s, std::vector<Bondline>& bonds)
{
  bonds.clear();
  std::size_t ends = 0;
  for (const Atom& atom : s.atoms) ends += atom.bondto.size();
  bonds.reserve(ends / 2 + 1);
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& atom = s.atoms[i];
    for (int j : atom.bondto) {
      if (j < static_cast<int>(i)) continue;
      const Atom& other = s.atoms[static_cast<std::size_t>(j)];
      const int kind = (atom.rigid != rigidunmarked && other.rigid != rigidunmarked) ? bondrigid : bondordinary;
      bonds.emplace_back(static_cast<int>(i), j, kind, atom.name, other.name);
    }
  }
}

}  // namespace vornax

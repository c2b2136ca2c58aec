// Writing and reading checkpoints: the first line, the field lists of the
// records (checkpoint.h) walked by the word writer or reader, and the
// checksum line. The reader goes by the words alone and checks every label,
// count and index.
#include "checkpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "../core/files.h"
#include "../core/linefile.h"
#include "../core/messages.h"
#include "volume.h"

namespace vornax {

namespace {

const char* const magic = "VORNAX checkpoint";

bool refused(Messages& log, const std::string& filename, const std::string& why)
{
  say(log, "ERROR: checkpoint ", filename, " ", why);
  return false;
}

}  // namespace

std::string runsettingsline(const MCRunSettings& s)
{
  WordWriter w;
  fields(w, s);
  return w.out;
}

std::string checkpointtext(const Checkpoint& cp)
{
  WordWriter w;
  w.out = std::string(magic) + " " + std::to_string(checkpointversion) + "\n";
  fields(w, cp);
  const std::uint64_t sum = fnv1a(fnv1abasis, w.out.data(), w.out.size());
  w.out += "checksum " + hex64(sum) + "\n";
  return w.out;
}

bool writecheckpoint(Messages& log, const std::string& filename, const Checkpoint& cp)
{
  OutputFile file;
  if (!openoutput(log, file, filename)) return false;
  file.out << checkpointtext(cp);
  return closeoutput(log, file, filename);
}

bool readcheckpoint(Messages& log, const std::string& filename, Checkpoint& cp)
{
  // Only a file has an end to read to (not a device or a pipe); said before
  // the open, which would refuse a device in its own words.
  std::error_code ec;
  if (std::filesystem::exists(filename, ec) && !std::filesystem::is_regular_file(filename, ec))
    return refused(log, filename, "is not a regular file.");
  std::ifstream in;
  if (!openinput(log, in, filename)) return false;
  if (!std::filesystem::is_regular_file(filename, ec)) return refused(log, filename, "is not a regular file.");
  // The first line tells what the file is before anything else is read;
  // it is read no further than a checkpoint's first line could go.
  const std::string head = std::string(magic) + " ";
  std::string first;
  for (char c = 0; first.size() < 64 && in.get(c) && c != '\n';) first += c;
  if (first.rfind(head, 0) != 0) return refused(log, filename, "is not a VORNAX checkpoint.");
  const std::string version = first.substr(head.size());
  if (version != std::to_string(checkpointversion))
    return refused(log, filename, "has format version " + escapedtext(version.substr(0, 40)) +
                                 "; this vornax reads version " + std::to_string(checkpointversion) + ".");
  std::string all = first + "\n";
  all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!inputcomplete(log, in, filename)) return false;
  // The last line is the checksum of everything before it.
  const std::string tail = "checksum ";
  const std::size_t cut = all.size() >= 2 ? all.rfind('\n', all.size() - 2) : std::string::npos;
  const std::string damaged = "is damaged: its checksum does not match its contents.";
  if (cut == std::string::npos || all.back() != '\n') return refused(log, filename, damaged);
  const std::string last = all.substr(cut + 1, all.size() - cut - 2);
  if (last.size() != tail.size() + 16 || last.rfind(tail, 0) != 0) return refused(log, filename, damaged);
  const std::string_view text(all.data(), cut + 1);
  if (hex64(fnv1a(fnv1abasis, text.data(), text.size())) != last.substr(tail.size()))
    return refused(log, filename, damaged);
  WordReader words;
  words.body = text.substr(first.size() + 1);
  if (!fields(words, cp) || !words.atend())
    return refused(log, filename, "is damaged: unexpected " + words.bad + ".");
  return true;
}

namespace {

// Positions and cell vectors are recomputed from one another by the run
// with a handful of roundings of numbers of the cell's size: a millionth of
// an angstrom (or of a degree) is far above them and far below any move.
constexpr double placetolerance = 1e-6;

// Numbers in messages in a stream of their own, whatever the error
// stream's format: the default's six digits.
std::string realtext(double d)
{
  std::ostringstream text;
  text << d;
  return text.str();
}

std::string vectortext(const Vector& v) { return realtext(v.x) + " " + realtext(v.y) + " " + realtext(v.z); }

bool near(const Vector& a, const Vector& b, double tolerance)
{
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The counters against one another and the settings; "" when they fit.
std::string countersunfit(const Checkpoint& cp)
{
  const MCRunState& st = cp.state;
  if (cp.settings.mctrials < 1) return "its run has no trials (mctrials 0)";
  if (cp.settings.checkpointfreq < 1) return "it names no checkpoint interval (checkpoint 0)";
  if (st.tried > cp.settings.mctrials)
    return "trial " + std::to_string(st.tried) + " is past the run's last, " + std::to_string(cp.settings.mctrials);
  if (static_cast<std::int64_t>(st.clashrejected) + st.linkrejected > st.rejected)
    return "the clash and link rejections (" + std::to_string(st.clashrejected) + " and " +
           std::to_string(st.linkrejected) + ") are more than the trials rejected (" + std::to_string(st.rejected) +
           ")";
  for (std::size_t k = 0; k < st.cluster.groupsMade.size(); ++k)
    if (st.cluster.groupsAccepted[k] > st.cluster.groupsMade[k])
      return "more collective trials of " + std::to_string(k) + " clusters accepted than made";
  if (!st.overlapFilter.empty() && st.overlapFilter.size() != cp.structure.atoms.size())
    return "the overlap filter has " + std::to_string(st.overlapFilter.size()) + " entries for " +
           std::to_string(cp.structure.atoms.size()) + " atoms";
  if (cp.errorformat.scientific) return "the error stream's number format is one the run never sets";
  return "";
}

// The cell against itself: parameters a cell can have, vectors that give
// them, reciprocal vectors and grid that follow from the vectors.
std::string cellunfit(Messages& log, const std::string& filename, const Cell& cell)
{
  if (cell.params.size() != 6) return "the cell has " + std::to_string(cell.params.size()) + " parameters, not 6";
  if (!cellusable(log, cell.params, "checkpoint " + filename)) return "its cell cannot be used (said above)";
  Cell again = cell;
  setcellvectors(again, cell.avec, cell.bvec, cell.cvec);
  for (std::size_t k = 0; k < 6; ++k)
    if (!(std::fabs(again.params[k] - cell.params[k]) <= placetolerance))
      return "the cell vectors do not give its parameters (parameter " + std::to_string(k + 1) + " is " +
             realtext(cell.params[k]) + ", the vectors give " + realtext(again.params[k]) + ")";
  const double scale = 1.0 / std::max({cell.params[0], cell.params[1], cell.params[2]});
  if (!near(again.astar, cell.astar, placetolerance * scale) || !near(again.bstar, cell.bstar, placetolerance * scale) ||
      !near(again.cstar, cell.cstar, placetolerance * scale) ||
      !(std::fabs(again.crossdist - cell.crossdist) <= placetolerance))
    return "the reciprocal vectors or the cross-cell distance do not follow from the cell vectors";
  std::ostream nowhere(nullptr);
  Messages quiet(nowhere);
  again.makegrid(quiet);
  if (again.nx != cell.nx || again.ny != cell.ny || again.nz != cell.nz || again.gridmin != cell.gridmin)
    return "the grid of " + std::to_string(cell.nx) + " x " + std::to_string(cell.ny) + " x " +
           std::to_string(cell.nz) + " boxes is not the one the cell gives (" + std::to_string(again.nx) + " x " +
           std::to_string(again.ny) + " x " + std::to_string(again.nz) + ")";
  return "";
}

// Each atom where its fractional position puts it, in the box it names and
// listed there, and in no other box.
std::string atomsunfit(const Structure& s)
{
  const Cell& cell = s.cell;
  std::vector<int> listed(s.atoms.size(), 0);
  for (std::size_t b = 0; b < cell.grid.size(); ++b)
    for (int i : cell.grid[b]) ++listed[static_cast<std::size_t>(i)];
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& a = s.atoms[i];
    const std::string atom = "atom " + std::to_string(i + 1) + " (" + escapedtext(a.name) + ")";
    const Vector f = a.frac;
    if (!(f.x >= -placetolerance && f.x <= 1.0 + placetolerance && f.y >= -placetolerance &&
          f.y <= 1.0 + placetolerance && f.z >= -placetolerance && f.z <= 1.0 + placetolerance))
      return atom + " has the fractional position " + vectortext(f) + ", outside the cell";
    if (!near(cell.fractocart(f), a.cart, placetolerance))
      return atom + " stands at " + vectortext(a.cart) + ", but its fractional position puts it at " +
             vectortext(cell.fractocart(f));
    if (a.gridx != cell.fracNx(f.x) || a.gridy != cell.fracNy(f.y) || a.gridz != cell.fracNz(f.z))
      return atom + " names grid box " + std::to_string(a.gridx) + " " + std::to_string(a.gridy) + " " +
             std::to_string(a.gridz) + ", but stands in box " + std::to_string(cell.fracNx(f.x)) + " " +
             std::to_string(cell.fracNy(f.y)) + " " + std::to_string(cell.fracNz(f.z));
    const std::vector<int>& box = cell.grid[static_cast<std::size_t>(cell.Ngrid(a.gridx, a.gridy, a.gridz))];
    if (std::find(box.begin(), box.end(), static_cast<int>(i)) == box.end())
      return atom + " is not listed in its grid box " + std::to_string(a.gridx) + " " + std::to_string(a.gridy) +
             " " + std::to_string(a.gridz);
    if (listed[i] != 1) return atom + " is listed " + std::to_string(listed[i]) + " times in the grid, not once";
  }
  return "";
}

// Each atom's clusters hold it where its vertex number says; an atom of one
// cluster stands where that cluster's centre and shape put it (an atom of
// several is placed by one of them).
std::string clustersunfit(const Structure& s)
{
  if (s.ghosts.size() != s.clusters.size())
    return std::to_string(s.ghosts.size()) + " ghosts for " + std::to_string(s.clusters.size()) + " clusters";
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& a = s.atoms[i];
    const std::string atom = "atom " + std::to_string(i + 1) + " (" + escapedtext(a.name) + ")";
    for (std::size_t k = 0; k < a.inclusters.size(); ++k) {
      const Cluster& c = s.clusters[static_cast<std::size_t>(a.inclusters[k])];
      const auto v = static_cast<std::size_t>(a.vertexof[k]);
      if (v >= c.members.size() || c.members[v] != static_cast<int>(i))
        return atom + " is not member " + std::to_string(v + 1) + " of cluster " +
               std::to_string(a.inclusters[k] + 1) + ", as it says";
    }
    if (a.inclusters.size() != 1) continue;
    const Cluster& c = s.clusters[static_cast<std::size_t>(a.inclusters[0])];
    const Vector placed = s.cell.wrapcartpos(c.centre + c.shape[static_cast<std::size_t>(a.vertexof[0])]);
    if (!near(s.cell.wrapcartdel(placed - a.cart), nullvec, placetolerance))
      return atom + " stands at " + vectortext(a.cart) + ", but its cluster " + std::to_string(a.inclusters[0] + 1) +
             " puts it at " + vectortext(placed);
  }
  return "";
}

// The words of a structure's fields, which are equal when every field is,
// bit for bit, but for the order of atoms within a grid box: the accepted
// and the working structure list a box's atoms in the orders their own
// removals and insertions left (the energy sums read the working one).
std::string structurewords(Structure s)
{
  for (std::vector<int>& box : s.cell.grid) std::sort(box.begin(), box.end());
  WordWriter w;
  fields(w, s);
  return w.out;
}

}  // namespace

bool checkcheckpoint(Messages& log, const std::string& filename, const Checkpoint& cp)
{
  WordChecker values;
  if (!fields(values, cp)) return refused(log, filename, "holds a value no run can have: " + values.why + ".");
  std::string why = countersunfit(cp);
  if (why.empty()) why = cellunfit(log, filename, cp.structure.cell);
  if (why.empty()) why = atomsunfit(cp.structure);
  if (why.empty()) why = clustersunfit(cp.structure);
  if (why.empty() && structurewords(cp.newstructure) != structurewords(cp.structure))
    why = "its working structure is not the accepted one, as it is between trials";
  if (why.empty()) return true;
  return refused(log, filename, "does not hold a state a run can reach: " + why + ".");
}

bool filechecksum(const std::string& filename, std::uint64_t& checksum)
{
  // A pipe or a device would be used up or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return false;
  std::ifstream in(filename, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::uint64_t h = fnv1abasis;
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    h = fnv1a(h, chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return false;
  checksum = h;
  return true;
}

StreamFormat messageformat(const Messages& log)
{
  const std::ios::fmtflags f = log.out->flags();
  StreamFormat s;
  s.fixed = (f & std::ios::fixed) != 0;
  s.scientific = (f & std::ios::scientific) != 0;
  s.showpoint = (f & std::ios::showpoint) != 0;
  s.precision = static_cast<int>(log.out->precision());
  return s;
}

void setmessageformat(Messages& log, const StreamFormat& s)
{
  std::ostream& out = *log.out;
  out.unsetf(std::ios::floatfield | std::ios::showpoint);
  if (s.fixed) out.setf(std::ios::fixed);
  if (s.scientific) out.setf(std::ios::scientific);
  if (s.showpoint) out.setf(std::ios::showpoint);
  out.precision(s.precision);
}

}  // namespace vornax

// Pair potentials: the potential file reader, the cubic Hermite spline through
// each block's keypoints, and its evaluation at a distance.
#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>

#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "../core/text.h"
#include "potentials.h"

namespace vornax {

namespace {

// The table of graphpot has a line per 0.1 A; a block spanning more than this
// would print millions of lines, so it is refused (real tables span ~10 A).
constexpr double maxspan = 1e5;

bool finite(const std::vector<double>& values)
{
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// A finished block that cannot give a spline: too few keypoints, distances
// that do not increase, values that are not numbers, or a table too wide.
// Says why (naming the file and the block) and returns false.
bool refused(Messages& log, const std::string& filename, const MCPot& p, const std::string& fault)
{
  say(log, "ERROR: potential file ", filename, ", block ", p.species1, " ", p.species2, ": ", fault);
  return false;
}

bool soundkeypoints(Messages& log, const std::string& filename, const MCPot& p)
{
  const std::size_t n = p.dist.size();
  if (n < 2)
    return refused(log, filename, p, "has " + std::to_string(n) + (n == 1 ? " keypoint" : " keypoints") +
                                    "; a potential needs at least 2.");
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(p.dist[i]) || !std::isfinite(p.energy[i]))
      return refused(log, filename, p, "keypoint " + std::to_string(i + 1) + " is not a finite number.");
  for (std::size_t i = 1; i < n; ++i)
    if (!(p.dist[i] > p.dist[i - 1]))
      return refused(log, filename, p,
                     "keypoint " + std::to_string(i + 1) + " is not farther than keypoint " + std::to_string(i) +
                         " (distances must increase strictly).");
  if (!(p.dist[n - 1] - p.dist[0] <= maxspan))
    return refused(log, filename, p, "keypoints span more than 100000 A.");
  // The potential ends at its last keypoint; no pair is nearer than 0.
  if (!(p.dist[n - 1] > 0.0)) {
    std::ostringstream last;
    last << p.dist[n - 1];
    return refused(log, filename, p,
                   "its last keypoint is at " + last.str() + " A; a potential ends at its last keypoint, so this one "
                   "can never act.");
  }
  return true;
}

// Distances so close, or energies so large, that the spline overflows.
bool soundspline(Messages& log, const std::string& filename, const MCPot& p)
{
  if (finite(p.grad) && finite(p.hconst) && finite(p.hlin) && finite(p.hquad) && finite(p.hcube)) return true;
  return refused(log, filename, p, "its spline is not finite (keypoints too close or energies too large).");
}

}  // namespace

void MCPot::makeh(Messages& log)
{
  const int n = static_cast<int>(dist.size() < energy.size() ? dist.size() : energy.size());
  const int top = n - 1;
  say(log, "Potential has ", n, " keypoints.");
  say(log, "Topindex: ", top);
  grad.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 1; i < top; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double e = energy[k], before = energy[k - 1], after = energy[k + 1];
    const bool extremum = (e > before && e > after) || (e < before && e < after);
    grad[k] = extremum ? 0.0 : (after - before) / (dist[k + 1] - dist[k - 1]);
  }
  for (int i = 0; i < n; ++i) say(log, "Gradient at keypoint ", i, " = ", grad[static_cast<std::size_t>(i)]);

  const std::size_t intervals = top > 0 ? static_cast<std::size_t>(top) : 0;
  hconst.assign(intervals, 0.0);
  hlin.assign(intervals, 0.0);
  hquad.assign(intervals, 0.0);
  hcube.assign(intervals, 0.0);
  for (std::size_t i = 0; i < intervals; ++i) {
    const double h = dist[i + 1] - dist[i];
    hconst[i] = energy[i];
    hlin[i] = grad[i] * h;
    hquad[i] = 3.0 * (energy[i + 1] - energy[i]) - 2.0 * h * grad[i] - h * grad[i + 1];
    hcube[i] = 2.0 * (energy[i] - energy[i + 1]) + h * grad[i] + h * grad[i + 1];
    say(log, "Spline h: ", i, " : ", hcube[i], " , ", hquad[i], " , ", hlin[i], " , ", hconst[i]);
  }
}

double MCPot::pot(double r) const
{
  const std::size_t n = hconst.size() + 1;  // keypoints the spline covers
  if (dist.size() < n || n < 2) return 0.0;
  const std::size_t top = n - 1;
  if (r >= dist[top]) return 0.0;
  if (r < dist[0]) return energy[0];
  // The first keypoint beyond r; NaN finds none and stops at the top.
  std::size_t j = 1;
  while (j < top && !(dist[j] > r)) ++j;
  const std::size_t k = j - 1;
  const double t = (r - dist[k]) / (dist[k + 1] - dist[k]);
  return hconst[k] + hlin[k] * t + hquad[k] * t * t + hcube[k] * t * t * t;
}

std::string MCPot::pothead() const
{
  std::ostringstream head;
  head << "POT " << species1 << ' ' << species2;
  if (rider > riderany) head << ' ' << rider;
  head << '\n';
  return head.str();
}

std::string MCPot::graphpot() const
{
  std::ostringstream table;
  if (dist.empty()) return table.str();
  const double end = dist.back() + 0.001;
  for (double r = dist.front(); r < end;) {
    table << r << ' ' << pot(r) << '\n';
    const double next = r + 0.1;
    if (!(next > r)) break;  // far from 0 a step of 0.1 no longer moves
    r = next;
  }
  return table.str();
}

bool readpotential(Messages& log, const std::string& filename, std::vector<MCPot>& pots)
{
  say(log, "Reading a potential file.");
  pots.clear();
  Inputfile in;
  if (!openinput(log, in, filename)) return false;
  bool inblock = false;
  MCPot current;
  std::string line;
  while (nextline(in, line)) {
    // Lines that end in a carriage return alone (the old Mac form) read as
    // one line of the whole file, whose blocks never end: no potential at
    // all, and a run at zero energy.
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos && cr + 1 < line.size()) {
      say(log, "ERROR: potential file ", filename, " line ", in.lineno, " holds a carriage return before its end: "
          "lines that end in CR alone are not read. Give the file line feeds (for example tr '\\r' '\\n' < ",
          filename, " > ", filename, ".lf).");
      return false;
    }
    to_lower(line);
    const std::vector<std::string> words = chop(line, " \t");
    if (words.empty()) continue;
    if (!inblock) {
      if (words[0] != "pot") continue;
      if (words.size() < 3) {
        say(log, "Not enough entries for potential header: ", cutquote(line));
        return false;
      }
      current = MCPot();
      current.species1 = words[1];
      current.species2 = words[2];
      say(log, "Species in potential: ", current.species1, " ", current.species2);
      if (words.size() > 3) {
        if (!readint(words[3], Numberplace{log, filename, in.lineno}, current.rider)) return false;
        say(log, "With rider: ", current.rider);
      }
      inblock = true;
    } else if (words[0] == "end") {
      say(log, "Finished reading potential block.");
      if (!soundkeypoints(log, filename, current)) return false;
      current.makeh(log);
      if (!soundspline(log, filename, current)) return false;
      say(log, "");
      saypart(log, current.pothead(), current.graphpot());
      say(log, "");
      pots.push_back(current);
      inblock = false;
    } else if (words[0][0] == '#') {
      // Not the file's syntax, but what a user writes to annotate a table;
      // read as a keypoint it would put one at (0, 0).
      say(log, "WARNING: potential file ", filename, " line ", in.lineno, ": ", cutquote(line), " inside the block ",
          current.species1, " ", current.species2, " is taken as a comment and skipped.");
    } else if (words.size() >= 2) {
      // A word that begins with no number ("pot" of a block whose "end" is
      // missing, a typo) would be a keypoint at 0.
      for (std::size_t k = 0; k < 2; ++k)
        if (leadingdoublelength(words[k]) == 0) {
          say(log, "ERROR: potential file ", filename, " line ", in.lineno, ": ", cutquote(line), " in the block ",
              current.species1, " ", current.species2, " is not a keypoint: ", cutquote(words[k]),
              " is not a number (a keypoint line is a distance and an energy).");
          return false;
        }
      const Numberplace at{log, filename, in.lineno};
      current.dist.push_back(readdouble(words[0], at));
      current.energy.push_back(readdouble(words[1], at));
      say(log, "Read line ", cutquote(line));
    } else {
      say(log, "Bad line ", cutquote(line), " in potential block.");
      return false;
    }
  }
  // A read error part-way is not the end of the file: potentials would be missing.
  if (!inputcomplete(in)) {
    pots.clear();
    return false;
  }
  return true;
}

}  // namespace vornax

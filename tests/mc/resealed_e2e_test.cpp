// Checkpoints edited and resealed with a correct checksum, end to end with
// the real build/vornax: each edit of a real checkpoint (tests/mc/checkpoints)
// that would change what the run does is refused with what differs, and each
// that would not resumes to the files of the unedited checkpoint's resume.
// The one edit that can be neither is the generator's state: any 624 words
// are a state, so a changed one resumes to another run. The unit is the
// resume's checks (mc/checkpoint.*, app/longrun.*).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <vornax/mc/checkpoint.h>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/text.h"

using namespace vornax;

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string fixturedir(const std::string& name)
{
  return std::string(VORNAX_SOURCE_DIR) + "/tests/mc/checkpoints/" + name;
}

Files fixturefiles(const std::string& name)
{
  Files files;
  for (const auto& entry : fs::directory_iterator(fixturedir(name)))
    files[entry.path().filename().string()] = readtextfile(entry.path().string());
  return files;
}

// Every file the run left, the clock lines of its log and error stream
// masked (the seconds of the run's end and its length).
Files outputs(const RunResult& r)
{
  const auto masked = [](const std::string& text) {
    std::string out;
    for (const std::string& line : splitlines(text))
      if (line.rfind("End MCRUN time:", 0) != 0 && line.rfind("Elapsed run time ", 0) != 0) out += line + "\n";
    return out;
  };
  Files files;
  for (const auto& entry : fs::directory_iterator(r.dir))
    files[entry.path().filename().string()] = masked(readtextfile(entry.path().string()));
  // The checkpoint given is the edited one; a run that writes none later
  // leaves it.
  files.erase("run.checkpoint");
  files["stderr"] = masked(r.errtext);
  return files;
}

// Moves a cluster of both structures by d, its atoms with it: positions,
// fractional positions, grid boxes and their lists, as a trial would.
void movecluster(Structure& s, std::size_t k, const Vector& d)
{
  Cluster& c = s.clusters[k];
  c.centre = s.cell.wrapcartpos(c.centre + d);
  for (int i : c.members) {
    Atom& a = s.atoms[static_cast<std::size_t>(i)];
    s.gridremove(i);
    a.cart = s.cell.wrapcartpos(a.cart + d);
    a.frac = s.cell.carttofrac(a.cart);
    a.gridx = s.cell.fracNx(a.frac.x);
    a.gridy = s.cell.fracNy(a.frac.y);
    a.gridz = s.cell.fracNz(a.frac.z);
    s.gridreplace(i);
  }
}

// An edit of both structures alike, so that the working one stays the
// accepted one and the check behind that is the one met.
std::function<void(Checkpoint&)> both(const std::function<void(Structure&)>& edit)
{
  return [edit](Checkpoint& cp) {
    edit(cp.structure);
    edit(cp.newstructure);
  };
}

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
  std::string what, fixture;
  std::function<void(Checkpoint&)> edit;
  // The last line of the error stream, status 1; "" for a resume to the
  // unedited one's files.
  std::string says;
};

const std::string lead = "ERROR: checkpoint run.checkpoint ";
const std::string unreached = lead + "does not hold a state a run can reach: ";
const std::string novalue = lead + "holds a value no run can have: ";

const std::vector<Case>& cases()
{
  static const std::vector<Case> table = {
      {"a coordinate moved", "plain", both([](Structure& s) { s.atoms[1].cart.x += 0.25; }),
       unreached + "atom 2 (n) stands at 9.91899 3.64178 4.78225, but its fractional position puts it at 9.66899 "
                   "3.64178 4.78225."},
      {"a fractional coordinate moved", "volume-iso", both([](Structure& s) { s.atoms[0].frac.z -= 0.01; }),
       unreached + "atom 1 (c) stands at 6.16136 14.9581 8.83303, but its fractional position puts it at 6.16136 "
                   "14.9581 8.64314."},
      {"an atom moved off its cluster", "collective-overlap",
       both([](Structure& s) {
         const Vector d{0.0, 0.0, 0.5};
         Atom& a = s.atoms[4];
         s.gridremove(4);
         a.cart = a.cart + d;
         a.frac = s.cell.carttofrac(a.cart);
         a.gridz = s.cell.fracNz(a.frac.z);
         s.gridreplace(4);
       }),
       unreached + "atom 5 (h) stands at 6.2881 6.19242 14.1359, but its cluster 2 puts it at 6.2881 6.19242 13.6359."},
      {"a cluster moved whole", "plain", both([](Structure& s) { movecluster(s, 5, {0.0, 0.3, 0.0}); }),
       lead + "holds the energy -33.242121611748615, but its structure has the energy -33.814572428949212: more apart "
              "than rounding makes them."},
      {"an energy changed", "plain", [](Checkpoint& cp) { cp.state.oldenergy += 0.01; },
       lead + "holds the energy -33.232121611748617, but its structure has the energy -33.242121611748615: more apart "
              "than rounding makes them."},
      {"an energy NaN", "plain", [](Checkpoint& cp) { cp.state.oldenergy = nan; },
       novalue + "energy is nan, where a run takes a finite number."},
      {"a cell length 0", "volume-iso", both([](Structure& s) { s.cell.params[0] = 0.0; }),
       unreached + "its cell cannot be used (said above)."},
      {"a cell length that its vectors do not give", "volume-aniso",
       both([](Structure& s) { s.cell.params[1] *= 1.01; }),
       unreached + "the cell vectors do not give its parameters (parameter 2 is 17.4522, the vectors give 17.2794)."},
      {"a position NaN", "plain", both([](Structure& s) { s.atoms[2].cart.y = nan; }),
       novalue + "a number of atoms entry 3 is nan, where a run takes a finite number."},
      {"a temperature of 0", "plain", [](Checkpoint& cp) { cp.settings.mct = 0.0; },
       novalue + "mct is 0, where a run takes a finite number above 0."},
      {"rejections that do not add up", "plain", [](Checkpoint& cp) { cp.state.clashrejected = cp.state.rejected + 1; },
       unreached + "the clash and link rejections (66 and 0) are more than the trials rejected (65)."},
      {"a trial past the run's end", "plain",
       [](Checkpoint& cp) {
         cp.state.tried += 500;
         cp.state.rejected += 500;
       },
       unreached + "trial 800 is past the run's last, 400."},
      {"a vertex number out of range", "plain", both([](Structure& s) { s.atoms[0].vertexof[0] = 9; }),
       unreached + "atom 1 (zn) is not member 10 of cluster 1, as it says."},
      {"a grid entry moved", "plain",
       both([](Structure& s) {
         std::vector<int>& from = s.cell.grid[static_cast<std::size_t>(
             s.cell.Ngrid(s.atoms[0].gridx, s.atoms[0].gridy, s.atoms[0].gridz))];
         from.erase(std::find(from.begin(), from.end(), 0));
         s.cell.grid[(static_cast<std::size_t>(s.cell.Ngrid(s.atoms[0].gridx, s.atoms[0].gridy,
                                                            s.atoms[0].gridz)) + 1) % s.cell.grid.size()]
             .push_back(0);
       }),
       unreached + "atom 1 (zn) is not listed in its grid box 3 1 2."},
      {"the working structure apart", "plain", [](Checkpoint& cp) { cp.newstructure.atoms[3].cart.z += 0.1; },
       unreached + "its working structure is not the accepted one, as it is between trials."},
      {"an atom's radius", "plain", both([](Structure& s) { s.atoms[0].radius = 2.0; }),
       lead + "does not hold the structure these inputs give: atom 1 (zn) differs from the inputs' in its radius, "
              "role, bonds, clusters or rigid mark."},
      {"an overlap entry", "collective-overlap", [](Checkpoint& cp) { cp.state.overlapArray[0] = {1}; },
       lead + "does not hold the structure these inputs give: its overlap array is not the one they give."},
      {"the seed", "plain", [](Checkpoint& cp) { cp.settings.seed = 12; },
       lead + "was made with other settings: seed 12, where vnx.inp gives seed 11."},
      {"mcfreq", "plain", [](Checkpoint& cp) { cp.settings.mcfreq = 100; }, lead + "was made with other settings."},
      // Rebuilt at every frame from the structure, so never read on.
      {"the overlap filter", "collective-overlap",
       [](Checkpoint& cp) { cp.state.overlapFilter.assign(cp.state.overlapFilter.size(), false); }, ""},
  };
  return table;
}

}  // namespace

TEST(ResealedCheckpoints, EachEditIsRefusedOrChangesNothing)
{
  for (const char* fixture : {"plain", "volume-iso", "volume-aniso", "collective-overlap"}) {
    const Files files = fixturefiles(fixture);
    const RunResult original = runvornax(files, {"--resume", "run.checkpoint"});
    ASSERT_EQ(original.status, 0) << fixture << "\n" << original.errtext;
    const Files reference = outputs(original);
    for (const Case& c : cases()) {
      if (c.fixture != fixture) continue;
      SCOPED_TRACE(c.what);
      CaptureErr err;
      Checkpoint cp;
      ASSERT_TRUE(readcheckpoint(err.log, fixturedir(fixture) + "/run.checkpoint", cp)) << err.str();
      c.edit(cp);
      Files edited = files;
      edited["run.checkpoint"] = checkpointtext(cp);
      const RunResult r = runvornax(edited, {"--resume", "run.checkpoint"});
      if (c.says.empty()) {
        EXPECT_EQ(r.status, 0) << r.errtext;
        EXPECT_TRUE(outputs(r) == reference) << r.errtext;
      } else {
        EXPECT_EQ(r.status, 1) << r.errtext;
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.back(), c.says);
      }
    }
  }
}

// Any 624 words and a position in range are a state of the generator, so
// nothing tells a changed one from the one the run had: it resumes, and
// draws other numbers from there on.
TEST(ResealedCheckpoints, AnotherGeneratorStateResumesToAnotherRun)
{
  const Files files = fixturefiles("plain");
  const RunResult original = runvornax(files, {"--resume", "run.checkpoint"});
  ASSERT_EQ(original.status, 0) << original.errtext;
  CaptureErr err;
  Checkpoint cp;
  ASSERT_TRUE(readcheckpoint(err.log, fixturedir("plain") + "/run.checkpoint", cp)) << err.str();
  const std::size_t last = cp.random.rfind(' ');
  ASSERT_NE(last, std::string::npos);
  // The position, last of the 625 numbers, one draw on.
  cp.random = cp.random.substr(0, last + 1) + std::to_string(std::stoi(cp.random.substr(last + 1)) + 1);
  Files edited = files;
  edited["run.checkpoint"] = checkpointtext(cp);
  const RunResult r = runvornax(edited, {"--resume", "run.checkpoint"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  // The log's trial lines, not only its clock lines, are another run's.
  EXPECT_NE(outputs(r)["MClog.txt"], outputs(original)["MClog.txt"]);
}

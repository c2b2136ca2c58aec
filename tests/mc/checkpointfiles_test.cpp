// Checkpoints written by real runs (tests/mc/checkpoints/*: a run with
// isotropic volume trials, one with anisotropic ones, one with collective
// moves and overlaps, a plain one with a polyhedron and RDFs, each folder
// with the inputs it was made from): each reads and is written back byte for
// byte, so the format does not move; each resumes to the end of its run; and
// damaged words in them are refused with the reader's exact message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/linefile.h>
#include <vornax/mc/checkpoint.h>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/text.h"

using namespace vornax;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> fixtures = {"volume-iso", "volume-aniso", "collective-overlap", "plain"};

std::string fixturedir(const std::string& name)
{
  return std::string(VORNAX_SOURCE_DIR) + "/tests/mc/checkpoints/" + name;
}

std::vector<std::string> words(const std::string& line)
{
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The file with one word changed (the whole line for word -1) on the line
// offset lines after the first line starting with anchor, its checksum line
// made again, so that only the parser can find the damage.
std::string damage(const std::string& text, const std::string& anchor, int offset, int word,
                   const std::string& replacement)
{
  std::vector<std::string> all = splitlines(text);
  all.pop_back();  // the checksum line
  std::size_t at = 0;
  while (at < all.size() && all[at].rfind(anchor, 0) != 0) ++at;
  EXPECT_LT(at + offset, all.size()) << anchor;
  if (at + offset >= all.size()) return text;
  std::string& line = all[at + offset];
  if (word < 0) {
    line = replacement;
  } else {
    std::vector<std::string> ws = words(line);
    EXPECT_LT(static_cast<std::size_t>(word), ws.size()) << anchor;
    if (static_cast<std::size_t>(word) >= ws.size()) return text;
    ws[word] = replacement;
    line.clear();
    for (const std::string& w : ws) line += (line.empty() ? "" : " ") + w;
  }
  std::string body;
  for (const std::string& l : all) body += l + "\n";
  return body + "checksum " + hex64(fnv1a(fnv1abasis, body.data(), body.size())) + "\n";
}

}  // namespace

TEST(CheckpointFiles, ReadAndWrittenBackByteForByte)
{
  for (const std::string& name : fixtures) {
    const std::string file = fixturedir(name) + "/run.checkpoint";
    const std::string text = readtextfile(file);
    ASSERT_FALSE(text.empty()) << file;
    CaptureErr err;
    Checkpoint cp;
    ASSERT_TRUE(readcheckpoint(err.log, file, cp)) << err.str();
    EXPECT_EQ(checkpointtext(cp), text) << name;
    // The settings line is the one the file holds.
    const std::string settings = runsettingsline(cp.settings);
    EXPECT_NE(text.find("\n" + settings + "\n"), std::string::npos) << name;
  }
}

TEST(CheckpointFiles, EachHoldsWhatItsRunMade)
{
  CaptureErr err;
  Checkpoint iso, aniso, collective, plain;
  ASSERT_TRUE(readcheckpoint(err.log, fixturedir("volume-iso") + "/run.checkpoint", iso)) << err.str();
  ASSERT_TRUE(readcheckpoint(err.log, fixturedir("volume-aniso") + "/run.checkpoint", aniso)) << err.str();
  ASSERT_TRUE(readcheckpoint(err.log, fixturedir("collective-overlap") + "/run.checkpoint", collective)) << err.str();
  ASSERT_TRUE(readcheckpoint(err.log, fixturedir("plain") + "/run.checkpoint", plain)) << err.str();
  EXPECT_TRUE(iso.settings.volume.doVolume);
  EXPECT_FALSE(iso.settings.volume.volumeaniso);
  EXPECT_TRUE(aniso.settings.volume.volumeaniso);
  EXPECT_EQ(iso.state.volume.volumetried, 97);
  EXPECT_EQ(iso.state.volume.volumeaccepted, 94);
  EXPECT_TRUE(collective.settings.cluster.doCollective);
  EXPECT_TRUE(collective.settings.doOverlaps);
  EXPECT_EQ(collective.state.cluster.groupsMade, (std::vector<std::int32_t>{0, 104}));
  EXPECT_EQ(collective.state.overlapArray.size(), 3u);
  EXPECT_EQ(collective.state.overlapFilter.size(), 7u);
  EXPECT_FALSE(plain.settings.volume.doVolume);
  EXPECT_EQ(plain.structure.polys.size(), 1u);
  EXPECT_EQ(plain.structure.clusters.size(), 6u);
  EXPECT_TRUE(plain.settings.doRDF);
  EXPECT_EQ(plain.state.tried, 300);
}

// Each resumes from a copy of its folder and ends its run.
TEST(CheckpointFiles, EachResumesToTheEnd)
{
  for (const std::string& name : fixtures) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(fixturedir(name)))
      files[entry.path().filename().string()] = readtextfile(entry.path().string());
    const RunResult r = runvornax(files, {"--resume", "run.checkpoint"});
    EXPECT_EQ(r.status, 0) << name << "\n" << r.errtext;
    EXPECT_TRUE(r.hasline("Resuming the run of checkpoint run.checkpoint")) << name << "\n" << r.errtext;
    EXPECT_TRUE(r.exists("run00000400.cif")) << name;
  }
}

TEST(CheckpointFiles, DamagedWordsAreRefusedWithTheirWord)
{
  struct Case {
    std::string fixture, anchor;
    int offset, word;
    std::string replacement, says;
  };
  const std::vector<Case> cases = {
      // a wrong label, a value out of range, a bad count
      {"plain", "settings", 0, 3, "mcfrek", "unexpected 'mcfrek'"},
      {"plain", "settings", 0, 4, "0", "unexpected '0'"},
      {"plain", "atoms", 0, 1, "99999999", "unexpected '99999999'"},
      {"plain", "inputs", 0, 1, "-1", "unexpected '-1'"},
      {"plain", "accepted", 0, 0, "acepted", "unexpected 'acepted'"},
      // indices out of range: a cluster member, an element role, a grid box
      // entry, an atom's cluster, an overlap entry
      {"plain", "clusters", 1, 1, "11", "unexpected '11'"},
      {"plain", "elements", 1, 1, "2", "unexpected '2'"},
      {"plain", "grid", 3, 1, "11", "unexpected 'grid'"},
      {"plain", "atoms", 1, 15, "6", "unexpected 'inclusters'"},
      {"collective-overlap", "overlap", 1, -1, "1 3", "unexpected 'overlap'"},
      // cross-checks
      {"plain", "counters", 0, 1, "301", "unexpected 'counters'"},
      {"volume-iso", "volumetrials", 0, 2, "98", "unexpected 'volumetrials'"},
      {"collective-overlap", "groupsaccepted", 0, -1, "groupsaccepted 1 0", "unexpected 'groupsaccepted'"},
      // word forms: a real, a text, a flag
      {"plain", "energy", 0, 1, "3ff00000000000zz", "unexpected '3ff00000000000zz'"},
      {"plain", "elements", 1, 0, "z%g1", "unexpected 'z%g1'"},
      {"volume-aniso", "settings", 0, 53, "2", "unexpected '2'"},
      // the end: missing, or words after it
      {"plain", "end", 0, -1, "", "unexpected the end of the file"},
      {"plain", "end", 0, -1, "end extra", "unexpected 'extra'"},
  };
  for (const Case& c : cases) {
    const std::string text = readtextfile(fixturedir(c.fixture) + "/run.checkpoint");
    const std::string file = scratchpath("damaged.checkpoint");
    std::ofstream(file, std::ios::binary) << damage(text, c.anchor, c.offset, c.word, c.replacement);
    CaptureErr err;
    Checkpoint cp;
    EXPECT_FALSE(readcheckpoint(err.log, file, cp)) << c.anchor << " " << c.replacement;
    EXPECT_EQ(err.lines().back(), "ERROR: checkpoint " + file + " is damaged: " + c.says + ".")
        << c.anchor << " " << c.replacement;
  }
}

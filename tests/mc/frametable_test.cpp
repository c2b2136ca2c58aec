// The frames table MCNAME.frames a run writes beside its frames: its header,
// one line per frame in order (trial, accepted energy with 17 significant
// digits, frame file name, single blanks), energies that agree with the log,
// no table when no frame falls within the run, a table that cannot be
// written, a table taken up again by a run that goes on from a trial, and
// every run that writes a frame leaves its table, listing every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/mc/frametable.h>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/text.h"

using namespace vornax;

namespace {

std::vector<std::string> linesof(const std::string& text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> wordsof(const std::string& line)
{
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ZIF-8 with its tetrahedra and linkers (N shared, no TRANSFORM) and two
// small tables, so the energy changes from trial to trial.
RunResult runzif(const std::string& options)
{
  const std::string commands =
      "element\nzn 0.84 metal\nn 0.84\nc 1.3\nh 1.0\n/element\ninput\nstructure zif8.cif\nmcpot run.pot\n/input\n"
      "poly\ntet zn n 1.987\n/poly\nbond within 1.6\nc c n h\nn c\n/bond\noption\nseed 11\nmcsmall 0.1\n"
      "mcprob 0 1\nmct 298\n" +
      options + "/option\noutput\nmcname out/run\nlogname run.log\n/output\n";
  const std::string pot = "pot c h\n2.4 2.0\n2.9 -0.3\n4.0 -0.05\n6.0 0\nend\npot h h\n2.2 1.0\n2.6 -0.2\n5.0 0\nend\n";
  return runvornax({{"vnx.inp", commands}, {"zif8.cif", readtextfile(datapath("p1/ZIF-8.cif"))},
                    {"run.pot", pot}, {"out/README", "frames of the run\n"}},
                   {"vnx.inp"});
}

}  // namespace

TEST(FrameTable, OneLinePerFrameWithTheAcceptedEnergyInFull)
{
  RunResult r = runzif("mcrun 300\nmcfreq 100\nlog 50\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const std::vector<std::string> table = linesof(r.file("out/run.frames"));
  ASSERT_EQ(table.size(), 4u) << r.file("out/run.frames");
  EXPECT_EQ(table[0], "# trial energy file");
  // The log's energy at each logged trial, in its 6 significant digits.
  std::map<std::string, std::string> logged;
  for (const std::string& line : linesof(r.file("run.log"))) {
    const std::vector<std::string> w = wordsof(line);
    if (w.size() >= 6) logged[w[0]] = w[1];
  }
  const char* const trials[] = {"100", "200", "300"};
  double previous = 0;
  for (int k = 0; k < 3; ++k) {
    const std::string& line = table[static_cast<std::size_t>(k + 1)];
    SCOPED_TRACE(line);
    const std::vector<std::string> w = wordsof(line);
    ASSERT_EQ(w.size(), 3u);
    // Single blanks, nothing before or after.
    EXPECT_EQ(line, w[0] + " " + w[1] + " " + w[2]);
    EXPECT_EQ(w[0], trials[k]);
    EXPECT_EQ(w[2], std::string("out/run00000") + trials[k] + ".cif");
    EXPECT_TRUE(r.exists(w[2]));
    // Full precision: the text is what setprecision(17) makes of its value.
    const double e = std::strtod(w[1].c_str(), nullptr);
    std::ostringstream full, short6;
    full << std::setprecision(17) << e;
    EXPECT_EQ(w[1], full.str());
    short6 << e;
    EXPECT_EQ(short6.str(), logged[w[0]]);
    if (k > 0) {
      EXPECT_NE(e, previous);  // the run moved
    }
    previous = e;
  }
}

TEST(FrameTable, NoTableWhenNoFrameIsWritten)
{
  RunResult r = runzif("mcrun 50\nmcfreq 100\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  EXPECT_FALSE(r.exists("out/run.frames"));
  EXPECT_FALSE(r.exists("out/run00000100.cif"));
}

TEST(FrameTable, ATableThatCannotBeWrittenEndsTheRun)
{
  // A folder named like the table: the first frame is written, its table
  // line cannot be, and the run stops there.
  RunResult r = runzif("mcrun 300\nmcfreq 100\n");
  ASSERT_EQ(r.status, 0);
  RunResult blocked = runvornax(
      {{"vnx.inp", readtextfile(r.dir + "/vnx.inp")}, {"zif8.cif", readtextfile(datapath("p1/ZIF-8.cif"))},
       {"run.pot", readtextfile(r.dir + "/run.pot")}, {"out/run.frames/README", "in the way\n"}},
      {"vnx.inp"});
  EXPECT_EQ(blocked.status, 1);
  ASSERT_FALSE(blocked.lines.empty());
  // The error, then the closing statistics on the error stream.
  const int error = blocked.lineindex("ERROR: cannot write file out/run.frames: Is a directory");
  ASSERT_GE(error, 0) << blocked.errtext;
  EXPECT_EQ(blocked.lines.at(static_cast<std::size_t>(error) + 1).rfind("End MCRUN time:", 0), 0u);
  EXPECT_EQ(blocked.lines.back(), "Thank you and goodnight.");
  EXPECT_TRUE(blocked.exists("out/run00000100.cif"));
  EXPECT_FALSE(blocked.hasline("Reporting structure 200"));
}

TEST(FrameTable, LinesAndATableTakenUpAgainKeepEachFrameOnce)
{
  struct Case {
    std::int64_t trial;
    double energy;
    const char* frame;
    const char* line;
  };
  const Case cases[] = {
      {500, -3152.712345678912, "run00000500.cif", "500 -3152.7123456789118 run00000500.cif\n"},
      {1000, 0.1, "out/run00001000.cif", "1000 0.10000000000000001 out/run00001000.cif\n"},
      {1500, -2.0, "r.cif", "1500 -2 r.cif\n"},
      {123456789, 1e-20, "x.cif", "123456789 9.9999999999999995e-21 x.cif\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(frametableline(c.trial, c.energy, c.frame), c.line);
  EXPECT_EQ(frametablename("out/run"), "out/run.frames");

  const std::string mcname = scratchpath("resumed");
  CaptureErr capture;
  {
    // A table of three frames whose last line was cut short.
    std::ofstream old(frametablename(mcname));
    old << "# trial energy file\n100 -1 a.cif\n200 -2 b.cif\n300 -3 c.cif\n400 -4 d.c";
  }
  FrameTable table;
  ASSERT_TRUE(resumeframetable(capture.log, table, mcname, 200));
  ASSERT_TRUE(addframeline(capture.log, table, 300, -3.5, "c.cif"));
  ASSERT_TRUE(closeframetable(capture.log, table));
  EXPECT_EQ(readtextfile(frametablename(mcname)),
            "# trial energy file\n100 -1 a.cif\n200 -2 b.cif\n300 -3.5 c.cif\n");
  {
    std::ofstream old(frametablename(mcname));
    old << "# trial energy file\n100 -1 a.cif\n200 -2 b.cif\n300 -3 c.cif\n400 -4 d.c";
  }
  ASSERT_TRUE(resumeframetable(capture.log, table, mcname, 1000));
  ASSERT_TRUE(closeframetable(capture.log, table));
  EXPECT_EQ(readtextfile(frametablename(mcname)), "# trial energy file\n100 -1 a.cif\n200 -2 b.cif\n300 -3 c.cif\n");
  // No table yet: a fresh one.
  ASSERT_TRUE(resumeframetable(capture.log, table, scratchpath("fresh"), 10));
  ASSERT_TRUE(closeframetable(capture.log, table));
  EXPECT_EQ(readtextfile(frametablename(scratchpath("fresh"))), "# trial energy file\n");
  EXPECT_TRUE(capture.lines().empty()) << capture.str();
}

// Whether a table can be left unwritten: the table is opened with the first
// frame, in the same step after the trial as the frame itself, so every run
// that writes a frame leaves a table that lists exactly its frames, in order,
// whatever the trial that writes the first one (every trial, only the last,
// a volume trial, a run whose length is no multiple of MCFREQ), and a second
// run in the same folder leaves the same table. Only a run that writes no
// frame leaves none.
TEST(FrameTable, EveryRunThatWritesAFrameLeavesItsTable)
{
  struct Case {
    const char* options;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"mcrun 3\nmcfreq 1\n", {"out/run00000001.cif", "out/run00000002.cif", "out/run00000003.cif"}},
      {"mcrun 100\nmcfreq 100\n", {"out/run00000100.cif"}},
      {"mcrun 250\nmcfreq 100\n", {"out/run00000100.cif", "out/run00000200.cif"}},
      {"mcrun 200\nmcfreq 100\nmcvolume 1 0.01 50\n", {"out/run00000100.cif", "out/run00000200.cif"}},
      {"mcrun 50\nmcfreq 100\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const RunResult first = runzif(c.options);
    const RunResult again = runzif(c.options);
    ASSERT_EQ(first.status, 0) << first.errtext.substr(0, 2000);
    ASSERT_EQ(again.status, 0);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(first.dir + "/out")) {
      const std::string name = "out/" + entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cif") == 0) written.push_back(name);
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.frames);
    if (c.frames.empty()) {
      EXPECT_FALSE(first.exists("out/run.frames"));
      continue;
    }
    const std::vector<std::string> table = linesof(first.file("out/run.frames"));
    ASSERT_EQ(table.size(), c.frames.size() + 1) << first.file("out/run.frames");
    EXPECT_EQ(table[0], "# trial energy file");
    for (std::size_t k = 0; k < c.frames.size(); ++k) EXPECT_EQ(wordsof(table[k + 1]).at(2), c.frames[k]);
    EXPECT_EQ(again.file("out/run.frames"), first.file("out/run.frames"));
  }
}

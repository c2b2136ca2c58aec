// Seeded collective runs of vornax on ZIF-8 prepared with TRANSFORM, keeping
// two of its zincs: the trial lines of collective trials (alone, grown, link
// rejected and passed), the statistics, the log's collective field, the
// frames with their overlap-filtered files, and identical runs for one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/zif8.h"

namespace {

// The two-zinc crystal prepared once: TRANSFORM, then its structure and bonds.
const RunResult& prepared()
{
  static const RunResult r = runvornax(
      {{"vnx.inp", std::string("title\nprepared\n/title\n") + zif8recipe +
                       "input\nstructure zif.cif\n/input\noption\nseed 1\ntransform\n/option\n"
                       "output\nstructure prep.cif\nbonding prep.bonds\n/output\n"},
       {"zif.cif", withzincs(readtextfile(datapath("p1/ZIF-8.cif")), 2)}},
      {"vnx.inp"});
  return r;
}

std::string collectiveinput(int seed)
{
  return std::string("title\ncollective test\n/title\n") + zif8recipe +
         "input\nstructure prep.cif\nbonding prep.bonds\n/input\n"
         "option\nseed " + std::to_string(seed) +
         "\nmcrun 300\nmcfreq 100\nmct 300\nmcsmall 0.3\nmcprob 1 4\ncollective 0.5 0.3\nlog 50\n/option\n"
         "output\nmcname zc\nlogname zc.log\nstructure never.cif\n/output\n";
}

RunResult collectiverun(int seed)
{
  EXPECT_EQ(prepared().status, 0) << prepared().errtext;
  return runvornax({{"vnx.inp", collectiveinput(seed)},
                    {"prep.cif", prepared().file("prep.cif")},
                    {"prep.bonds", prepared().file("prep.bonds")}},
                   {"vnx.inp"});
}

// One collective trial as its line shows it.
struct Collective {
  int size = 0;          // clusters in the group
  bool alone = false;    // "(00) ": the chosen cluster overlapped nothing
  bool linkpiece = false;
  int nL = -1;
  double pNoLink = 0, roll = 0;
  bool linkrejected = false;
  bool accepted = false;
};

bool endswith(const std::string& s, const std::string& tail)
{
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The collective trials of a run's error stream; every trial's text on one
// line (the last trial's split after its last-round note is joined back).
std::vector<Collective> collectives(const std::vector<std::string>& lines, int& singles)
{
  std::vector<Collective> out;
  singles = 0;
  const std::regex trialhead(R"(^Trial +\d+ (All of \d+ trials: last round\.)?)");
  const std::regex linkpiece(R"(nL: (\d+) p!L: (\d\.\d{3}) Roll: (\d\.\d{3}) , (rejecting\.|good; dE: +-?\d+\.\d{3} .*)$)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (line.rfind("Trial ", 0) != 0) continue;
    if (endswith(line, "trials: last round.") && i + 1 < lines.size()) line += lines[++i];
    std::smatch head;
    EXPECT_TRUE(std::regex_search(line, head, trialhead)) << line;
    const std::string rest = line.substr(static_cast<std::size_t>(head.length(0)));
    if (rest.rfind("Cluster ", 0) == 0) {
      ++singles;
      continue;
    }
    EXPECT_EQ(rest.rfind("Cluster@", 0), 0u) << line;
    // "Cluster@", the number in a field of 10, a blank, then the group's other members.
    EXPECT_TRUE(std::regex_search(rest, std::regex(R"(^Cluster@ {0,9}\d+ )"))) << line;
    Collective c;
    std::istringstream words(rest.substr(19));
    std::string w;
    c.size = 1;
    std::string after;
    while (words >> w) {
      if (w == "(00)") {
        c.alone = true;
        continue;
      }
      if (!w.empty() && w.find_first_not_of("0123456789") == std::string::npos) {
        ++c.size;
        continue;
      }
      std::getline(words, after);
      after = w + after;
      break;
    }
    EXPECT_FALSE(c.alone && c.size > 1) << line;
    std::smatch link;
    if (std::regex_search(after, link, linkpiece) && link.position(0) == 0) {
      c.linkpiece = true;
      c.nL = std::stoi(link[1]);
      c.pNoLink = std::stod(link[2]);
      c.roll = std::stod(link[3]);
      c.linkrejected = link[4] == "rejecting.";
      c.accepted = !c.linkrejected && (endswith(line, "Accepting.") || endswith(line, " , accepting."));
    } else {
      // Without a link piece the trial clashed (or its group was oversized).
      EXPECT_TRUE(std::regex_search(after, std::regex(R"(^Rejecting (clash with atom \d+\.|PROBLEMATIC \(oversized\) cluster\.)$)")))
          << line;
    }
    out.push_back(c);
  }
  return out;
}

std::string maskedtimes(const std::string& text)
{
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const char* timed : {"MCRUN start time ", "End MCRUN time:", "Elapsed run time "})
      if (line.rfind(timed, 0) == 0) line = timed;
    out += line + "\n";
  }
  return out;
}

std::map<std::string, std::string> filesof(const RunResult& r)
{
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(r.dir))
    files[entry.path().filename().string()] = readtextfile(entry.path().string());
  return files;
}

}  // namespace

TEST(CollectiveE2E, TrialLinesStatisticsLogAndFrames)
{
  const RunResult r = collectiverun(11);
  ASSERT_EQ(r.status, 0) << r.errtext.substr(r.errtext.size() > 3000 ? r.errtext.size() - 3000 : 0);
  int singles = 0;
  const std::vector<Collective> trials = collectives(r.lines, singles);
  ASSERT_EQ(static_cast<int>(trials.size()) + singles, 300);

  // Every kind of collective trial is there.
  int alone = 0, grown = 0, linkrejected = 0, linkpassed = 0;
  std::map<int, std::pair<int, int>> bysize;  // size -> made, accepted
  for (const Collective& c : trials) {
    alone += c.alone;
    grown += c.size > 1;
    linkrejected += c.linkrejected;
    linkpassed += c.linkpiece && !c.linkrejected;
    ++bysize[c.size].first;
    bysize[c.size].second += c.accepted;
    if (!c.linkpiece) continue;
    // p!L is 0.7 to the power nL; the roll rejects when above it.
    EXPECT_NEAR(c.pNoLink, std::pow(0.7, c.nL), 0.0005);
    if (std::fabs(c.roll - c.pNoLink) > 0.001) {
      EXPECT_EQ(c.linkrejected, c.roll > c.pNoLink);
    }
  }
  EXPECT_GT(alone, 0);
  EXPECT_GT(grown, 0);
  EXPECT_GT(linkrejected, 0);
  EXPECT_GT(linkpassed, 0);
  EXPECT_GT(singles, 0);

  // The statistics block counts the same groups, size by size.
  const int report = r.lineindex("Collective move statistics report:");
  const int end = r.lineindex("End of collective move statistics.");
  ASSERT_GE(report, 0) << r.errtext;
  ASSERT_GT(end, report);
  const int largest = bysize.rbegin()->first;
  ASSERT_EQ(end - report - 1, largest);
  for (int s = 1; s <= largest; ++s) {
    const auto counts = bysize.count(s) ? bysize[s] : std::pair<int, int>{0, 0};
    EXPECT_EQ(r.lines[static_cast<std::size_t>(report + s)],
              " Size " + std::to_string(s) + " Made: " + std::to_string(counts.first) +
                  " Accepted: " + std::to_string(counts.second));
  }
  int rejectedlinks = 0;
  for (const Collective& c : trials) rejectedlinks += c.linkrejected;
  EXPECT_TRUE(r.hasline("Link-rejected: " + std::to_string(rejectedlinks)));
  EXPECT_EQ(r.lines.back(), "I am going to- or I am about to- die; either expression is correct.");

  // The log: a line every 50 trials with the collective field, then the closing block.
  std::istringstream log(r.file("zc.log"));
  std::vector<std::string> loglines;
  for (std::string line; std::getline(log, line);) loglines.push_back(line);
  ASSERT_GE(loglines.size(), 6u);
  const std::regex logline(R"(^(\d+) \S+ (\d+) (\d+) (\d+) (\d+) Collective: ((\d+):(\d+):(\d+) )+$)");
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(loglines[static_cast<std::size_t>(k)]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(loglines[static_cast<std::size_t>(k)], m, logline));
    EXPECT_EQ(std::stoi(m[1]), 50 * (k + 1));
    EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[5]), 50 * (k + 1));  // accepted + rejected
  }
  // The last log line's collective field holds the final counts, size by size.
  std::string field;
  for (int s = 1; s <= largest; ++s) {
    const auto counts = bysize.count(s) ? bysize[s] : std::pair<int, int>{0, 0};
    field += std::to_string(s) + ":" + std::to_string(counts.first) + ":" + std::to_string(counts.second) + " ";
  }
  EXPECT_TRUE(endswith(loglines[5], "Collective: " + field)) << loglines[5];
  const std::vector<std::string> closing(loglines.begin() + 6, loglines.end());
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back(), "Thank you and goodnight.");
  EXPECT_NE(std::find(closing.begin(), closing.end(), "Collective move statistics report:"), closing.end());

  // Frames at 100, 200 and 300, each with its overlap-filtered file; no
  // final overlap file and no output structure after a run. Without
  // potentials the moved clusters drift apart, so later frames hold fewer
  // overlapping clusters.
  int filtered = 0;
  for (const char* n : {"00000100", "00000200", "00000300"}) {
    const std::string frame = std::string("zc") + n + ".cif";
    SCOPED_TRACE(frame);
    ASSERT_TRUE(r.exists(frame));
    ASSERT_TRUE(r.exists(frame + "overlap.cif"));
    const std::string ov = r.file(frame + "overlap.cif");
    EXPECT_EQ(ov.rfind("# This CIF file was created from an XTL file " + frame + " overlap-filtered file\n\ndata_" +
                           frame + "overlap.cif\n",
                       0),
              0u);
    // Every atom row of the filtered file is a row of the frame.
    const std::string full = r.file(frame);
    std::istringstream rows(ov.substr(ov.find("_atom_site_fract_z\n") + 19));
    int count = 0;
    for (std::string row; std::getline(rows, row); ++count) EXPECT_NE(full.find("\n" + row + "\n"), std::string::npos) << row;
    filtered += count;
    EXPECT_TRUE(r.hasline("Writing " + frame));
  }
  EXPECT_GT(filtered, 0);
  EXPECT_FALSE(r.exists("overlap.cif"));
  EXPECT_FALSE(r.exists("never.cif"));
}

TEST(CollectiveE2E, SameSeedSameFilesAndLines)
{
  const RunResult a = collectiverun(5);
  const RunResult b = collectiverun(5);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(maskedtimes(a.errtext), maskedtimes(b.errtext));
  const std::map<std::string, std::string> fa = filesof(a), fb = filesof(b);
  ASSERT_EQ(fa.size(), fb.size());
  for (const auto& [name, text] : fa) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fb.count(name));
    EXPECT_EQ(name == "zc.log" ? maskedtimes(text) : text, name == "zc.log" ? maskedtimes(fb.at(name)) : fb.at(name));
  }
  EXPECT_TRUE(fa.count("zc00000300.cifoverlap.cif"));
  // A different seed makes a different run.
  const RunResult c = collectiverun(6);
  ASSERT_EQ(c.status, 0);
  EXPECT_NE(fa.at("zc00000300.cif"), c.file("zc00000300.cif"));
}

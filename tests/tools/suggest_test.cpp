// The lines vornax-cif import suggests, used alone, on every framework of
// data/: the polyhedra and clusters the chemistry expects, a clash report in
// which only TRANSFORM's copies stand, and a Metropolis run of small moves on
// the prepared structure with the generated UFF table that accepts most of
// them.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "support/e2e.h"
#include "support/text.h"

namespace {

RunResult runcif(const std::map<std::string, std::string>& files, const std::vector<std::string>& args)
{
  return runprogram(VORNAX_CIF_EXE, files, args);
}

// The text between the first line "element" and "End of suggested lines.".
std::string suggestedlines(const std::string& report)
{
  const std::size_t from = report.find("\nelement\n");
  const std::size_t to = report.find("End of suggested lines.\n");
  if (from == std::string::npos || to == std::string::npos || to < from) return "";
  return report.substr(from + 1, to - from - 1);
}

// The lines of one kind of block ("element", "poly", "bond", "option"), all
// such blocks in order.
std::string blocks(const std::string& lines, const std::string& kind)
{
  std::istringstream in(lines);
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    const bool opens = line == kind || line.rfind(kind + " ", 0) == 0;
    if (!inside && opens) inside = true;
    if (inside) out += line + "\n";
    if (inside && line == "/" + kind) inside = false;
  }
  return out;
}

int foundcount(const RunResult& r, const std::string& before, const std::string& after)
{
  for (const std::string& line : r.lines)
    if (line.rfind(before, 0) == 0 && line.size() > before.size() + after.size() &&
        line.compare(line.size() - after.size(), after.size(), after) == 0)
      return std::stoi(line.substr(before.size()));
  return -1;
}

long long statline(const RunResult& r, const std::string& head)
{
  for (const std::string& line : r.lines)
    if (line.rfind(head, 0) == 0) return std::stoll(line.substr(head.size()));
  return -1;
}

// Atoms of the prepared structure that the run never tests for clashes: an
// atom of a reactive element whose bonds all go to metals (the copies
// TRANSFORM made, and an atom shared by metals only).
std::set<int> virtualatoms(const std::string& bondfile, const std::set<std::string>& reactive,
                           const std::set<std::string>& metals)
{
  std::map<int, std::string> name;
  std::map<int, bool> tometalonly;
  std::istringstream in(bondfile);
  int a = 0, b = 0, kind = 0;
  std::string an, bn;
  while (in >> a >> b >> kind >> an >> bn) {
    name[a] = an;
    name[b] = bn;
    if (!tometalonly.count(a)) tometalonly[a] = true;
    if (!tometalonly.count(b)) tometalonly[b] = true;
    tometalonly[a] = tometalonly[a] && metals.count(bn) > 0;
    tometalonly[b] = tometalonly[b] && metals.count(an) > 0;
  }
  std::set<int> out;
  for (const auto& [atom, only] : tometalonly)
    if (only && reactive.count(name[atom])) out.insert(atom);
  return out;
}

struct Framework {
  const char* file;  // under data/
  int polyhedra;
  int clusters;
  const char* why;
};

// Counts from the formulas: one cluster per metal (its polyhedron, or its
// shell when no shape fits) and one per linker.
const Framework frameworks[] = {
    {"original/ZIF-8.cif", 12, 36, "Zn12: 12 ZnN4 + 24 mIm"},
    {"original/ZIF-1.cif", 8, 24, "Zn8: 8 ZnN4 + 16 Im"},
    {"original/IRMOF-1.cif", 32, 56, "Zn32: 32 ZnO4 (the mu4-O split four ways) + 24 BDC"},
    {"original/Cu-BTC.cif", 48, 80, "Cu48: 48 CuO4 squares + 32 BTC"},
    {"original/UiO66_Zr_opt.cif", 0, 64, "Zr24: 24 ZrO8 (no shape) + 24 BDC + 16 mu3-OH"},
    // The NOTE frees the BDC of the 6.8 A cell in the 2 x 1 x 1 supercell.
    {"original/MIL-47.cif", 8, 16, "V8 in 2x1x1: 8 VO6 + 8 BDC"},
    {"p1/ZIF-8-primitive.cif", 6, 18, "Zn6: 6 ZnN4 + 12 mIm"},
    {"p1/IRMOF-1-primitive.cif", 8, 14, "Zn8: 8 ZnO4 + 6 BDC"},
    {"p1/HKUST-1-primitive.cif", 12, 20, "Cu12: 12 CuO4 + 8 BTC"},
    {"p1/UiO-66-primitive.cif", 0, 16, "Zr6: 6 ZrO8 + 6 BDC + 4 mu3-OH"},
    {"p1/MIL-47-2x1x1.cif", 8, 16, "V8: 8 VO6 + 8 BDC"},
};

}  // namespace

TEST(VornaxCifSuggestions, EveryFrameworkGetsItsClustersNoClashAndFreeSmallMoves)
{
  for (const Framework& fw : frameworks) {
    SCOPED_TRACE(std::string(fw.file) + " (" + fw.why + ")");
    RunResult imported = runcif({{"in.cif", readtextfile(datapath(fw.file))}}, {"import", "in.cif", "in.cif"});
    ASSERT_EQ(imported.status, 0) << imported.errtext;
    std::string structure = imported.file("in.cif");
    // Follow the NOTE's supercell, exactly as it is given in the report.
    const std::size_t note = imported.outtext.find("vornax-cif supercell in.cif ");
    if (note != std::string::npos) {
      std::istringstream words(imported.outtext.substr(note));
      std::string tool, command, in, out, na, nb, nc;
      words >> tool >> command >> in >> out >> na >> nb >> nc;
      RunResult big = runcif({{"in.cif", structure}}, {"supercell", "in.cif", "in.cif", na, nb, nc});
      ASSERT_EQ(big.status, 0) << big.errtext;
      structure = big.file("in.cif");
    }
    const std::string lines = suggestedlines(imported.outtext);
    ASSERT_FALSE(lines.empty()) << imported.outtext;

    const std::string prepare = "title\nprepared\n/title\n" + lines +
                                "input\nstructure in.cif\n/input\n"
                                "output\nstructure prep.cif\nbonding prep.bonds\nmismatch prep.mismatch\n/output\n";
    RunResult prep = runvornax({{"prep.inp", prepare}, {"in.cif", structure}}, {"prep.inp"});
    ASSERT_EQ(prep.status, 0) << prep.errtext;
    EXPECT_EQ(foundcount(prep, "Found ", " polyhedra."), fw.polyhedra);
    EXPECT_EQ(foundcount(prep, "Found ", " total clusters."), fw.clusters);

    // The clash report lists pairs of atoms in different clusters closer than
    // their radii; the copies TRANSFORM makes sit on their source atom, so
    // every copy stands there whatever the radii. No other pair may.
    std::set<std::string> reactive, metals;
    {
      std::istringstream in(blocks(lines, "element"));
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream split(line);
        std::vector<std::string> w;
        for (std::string word; split >> word;) w.push_back(word);
        if (w.size() > 2 && w[2] == "reactive") reactive.insert(w[0]);
        if (w.size() > 2 && w[2] == "metal") metals.insert(w[0]);
      }
    }
    const std::set<int> copies = virtualatoms(prep.file("prep.bonds"), reactive, metals);
    const std::string report = prep.file("prep.mismatch");
    const std::size_t list = report.find("Clash list:\n");
    ASSERT_NE(list, std::string::npos);
    std::istringstream clashes(report.substr(list + 12));
    int a = 0, b = 0, real = 0, listed = 0;
    std::string an, bn, rest;
    while (clashes >> a >> an >> b >> bn && std::getline(clashes, rest)) {
      ++listed;
      if (!copies.count(a) && !copies.count(b)) {
        ++real;
        ADD_FAILURE() << "clash between atoms " << a << " " << an << " and " << b << " " << bn << rest;
      }
    }
    EXPECT_EQ(real, 0);

    // 10^4 small moves of 0.1 A at 298 K with the generated table.
    std::string joints;
    for (const std::string& e : reactive) joints += (joints.empty() ? "" : ",") + e;
    std::vector<std::string> args = {"potentials", "prep.cif", "--cutoff", "8", "-o", "run.pot"};
    if (!joints.empty()) args.insert(args.end(), {"--joints", joints});
    RunResult pot = runcif({{"prep.cif", prep.file("prep.cif")}}, args);
    ASSERT_EQ(pot.status, 0) << pot.errtext;
    const std::string run = "title\nrun\n/title\n" + blocks(lines, "element") + blocks(lines, "poly") +
                            blocks(lines, "bond") +
                            "input\nstructure prep.cif\nbonding prep.bonds\nmcpot run.pot\n/input\n"
                            "option\nseed 2026\nmcrun 10000\nmct 298\nmcsmall 0.1\nmcprob 0 1\nmcfreq 10000\n"
                            "/option\noutput\nmcname run\n/output\n";
    RunResult mc = runvornax(
        {{"run.inp", run}, {"prep.cif", prep.file("prep.cif")}, {"prep.bonds", prep.file("prep.bonds")},
         {"run.pot", pot.file("run.pot")}},
        {"run.inp"});
    ASSERT_EQ(mc.status, 0) << mc.errtext.substr(0, 2000);
    const long long accepted = statline(mc, "Accepted: "), clashed = statline(mc, "Clash-rejected: ");
    const double ratio = accepted / 1e4;
    std::cout << "[ acceptance ] " << fw.file << ": " << fw.polyhedra << " polyhedra, " << fw.clusters
              << " clusters; " << accepted << " of 10000 small moves of 0.1 A accepted (" << 100 * ratio
              << "%), " << clashed << " clash-rejected\n";
    EXPECT_GT(ratio, 0.20);
  }
}

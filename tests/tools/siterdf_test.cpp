// The RDF of every framework site, one atom per site: the study writes it
// for the prepared structure, and it holds the framework atoms the run's RDF
// leaves out (every copy of the mu3-O of UiO-66 and of the mu4-O of IRMOF-1
// is a reactive virtual atom), while the run's own RDF files stay as they
// are. vornax-plot draws its g(r) over the sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/text.h"

namespace {

// Pairs of an RDF file ("r count" per line) in bins below r.
long pairsbelow(const std::string& text, double r)
{
  std::istringstream in(text);
  double lower = 0;
  long n = 0, total = 0;
  while (in >> lower >> n)
    if (lower < r - 1e-9) total += n;
  return total;
}

}  // namespace

TEST(SiteRdf, PreparedFrameworksCountEverySiteOnce)
{
  struct Case {
    const char* cif;
    const char* partial;       // the metal-oxygen file
    const char* sites;         // the report's line
    long sitepairs, runpairs;  // metal-O pairs below 2.8 A: site RDF, the run's RDF
  };
  const std::vector<Case> cases = {
      // 24 Zr, each with 4 mu3-O and 4 carboxylate O: 192; the run's RDF has the 96 carboxylate
      // pairs and half the mu3-O ones, whose linker-side copy (the O of the OH) it keeps.
      {"UiO66_Zr_opt.cif", "o-zr", "Sites per element: c 192 h 112 o 128 zr 24", 192, 144},
      // 32 Zn, each with 3 carboxylate O and the mu4-O (8 of them): 128; the run's RDF has no mu4-O.
      {"IRMOF-1.cif", "zn-o", "Sites per element: zn 32 o 104 c 192 h 96", 128, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cif);
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"in.cif", readtextfile(datapath(std::string("original/") + c.cif))}},
                             {"import", "in.cif", "--study", "s", "--trials", "400"});
    ASSERT_EQ(r.status, 0) << r.errtext;
    const std::string dir = r.dir + "/s";
    const std::vector<std::string> out = splitlines(r.outtext);
    const auto at = std::find(out.begin(), out.end(), "Site RDF prepared-sites.*.rdf: vornax-cif rdf prepared.cif "
                                                      "prepared-sites");
    ASSERT_NE(at, out.end()) << r.outtext;
    ASSERT_LT(at + 1, out.end());
    EXPECT_EQ(*(at + 1), c.sites);
    EXPECT_EQ(pairsbelow(readtextfile(dir + "/prepared-sites." + c.partial + ".rdf"), 2.8), c.sitepairs);
    // The README gives it and its picture first among the RDF commands.
    const std::string readme = readtextfile(dir + "/README");
    EXPECT_NE(readme.find("  vornax-plot rdf prepared-sites --gr --sites --cif prepared.cif -o rdf.png"),
              std::string::npos) << readme;
    EXPECT_NE(readme.find("  vornax-cif rdf run00000400.cif run-sites"), std::string::npos) << readme;

    // The RDF OPTION rdf writes for the same structure, read with the study's
    // own blocks: the virtual atoms left out, as before.
    std::string inp = readtextfile(dir + "/run.inp");
    inp = inp.substr(0, inp.find("option\n")) + "option\nrdf\n/option\noutput\nrdfname prep\n/output\n";
    RunResult plain = runvornax({{"rdf.inp", inp},
                                 {"prepared.cif", readtextfile(dir + "/prepared.cif")},
                                 {"prepared.bonds", readtextfile(dir + "/prepared.bonds")},
                                 {"run.pot", readtextfile(dir + "/run.pot")}},
                                {"rdf.inp"});
    ASSERT_EQ(plain.status, 0) << plain.errtext.substr(0, 2000);
    EXPECT_EQ(pairsbelow(plain.file("prep." + std::string(c.partial) + ".rdf"), 2.8), c.runpairs);

    // vornax-plot's g(r) over the sites.
    int status = -1;
    const std::string said = runcommand("cd '" + dir + "' && /usr/bin/python3 '" VORNAX_SOURCE_DIR
                                        "/scripts/vornax-plot' rdf prepared-sites --gr --sites --cif prepared.cif "
                                        "-o rdf.png 2>&1",
                                        status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(std::filesystem::exists(dir + "/rdf.png")) << said;
  }
}

TEST(SiteRdf, RefusalsSayWhatIsWrong)
{
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the last line of the error stream
  };
  const std::vector<Case> cases = {
      {{"rdf", "none.cif", "b"}, "Problem! Cannot read file none.cif"},
      {{"rdf", "z.cif", "b", "--bin", "0"}, "ERROR: --bin needs a positive distance in angstrom."},
      {{"rdf", "z.cif", "b", "--range"}, "ERROR: --range needs a positive distance in angstrom."},
      {{"rdf", "z.cif"}, "       vornax-cif export [--run RUN.inp] [--keep-copies] [FRAME.cif...] OUT.xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = runprogram(VORNAX_CIF_EXE, {{"z.cif", readtextfile(datapath("p1/ZIF-8.cif"))}}, c.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), c.line);
    EXPECT_FALSE(r.exists("b.total.rdf"));
  }
  // ZIF-8 in P1 has no copies: every atom is a site.
  RunResult ok = runprogram(VORNAX_CIF_EXE, {{"z.cif", readtextfile(datapath("p1/ZIF-8.cif"))}},
                            {"rdf", "z.cif", "b", "--range", "4"});
  ASSERT_EQ(ok.status, 0) << ok.errtext;
  EXPECT_EQ(ok.errtext, "");
  EXPECT_EQ(splitlines(ok.outtext),
            (std::vector<std::string>{"Sites per element: c 96 h 120 n 48 zn 12",
                                      "276 atoms of z.cif on 276 sites (0 atoms on the site of an earlier one, "
                                      "within 0.5 A, counted once).",
                                      "Wrote b.total.rdf and 10 partial RDF files (bin 0.1 A, range 4 A)."}));
  EXPECT_TRUE(ok.exists("b.n-zn.rdf") || ok.exists("b.zn-n.rdf"));
}

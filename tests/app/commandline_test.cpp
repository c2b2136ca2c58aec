// The command line a user expects (--help, -h, --version), and keyword typos
// in a real run: named on the error stream, the run otherwise unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

TEST(CommandLine, HelpAndVersionAnswerOnTheStandardOutput)
{
  RunResult help = runvornax({}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errtext, "");
  const std::vector<std::string> text = splitlines(help.outtext);
  ASSERT_GE(text.size(), 3u) << help.outtext;
  EXPECT_EQ(text.front(), "Usage: vornax [--quiet] [--progress] [COMMANDFILE]");
  EXPECT_NE(help.outtext.find("P1 CIF"), std::string::npos);
  EXPECT_NE(help.outtext.find("vnx.inp when none is given"), std::string::npos);
  EXPECT_NE(help.outtext.find("README.md"), std::string::npos);
  EXPECT_NE(help.outtext.find("docs/reference.md"), std::string::npos);
  EXPECT_NE(help.outtext.find("\n  --version              show the version\n"), std::string::npos);
  EXPECT_NE(help.outtext.find("\n  --resume CHECKPOINT    continue the run"), std::string::npos);
  EXPECT_EQ(text.back(), "status is then 128 plus the signal's number (143 for SIGTERM).");

  // -h is the same text; words after it change nothing.
  RunResult shorter = runvornax({}, {"-h", "vnx.inp"});
  EXPECT_EQ(shorter.status, 0);
  EXPECT_EQ(shorter.outtext, help.outtext);
  EXPECT_EQ(shorter.errtext, "");

  RunResult version = runvornax({}, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.outtext, std::string("vornax ") + VORNAX_VERSION + "\n");
  EXPECT_EQ(version.outtext, "vornax 0.9.0\n");
  EXPECT_EQ(version.errtext, "");
}

TEST(CommandLine, UnknownOptionsAreRefusedWithTheUsage)
{
  RunResult help = runvornax({}, {"--help"});
  // A command file named like an option is left alone: nothing is read.
  const std::map<std::string, std::string> files = {{"-v", "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\n"}};
  for (const char* name : {"-v", "--helpme", "-H", "--frobnicate", "-"}) {
    SCOPED_TRACE(name);
    RunResult r = runvornax(files, {name});
    if (std::string(name) == "-") {
      // A lone "-" is no option; it names a file like any other word.
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.hasline("Problem! Cannot read file -")) << r.errtext;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.outtext, "");
    EXPECT_EQ(r.errtext, std::string("vornax: unknown option ") + name + "\n" + help.outtext);
  }
  // After a known option an unknown one is refused alike.
  RunResult late = runvornax(files, {"--quiet", "--frobnicate"});
  EXPECT_EQ(late.status, 2);
  ASSERT_FALSE(late.lines.empty());
  EXPECT_EQ(late.lines[0], "vornax: unknown option --frobnicate");
  // The file is still reachable by a path or after "--".
  for (const std::vector<std::string>& args : {std::vector<std::string>{"./-v"}, std::vector<std::string>{"--", "-v"}}) {
    SCOPED_TRACE(args.back());
    RunResult r = runvornax(files, args);
    EXPECT_EQ(r.status, 0) << r.errtext;
    EXPECT_TRUE(r.hasline("Reading input from file " + args.back())) << r.errtext;
  }
  // A word that does not begin with "-" names the command file.
  RunResult plain = runvornax({}, {"help"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_TRUE(plain.hasline("Problem! Cannot read file help")) << plain.errtext;
}

// A typo in the first word of an INPUT, OPTION or OUTPUT line used to drop
// that input or output silently, status 0.
TEST(CommandLine, KeywordTyposAreNamedAndChangeNothingElse)
{
  const std::string head = "element\nzn 1.1 metal\nn 0.8 reactive\nc 0.7\nh 0.4\n/element\n"
                           "poly\ntet zn n 1.987\n/poly\n";
  const std::string good = head + "input\nstructure zif.cif\n/input\noption\nseed 5\n/option\n"
                                  "output\nstructure s.cif\npoly p.txt\n/output\n";
  const std::string typos = head + "input\nstructure zif.cif\nbondnig b.txt\n/input\n"
                                   "option\nseed 5\nrfd\nAngels 3\n/option\n"
                                   "output\nstructure s.cif\npoly p.txt\nangels a.txt\n/output\n";
  const std::string zif = readtextfile(datapath("p1/ZIF-8.cif"));
  RunResult plain = runvornax({{"vnx.inp", good}, {"zif.cif", zif}}, {"vnx.inp"});
  RunResult typo = runvornax({{"vnx.inp", typos}, {"zif.cif", zif}}, {"vnx.inp"});
  ASSERT_EQ(plain.status, 0) << plain.errtext;
  EXPECT_EQ(typo.status, 0) << typo.errtext;
  const std::vector<std::string> warnings = {
      "WARNING: unknown keyword in INPUT block, line ignored: bondnig b.txt",
      "WARNING: unknown keyword in OPTION block, line ignored: rfd",
      "WARNING: unknown keyword in OPTION block, line ignored: angels 3",
      "WARNING: unknown keyword in OUTPUT block, line ignored: angels a.txt",
  };
  // The typo run says exactly the plain run's lines and the four warnings.
  std::vector<std::string> rest;
  std::size_t next = 0;
  for (const std::string& line : typo.lines) {
    if (next < warnings.size() && line == warnings[next]) {
      ++next;
      continue;
    }
    rest.push_back(line);
  }
  EXPECT_EQ(next, warnings.size()) << typo.errtext;
  EXPECT_EQ(rest, plain.lines);
  EXPECT_EQ(typo.file("s.cif"), plain.file("s.cif"));
  EXPECT_EQ(typo.file("p.txt"), plain.file("p.txt"));
  EXPECT_FALSE(typo.exists("a.txt"));
  EXPECT_FALSE(typo.exists("zif.total.rdf"));
}

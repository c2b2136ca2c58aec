// Bond files: reading, writing, applying to atoms and rebuilding the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <vornax/bonding/bonds.h>
#include <vornax/bonding/records.h>
#include "bonding/capture.h"
#include "support/e2e.h"

using namespace vornax;

namespace {

// The process id keeps test processes that run side by side from sharing a file. Binary mode
// writes line ends exactly as given, which the CR LF case relies on. The unnamed stream is
// destroyed at the end of its statement, so the text is flushed and the file closed before the
// path is returned. The caller removes the file.
std::string tempfile(const std::string& name, const std::string& text)
{
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("vornax_bondfile_" + std::to_string(getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

void expectsamebonds(const std::vector<Bondline>& got, const std::vector<Bondline>& want)
{
  // A failed ASSERT leaves this helper but not the test that called it. It is needed here so that
  // the loop does not index past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "bond " << i);
    EXPECT_EQ(got[i].a, want[i].a);
    EXPECT_EQ(got[i].b, want[i].b);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].aname, want[i].aname);
    EXPECT_EQ(got[i].bname, want[i].bname);
  }
}

}  // namespace

// Atoms are stored counting from 0 and printed counting from 1, so (0, 11) prints as "1 12" and an
// index of -1 prints as 0.
TEST(BondFile, PrintedLineLayout)
{
  EXPECT_EQ(Bondline(0, 11, 5, "zn", "n").printbond(), "1 12   5  zn n");
  EXPECT_EQ(Bondline(-1, 2, 6, "o", "c").printbond(), "0 3   6  o c");
  // A default Bondline holds atoms 0 and 0, kind 5 and empty names, so the line ends in the bare
  // separators.
  const Bondline fresh;
  EXPECT_EQ(fresh.printbond(), "1 1   5   ");
}

TEST(BondFile, WrittenAndReadBackGivesTheSameList)
{
  // The list holds a repeated bond, a pair with the higher atom first and a large index. File
  // reading and writing know nothing of the structure, so all of these must come back unsorted and
  // unmerged.
  const std::vector<Bondline> bonds{{0, 3, 5, "zn", "n"}, {2, 1, 6, "c", "c"}, {0, 3, 5, "zn", "n"},
                                    {99, 4, 6, "h", "o"}};
  const std::string path = tempfile("roundtrip.txt", "");
  // Starts with a bond that is not in the file, to show that reading replaces the list and does
  // not append to it.
  std::vector<Bondline> back{{5, 5, 5, "x", "y"}};
  {
    StderrCapture err;
    ASSERT_TRUE(writebonding(err.log, path, bonds));
    ASSERT_TRUE(readbonds(err.log, path, back));
    EXPECT_EQ(err.lines(), (std::vector<std::string>{"Writing bonding to " + path,
                                                     "Seeking to read bonding from " + path}));
  }
  expectsamebonds(back, bonds);
  EXPECT_EQ(readtextfile(path), "1 4   5  zn n\n3 2   6  c c\n1 4   5  zn n\n100 5   6  h o\n");
  std::remove(path.c_str());
}

TEST(BondFile, LineRules)
{
  // Upper case is lowered, extra words ignored, blank lines skipped, numbers
  // read from the front of their word, a word without digits counts as 0,
  // a CR LF line end reads as LF.
  const std::string path = tempfile("rules.txt",
                                    "1 2 5 ZN N extra words\n"
                                    "\n"
                                    " \t \n"
                                    "3x 4.9 6kind c h\n"
                                    "one -2 5 c h\r\n"
                                    "\t7\t8\t5\to\tc\n");
  std::vector<Bondline> bonds;
  {
    StderrCapture err;
    ASSERT_TRUE(readbonds(err.log, path, bonds));
  }
  // The fourth line, "3x 4.9 6kind", reads as 3, 4 and 6, and the atoms drop by one to 2 and 3. In
  // the next, "one" counts as 0 and becomes -1, and -2 becomes -3. Reading does not reject such
  // indices; bondsintoatoms does, once there is a structure to compare with.
  expectsamebonds(bonds, {{0, 1, 5, "zn", "n"}, {2, 3, 6, "c", "h"}, {-1, -3, 5, "c", "h"}, {6, 7, 5, "o", "c"}});
  std::remove(path.c_str());
}

// The second line has four words where five are needed. The bond before it is kept, and the valid
// line after it is not read.
TEST(BondFile, ShortLineStopsReadingAndKeepsEarlierBonds)
{
  const std::string path = tempfile("short.txt", "1 2 5 zn n\n2 3 5 N\n3 4 5 c c\n");
  std::vector<Bondline> bonds;
  StderrCapture err;
  EXPECT_FALSE(readbonds(err.log, path, bonds));
  // The message shows "n" although the file has "N", so the line is lowered before it is checked.
  EXPECT_EQ(err.lines().back(), "Error: malformed line 2 3 5 n in bond file ");
  expectsamebonds(bonds, {{0, 1, 5, "zn", "n"}});
  std::remove(path.c_str());
}

TEST(BondFile, MissingFileAndUnwritableFile)
{
  std::vector<Bondline> bonds{{0, 1, 5, "a", "b"}};
  StderrCapture err;
  EXPECT_FALSE(readbonds(err.log, "/nonexistent/bonds.txt", bonds));
  // The list is emptied even when the file cannot be opened, so a caller cannot go on with old
  // bonds by mistake.
  EXPECT_TRUE(bonds.empty());
  EXPECT_FALSE(writebonding(err.log, "/nonexistent/out.txt", {{0, 1, 5, "a", "b"}}));
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"Seeking to read bonding from /nonexistent/bonds.txt",
                                                   "Problem! Cannot read file /nonexistent/bonds.txt",
                                                   "Writing bonding to /nonexistent/out.txt",
                                                   "ERROR: cannot write file /nonexistent/out.txt: No such file or directory"}));
}

TEST(BondsIntoAtoms, AppliesInOrderWarnsOnSpeciesAndMarksKindSix)
{
  Structure s = namedatoms({"zn", "o", "c", "h"});
  StderrCapture err;
  // A name that disagrees with the structure gives a warning, and the bond is made all the same.
  // The first and last lines join the same pair, and both count.
  ASSERT_TRUE(bondsintoatoms(err.log, s, {{0, 1, 6, "zn", "o"}, {1, 2, 5, "n", "c"}, {2, 3, 5, "c", "x"}, {0, 1, 5, "zn", "o"}}));
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{"WARNING: bond input disagrees on species of atom 2 ( bond n , xtl o )",
                                      "WARNING: bond input disagrees on species of atom 4 ( bond x , xtl h )"}));
  // Atom 1 appears twice because repeated lines are not merged. Both atoms of the kind-6 line get
  // rigid 3, while atom 2, found in kind-5 lines only, keeps 0.
  EXPECT_EQ(s.atoms[0].bondto, (std::vector<int>{1, 1}));
  EXPECT_EQ(s.atoms[1].bondto, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(s.atoms[2].bondto, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.atoms[3].bondto, (std::vector<int>{2}));
  EXPECT_EQ(s.atoms[0].rigid, 3);
  EXPECT_EQ(s.atoms[1].rigid, 3);
  EXPECT_EQ(s.atoms[2].rigid, 0);
}

TEST(BondsIntoAtoms, MissingAtomIsFatalAndEarlierBondsStay)
{
  struct Case { Bondline bad; std::string message; };
  // With three atoms the valid indices are 0 to 2, so -1 and 3 are the nearest bad ones. The last
  // two are extremes: the message adds 1, and 2147483646 is the largest index for which that still
  // fits in an int.
  const Case cases[] = {
      {{-1, 1, 5, "zn", "o"}, "FATAL: bond input references atom 0 which isn't there."},
      {{0, 3, 5, "zn", "o"}, "FATAL: bond input references atom 4 which isn't there."},
      {{INT32_MIN, 3, 5, "zn", "o"}, "FATAL: bond input references atom -2147483647 which isn't there."},
      {{1, 2147483646, 5, "o", "o"}, "FATAL: bond input references atom 2147483647 which isn't there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Structure s = namedatoms({"zn", "o", "c"});
    StderrCapture err;
    // The bad line stands between two good ones. Atom 0 must keep its bond to atom 2, and atom 1
    // must stay without bonds because the last line is never applied.
    EXPECT_FALSE(bondsintoatoms(err.log, s, {{0, 2, 5, "zn", "c"}, c.bad, {1, 2, 5, "o", "c"}}));
    EXPECT_EQ(err.lines(), std::vector<std::string>{c.message});
    EXPECT_EQ(s.atoms[0].bondto, std::vector<int>{2});
    EXPECT_TRUE(s.atoms[1].bondto.empty());
  }
}

TEST(FormBondLines, OncePerBondFromLowerAtomWithKinds)
{
  // Atoms 0 and 1 are in a kind-6 line, 2 in none, 3 and 4 each in some
  // kind-6 line, so their kind-5 line comes back as kind 6.
  Structure s = namedatoms({"a", "b", "c", "d", "e", "f"});
  StderrCapture err;
  ASSERT_TRUE(bondsintoatoms(err.log, s, {{0, 1, 6, "a", "b"}, {2, 1, 5, "c", "b"}, {3, 5, 6, "d", "f"}, {4, 0, 6, "e", "a"},
                                {4, 3, 5, "e", "d"}, {2, 2, 5, "c", "c"}}));
  // The list starts with a stale entry that formbondlines has to drop.
  std::vector<Bondline> lines{{7, 7, 7, "x", "x"}};
  formbondlines(s, lines);
  expectsamebonds(lines, {{0, 1, 6, "a", "b"}, {0, 4, 6, "a", "e"}, {1, 2, 5, "b", "c"}, {2, 2, 5, "c", "c"},
                          {2, 2, 5, "c", "c"}, {3, 5, 6, "d", "f"}, {3, 4, 6, "d", "e"}});

  // The same list is passed in still holding the seven lines from above, and a structure without
  // bonds must empty it.
  Structure none = namedatoms({"a", "b"});
  formbondlines(none, lines);
  EXPECT_TRUE(lines.empty());
}

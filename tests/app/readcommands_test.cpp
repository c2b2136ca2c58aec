// The command file reader seen from outside: each block's lines and the exact
// confirmations and complaints the real program writes for them.
#include <gtest/gtest.h>

#include "app/commandfile_support.h"

using namespace vornax;

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
  std::string body;  // the block's data lines
  Lines expected;    // the reader's lines after the block's confirmation
};

// Runs each body inside the block and compares everything the reader wrote.
void checkblock(const std::string& opening, const std::string& confirmation, const std::vector<LineCase>& cases)
{
  // Each case gets its own run, so nothing set by one body can carry over into the next, and line
  // numbers start afresh.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << opening << " block with:\n" << c.body);
    // The closing word is a slash plus the first word of the opening line: "bond within 2.5" has
    // its first space at index 4 and gives "/bond". With no space, `find` returns `npos` and
    // `substr` takes the whole string, so "title" gives "/title".
    std::string closing = "/";
    closing += opening.substr(0, opening.find(' '));
    // Nothing is put between the body and the closing word, so each body must end with its own
    // line feed. Without it "relax" would run into "/option" and the block would never be closed.
    RunResult r = runcommands(opening + "\n" + c.body + closing + "\n");
    // The whole list is compared, so a missing, extra, repeated or reordered line fails the case,
    // not just a wrong one.
    Lines expected{confirmation};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(readeroutput(r), expected) << r.errtext;
    // Matching output alone would not show that the reader went on to accept the file; this line
    // must appear even when body lines were skipped or warned about.
    EXPECT_TRUE(r.hasline("Input okay, continuing."));
  }
}

}  // namespace

TEST(CommandFile, TitleLines)
{
  // Text is echoed in lower case but otherwise untouched: leading blanks, tabs and a trailing
  // comment stay. The two leading blanks of the second case follow the blank after the colon,
  // hence three in the expected text. Lines holding just a comment or white space print nothing.
  checkblock("title", "Found TITLE block.",
             {
                 {"Test run one\n", {"Title: test run one"}},
                 {"  Indented\tTabbed  # Comment Kept\n", {"Title:   indented\ttabbed  # comment kept"}},
                 {"first\nSecond\n", {"Title: first", "Title: second"}},
                 {"# only a comment\n\n   \t\n", {}},
                 // Opening words and unknown slash words are plain data inside a block.
                 {"element\n/unknown title\n", {"Title: element", "Title: /unknown title"}},
             });
}

TEST(CommandFile, BlockWordsIgnoreCase)
{
  // The title block is opened twice, and both openings are confirmed and read, so a block may be
  // repeated. "METAL" in capitals must be recognised just as "Metal" is in the element cases.
  RunResult r = runcommands("TITLE\nOne\n/TITLE\nTitle\nTwo\n/Title\nElement\nZN 1.2 METAL\n/ELEMENT\n");
  EXPECT_EQ(readeroutput(r), (Lines{"Found TITLE block.", "Title: one", "Found TITLE block.", "Title: two",
                                    "Found ELEMENT block.", "Found element zn , 1.2", "Element zn is METAL."}))
      << r.errtext;
}

TEST(CommandFile, ElementLines)
{
  // The radius must begin with a digit, so "-1.0" and ".7" are skipped. Words after "#" don't
  // count: "Fe 1.3 # metal" gets no class, and "C # 0.7" is left with one word and draws the
  // name-and-radius warning. An unknown class such as "organic" is passed over without a message,
  // and a single letter, "m" or "r", is enough for a known one. Radii are printed as numbers, not
  // as typed, so 10.0 comes back as 10 and 0.000001 as 1e-06.
  checkblock("element", "Found ELEMENT block.",
             {
                 {"Zn 1.2 Metal # zinc\n", {"Found element zn , 1.2", "Element zn is METAL."}},
                 {"O 0.7 reactive\n", {"Found element o , 0.7", "Element o is REACTIVE."}},
                 {"N 0.8\n", {"Found element n , 0.8"}},
                 {"Fe 1.3 # metal\n", {"Found element fe , 1.3"}},
                 {"C 0.77 organic\n", {"Found element c , 0.77"}},
                 {"Co 1.25e0xyz m\n",
                  {"WARNING: vnx.inp line 2: 1.25e0xyz is read as 1.25e0; \"xyz\" after the number is ignored.",
                   "Found element co , 1.25", "Element co is METAL."}},
                 {"H 0.000001\nX 10.0 r\n", {"Found element h , 1e-06", "Found element x , 10", "Element x is REACTIVE."}},
                 {"Cu\n",
                  {"WARNING: vnx.inp line 2: cu: an element line is a name and a radius; no element is read from this "
                   "line."}},
                 {"C -1.0\n", {"Skipping line c -1.0 in element block."}},
                 {"C .7 Metal\n", {"Skipping line c .7 metal in element block."}},
                 {"C # 0.7\n",
                  {"WARNING: vnx.inp line 2: c # 0.7: an element line is a name and a radius; no element is read from "
                   "this line."}},
             });
}

TEST(CommandFile, InputLines)
{
  // Keywords match in any case, but file names must keep theirs, since "Frame.CIF" and "frame.cif"
  // may be different files. Skipped lines and warnings quote the lower-case text instead. A new
  // cell needs six numbers: in "10 10 10 90 90 # 90" the comment hides the sixth, so the line is
  // skipped.
  checkblock("input", "Found INPUT block.",
             {
                 {"structure Frame.CIF extra\n", {"Will read input structure from Frame.CIF"}},
                 {"BONDING My.Bonds\n", {"Will read input bonding from My.Bonds"}},
                 {"mcpot Pot.TXT\n", {"Will read MC potential from Pot.TXT"}},
                 {"new structure New.cif\n", {"New structure given in file New.cif"}},
                 {"new structure\n", {"Skipping line new structure in input block."}},
                 {"new cell 10 11 12 90 90 120\n", {"New cell params from line new cell 10 11 12 90 90 120"}},
                 {"New Cell 10 10 10 90 90 # 90\n", {"Skipping line new cell 10 10 10 90 90 # 90 in input block."}},
                 {"structure\n", {"Skipping line structure in input block."}},
                 // A typo in the first word is named; "new" is a keyword, so
                 // "new thing" stays silent.
                 {"strucutre x.cif\nnew thing\n",
                  {"WARNING: unknown keyword in INPUT block, line ignored: strucutre x.cif"}},
             });
}

TEST(CommandFile, BondLinesAndDistance)
{
  checkblock("bond within 2.5", "Found BOND block.",
             {
                 {"N n O\nzn\n",
                  {"This block: bondwithin set to 2.5", "Bonding: n n o",
                   "WARNING: vnx.inp line 3: zn: a bond line is a name and its partners; no bond is read from this "
                   "line."}},
             });
  // The trailing comment is echoed with the bond line.
  checkblock("bond", "Found BOND block.", {{"c c h # carbon\n", {"Bonding: c c h # carbon"}}});
  // The distance needs "within" and a word that begins with a digit; any
  // other opening line is named with the distance used instead.
  for (const char* opening : {"bond within", "bond within .5", "bond within -1", "bond 2.5", "bond near 2.5"}) {
    SCOPED_TRACE(opening);
    // The block is left empty, so the warning about the opening line is the one line allowed after
    // the confirmation. The openings are in lower case already and can be compared as they stand.
    RunResult r = runcommands(std::string(opening) + "\n/bond\n");
    EXPECT_EQ(readeroutput(r), (Lines{"Found BOND block.", std::string("WARNING: vnx.inp line 1: ") + opening +
                                                                ": \"within\" and a distance expected after bond; "
                                                                "this block's bonds use the default distance 2.0."}))
        << r.errtext;
  }
  // A signed exponent is part of the number: "1e-6x" is cut to "1e-6" and just the "x" is
  // reported. The warning quotes the typed text, while the line after it prints the value, 1e-06.
  RunResult r = runcommands("BOND WITHIN 1e-6x\n/bond\n");
  EXPECT_EQ(readeroutput(r), (Lines{"Found BOND block.",
                                    "WARNING: vnx.inp line 1: 1e-6x is read as 1e-6; \"x\" after the number is ignored.",
                                    "This block: bondwithin set to 1e-06"}));
}

TEST(CommandFile, PolyLines)
{
  // The first three letters choose the shape, so "tetrahedron", "octahedral" and "SQUARE" are
  // accepted, while "te" is too short and "hex" is unknown. Too few words, an unknown shape and a
  // bad length each have their own message; the length must begin with a digit, so "x" and "-2.0"
  // both lead to the skip message.
  checkblock("poly", "Found POLY block.",
             {
                 {"tetrahedron Zn O 2.0\n", {"Found TETrahedron on line: tetrahedron zn o 2.0"}},
                 {"octahedral Cu O 2.1\n", {"Found OCTrahedron on line: octahedral cu o 2.1"}},
                 {"tri B O 1.4\n", {"Found TRIangle on line: tri b o 1.4"}},
                 {"SQUARE pt n 2\n", {"Found SQUare on line: square pt n 2"}},
                 {"bar c c 1.3 # whole length\n", {"Found BAR on line: bar c c 1.3 # whole length"}},
                 {"tet zn o\nte zn o 2.0\nhex zn o 2.0\n",
                  {"WARNING: vnx.inp line 2: tet zn o: a poly line is a shape, a centre, a vertex and a length; no "
                   "polyhedron is read from this line.",
                   "WARNING: vnx.inp line 3: unknown polyhedron shape te (tet, oct, tri, squ or bar); no polyhedron is "
                   "read from this line.",
                   "WARNING: vnx.inp line 4: unknown polyhedron shape hex (tet, oct, tri, squ or bar); no polyhedron is "
                   "read from this line."}},
                 {"tet zn o x\n", {"Skipping line tet zn o x in poly block."}},
                 {"oct zn o -2.0\n", {"Skipping line oct zn o -2.0 in poly block."}},
             });
}

// Keywords differ in how strictly they match: "GENERIC" is taken as generate, but "mcrunning" is
// not taken as mcrun and is reported as unknown. They also differ in what a missing number does:
// "log" falls back to 1000 and "collective" to 0.5, whereas "mcprob 3" is skipped because it needs
// two numbers.
TEST(CommandFile, OptionLines)
{
  // This message says "options block", although the block word is "option"; the text has to match
  // exactly.
  const std::string skip = "Skipping line ";
  // Collective takes a move and a link probability. One number serves for both, so 0.3 gives 0.3
  // and 0.3, and a value outside the range 0 to 1 is reported and replaced by 0.5. The trial count
  // is a whole number, so "1e3" stops at the "e" and gives 1, while mct accepts an exponent and
  // reads "3e2" as 300. The note about a frame every trial counts one file more than frames, and
  // it must be absent when mcfreq follows on a later line. In the generate line "x" and "-1" each
  // draw a complaint that quotes the full line.
  checkblock(
      "option", "Found OPTION block.",
      {
          {"relax\n", {"RELAX option selected."}},
          {"OVERLAP\n", {"OVERLAP option selected."}},
          {"collective\n",
           {"COLLECTIVE option selected.", "OVERLAP option activated also.",
            "COLLECTIVE MOVE probability 0.5 and COLLECTIVE LINK probability 0.5"}},
          {"collective 0.2 0.8\n",
           {"COLLECTIVE option selected.", "OVERLAP option activated also.",
            "COLLECTIVE MOVE probability 0.2 and COLLECTIVE LINK probability 0.8"}},
          {"collective 0.3\n",
           {"COLLECTIVE option selected.", "OVERLAP option activated also.",
            "COLLECTIVE MOVE probability 0.3 and COLLECTIVE LINK probability 0.3"}},
          {"collective 1.5\n",
           {"COLLECTIVE option selected.", "OVERLAP option activated also.",
            "Inappropriate probability 1.5 on COLLECTIVE option, ignoring.",
            "COLLECTIVE MOVE probability 0.5 and COLLECTIVE LINK probability 0.5"}},
          {"collective -0.1 2\n",
           {"COLLECTIVE option selected.", "OVERLAP option activated also.",
            "Inappropriate probability -0.1 on COLLECTIVE option, ignoring.",
            "Inappropriate link probability 2 on COLLECTIVE option, ignoring.",
            "COLLECTIVE MOVE probability 0.5 and COLLECTIVE LINK probability 0.5"}},
          {"rdf\n", {"RDF option selected.", "Calculating RDF with bin size 0.1 to range 10"}},
          {"nodeloc\n", {"NODELOC option selected; will not unify sp2 centers."}},
          {"transform\n",
           {"TRANSFORM option selected; will prepare MC structure from crystal,",
            "   duplicating and splitting reactive atoms"}},
          {"generate 4 2 x 6 -1\n",
           {"GENERATE option selected; will generate MC structure,",
            "   by creating copies of poly and ligand entities.",
            "Met non-numeric entry instead of number in line generate 4 2 x 6 -1",
            "Met non-numeric entry instead of number in line generate 4 2 x 6 -1"}},
          {"GENERIC\n",
           {"GENERATE option selected; will generate MC structure,",
            "   by creating copies of poly and ligand entities."}},
          {"mcrun 1000\n", {"Activating MCRUN function.", "Setting MCTRIALS to 1000", "NOTE: MCRUN without MCFREQ writes a frame every trial: 1000 frames and 1001 files for 1000 trials (give mcfreq N for a frame every N trials)."}},
          {"mcrun 1e3\n",
           {"WARNING: vnx.inp line 2: 1e3 is read as 1; \"e3\" after the number is ignored.", "Activating MCRUN function.",
            "Setting MCTRIALS to 1", "NOTE: MCRUN without MCFREQ writes a frame every trial: 1 frame and 2 files for 1 trial (give mcfreq N for a frame every N trials)."}},
          {"mcrun 20\nmcfreq 5\n", {"Activating MCRUN function.", "Setting MCTRIALS to 20", "Setting MCFREQ to 5"}},
          {"log\nlog abc\n",
           {"Activating logging with default frequency 1000", "Activating logging with default frequency 1000"}},
          {"log 50\n", {"Activating logging with frequency 50"}},
          {"mcfreq 20\n", {"Setting MCFREQ to 20"}},
          {"mct 3e2K\n", {"WARNING: vnx.inp line 2: 3e2k is read as 3e2; \"k\" after the number is ignored.", "Setting MCT to 300"}},
          {"mcsmall 0.05\n", {"Using small MC moves; setting small move size to 0.05"}},
          {"mcprob 3 1\n", {"Setting MC big and small move weights to: 3 , 1"}},
          {"mcprob 3\n", {skip + "mcprob 3 in options block."}},
          {"mcprob 3 .5\n", {skip + "mcprob 3 .5 in options block."}},
          {"grid 10.0\n", {"Setting GRID box size to 10"}},
          {"seed 42\n", {"Setting SEED to 42"}},
          {"seed 2147483647\n", {"Setting SEED to 2147483647"}},
          {"polypad 1.5\n", {"Setting POLYhedron PADding factor to 1.5"}},
          {"cheb auto\n", {"Detected AUTO CHEByshev option."}},
          {"cheb 1.2\n", {"Setting CHEByshev acceleration factor to 1.2"}},
          {"smallmove 0.000001\n", {"Setting SMALLMOVE criterion to 1e-06"}},
          {"smallmis 0.01\n", {"Activating SMALLMISmatch criterion.", "Setting SMALLMISmatch criterion to 0.01"}},
          {"dampclash 0.7\n", {}},
          {"jiggle 0.2\n", {"Setting JIGGLE size to 0.2"}},
          {"label\n", {"LABEL on: will put atom IDs after coords in xtl output."}},
          {"rfd\nmcrunning 5 # Typo\n",
           {"WARNING: unknown keyword in OPTION block, line ignored: rfd",
            "WARNING: unknown keyword in OPTION block, line ignored: mcrunning 5 # typo"}},
      });
}

TEST(CommandFile, OneNumberOptionsNeedADigit)
{
  // These options need exactly one number and have no fallback, which is why log and collective
  // are not in the list. With five tails each, the twelve words make 60 runs.
  const char* words[] = {"mcrun", "mcfreq",  "mct",       "mcsmall",   "grid",   "seed",
                         "polypad", "cheb", "smallmove", "smallmis", "dampclash", "jiggle"};
  for (const char* word : words) {
    // In turn: no number, a letter, a minus sign, a bare decimal point, and a number hidden behind
    // a comment. Each non-empty tail brings its own leading blank, so "seed" and " -1" join to
    // "seed -1".
    for (const char* tail : {"", " x", " -1", " .5", " # 5"}) {
      const std::string line = std::string(word) + tail;
      SCOPED_TRACE(line);
      RunResult r = runcommands("option\n" + line + "\n/option\n");
      // The exact comparison also proves that no activation line slips out first: "mcrun x" must
      // not print "Activating MCRUN function." before it is skipped.
      EXPECT_EQ(readeroutput(r), (Lines{"Found OPTION block.", "Skipping line " + line + " in options block."}))
          << r.errtext;
    }
  }
}

TEST(CommandFile, OutputLines)
{
  // File names keep their case here too, except that rdfname's value is expected back in lower
  // case. "pol" is enough for polyhedra, but "bond" alone is unknown although "bonds", "bonding"
  // and "bondlengths" are all keywords. An angles line is accepted without any confirmation, so
  // its expected list is empty, and mismatch and clash share one message.
  checkblock("output", "Found OUTPUT block.",
             {
                 {"structure Out.CIF more words\n", {"Will write output structure to Out.CIF"}},
                 {"overlap Ov\n", {"Overlap base name: Ov"}},
                 {"mcname Run\n", {"Setting MCNAME to Run"}},
                 {"rdfname RDF\n", {"Setting RDFNAME to rdf"}},
                 {"logname My.log\n", {"Setting LOGNAME to My.log"}},
                 {"bonding B.txt\n", {"Will write output bonding to B.txt"}},
                 {"polyhedra P.txt\npol Q\n", {"Will write output polyhedra to P.txt", "Will write output polyhedra to Q"}},
                 {"clusters C.txt\n", {"Will write output clusters to C.txt"}},
                 {"bonds L.txt\nbondlengths M.txt\n",
                  {"Will write bond lengths to L.txt", "Will write bond lengths to M.txt"}},
                 {"angles A.txt\n", {}},
                 {"mismatch M.txt\nclash K.txt\n",
                  {"Will write MISMATCH and CLASH info to M.txt", "Will write MISMATCH and CLASH info to K.txt"}},
                 {"structure\n", {"Skipping line structure in output block."}},
                 {"bond x\nAngels A.txt\n",
                  {"WARNING: unknown keyword in OUTPUT block, line ignored: bond x",
                   "WARNING: unknown keyword in OUTPUT block, line ignored: angels a.txt"}},
             });
}

TEST(CommandFile, LigandLines)
{
  // A complaint is written for each coordinate that does not begin with a digit, and each repeats
  // the whole line: "-1.2 0.0 0.7" draws one, "-1 -2 .3" draws three. A line with fewer than three
  // coordinates gets a single, differently worded message.
  checkblock("ligand", "Found LIGAND block.",
             {
                 {"C 0.0 1.0 2.0\n", {}},
                 {"n -1.2 0.0 0.7\n", {"Skipping malformed line n -1.2 0.0 0.7 in ligand block."}},
                 {"o -1 -2 .3\n",
                  {"Skipping malformed line o -1 -2 .3 in ligand block.",
                   "Skipping malformed line o -1 -2 .3 in ligand block.",
                   "Skipping malformed line o -1 -2 .3 in ligand block."}},
                 {"h 1 2\n", {"Skipping undersized line h 1 2 in ligand block"}},
             });
}

TEST(CommandFile, TextBetweenBlocksIsIgnored)
{
  // Outside a block even a real closing word such as "/element" is plain text, unlike inside
  // another block, where it stops the read. The opening word must match as a whole, so "titles"
  // opens nothing, though leading blanks and a trailing comment are allowed. The "t" line proves
  // that the block did open.
  RunResult r = runcommands(
      "Free text before anything\n/element\n/bond stray closing words\n# a comment\n"
      "titles are not title\n  title   # opening with leading blanks\nt\n/title\nmore free text\n");
  EXPECT_EQ(readeroutput(r), (Lines{"Found TITLE block.", "Title: t"})) << r.errtext;
}

TEST(CommandFile, MisplacedClosingWordStopsTheRead)
{
  // Every closing word is tried inside two different blocks. The title block matters because it
  // accepts nearly any text as data, and a known closing word must still not be swallowed as a
  // title.
  const char* blocks[] = {"title", "element", "input", "bond", "poly", "option", "output", "ligand"};
  for (const char* inside : {"option", "title"}) {
    for (const char* closing : blocks) {
      // A block's own closing word is legal, so that pair is left out, leaving 14 runs. One side
      // is made a `std::string` so that the text is compared and not the two pointers.
      if (std::string(inside) == closing) continue;
      SCOPED_TRACE(testing::Message() << "/" << closing << " inside " << inside);
      // The word "trailing" shows that the closing word counts even with text after it. The
      // complete title block that follows is bait: if reading went on after the error, "Title:
      // never" would be printed.
      RunResult r = runcommands(std::string(inside) + "\n/" + closing + " trailing\ntitle\nnever\n/title\n");
      const std::string fatal = std::string("FATAL: /") + closing + " keyword, not in " + closing + " block.";
      // This has to be an ASSERT: with fewer than two lines the unsigned `size() - 2` below would
      // wrap round and index far outside the vector.
      ASSERT_GE(r.lines.size(), 2u) << r.errtext;
      EXPECT_EQ(r.lines[r.lines.size() - 2], fatal) << r.errtext;
      EXPECT_EQ(r.lines.back(), "Input not found. Goodbye, cruel world.");
      EXPECT_FALSE(r.hasline("Title: never"));
      EXPECT_EQ(r.status, 1);
    }
  }
}

TEST(CommandFile, CarriageReturnBeforeTheLineEndIsDropped)
{
  // Mixed line ends: each CR LF reads as LF; a carriage return inside a line
  // stays in it (escaped in the echo), and so does one at the very end of the
  // file, where no line feed follows.
  RunResult r = runcommands("title\r\nx\r\nAb\rc\n/title\r\nelement\nzn 1.2\r\nco 1.2 metal\r\n/element\ntitle\nend\r");
  // The note is expected once and first, however many lines end in CR LF. The doubled backslash
  // matches the four printed characters \x0d; with a single one the compiler would read a hex
  // escape and take the "c" after it as another digit.
  EXPECT_EQ(readeroutput(r), (Lines{"NOTE: vnx.inp has CR LF (Windows) line ends; each line is read without its "
                                    "carriage return.",
                                    "Found TITLE block.", "Title: x", "Title: ab\\x0dc", "Found ELEMENT block.",
                                    "Found element zn , 1.2", "Found element co , 1.2", "Element co is METAL.",
                                    "Found TITLE block.", "Title: end\\x0d"}))
      << r.errtext;
}

TEST(CommandFile, UnreadableFile)
{
  // No files are supplied, so the name on the command line refers to nothing.
  RunResult missing = runvornax({}, {"absent.inp"});
  EXPECT_EQ(missing.lines.back(), "Input not found. Goodbye, cruel world.");
  EXPECT_TRUE(missing.hasline("Problem! Cannot read file absent.inp")) << missing.errtext;
  EXPECT_EQ(missing.status, 1);

  // Supplying a file below "adir" makes that name a directory, which exists but cannot be read as
  // a command file. It must be turned down with its own reason, not treated as an empty file.
  RunResult folder = runvornax({{"adir/inside", "x"}}, {"adir"});
  EXPECT_EQ(linesbetween(folder.lines, "Reading input from file adir", ""),
            (Lines{"Problem! Cannot read file adir: not a regular file", "Input not found. Goodbye, cruel world."}))
      << folder.errtext;
  EXPECT_EQ(folder.status, 1);
}

TEST(CommandFile, FileEndingInsideABlockIsAccepted)
{
  // The last line has no line end and the block is never closed.
  RunResult r = runcommands("element\nzn 1.2 metal\n/element\nbond\nzn o");
  // The last bond line must be processed although neither a line feed nor "/bond" follows it.
  EXPECT_EQ(readeroutput(r),
            (Lines{"Found ELEMENT block.", "Found element zn , 1.2", "Element zn is METAL.", "Found BOND block.",
                   "Bonding: zn o"}))
      << r.errtext;
  // One element and one bond are enough to get past the later checks, so the open block must not
  // turn the run into a failure.
  EXPECT_TRUE(r.hasline("Input logic valid, proceeding."));
  EXPECT_EQ(r.status, 0);
}

TEST(CommandFile, HostileFilesNeverCrash)
{
  std::string random;
  // A fixed start value gives the same bytes on every run, so a failure can be reproduced.
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    // The unsigned 32-bit arithmetic is meant to wrap, which is well defined. The top byte is used
    // because the low bits of such a generator repeat after short cycles.
    x = x * 1664525u + 1013904223u;
    random += static_cast<char>(x >> 24);
  }
  std::string binary;
  // All 256 byte values in order, 16 times over, so the text includes NULs, line feeds, carriage
  // returns, "#" and "/".
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i % 256);
  // 1048576 bytes, exactly the longest line the reader accepts; one more and the run would end
  // before the checks below are reached.
  const std::string megaline(1 << 20, 'q');
  // Many words instead of one long one: 200000 times three bytes is a single line of 600000 bytes,
  // still below the limit. The lambda is called on the spot so that the result can be const.
  const std::string megawords = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "ab ";
    return s;
  }();

  // `text` is a `std::string` because several inputs hold NUL bytes, which would end a C string
  // early.
  struct Hostile {
    const char* what;
    std::string text;
  };
  // Where junk fills a block, a line feed stands before the closing word. Without it the word
  // would be lost in the junk, the block would stay open, and the next block's closing word would
  // stop the read as misplaced.
  const Hostile files[] = {
      {"random bytes", random},
      {"binary junk", binary},
      {"junk inside every block",
       "title\n" + binary + "\n/title\nelement\n" + binary + "\n/element\ninput\n" + binary +
           "\n/input\nbond\n" + binary + "\n/bond\npoly\n" + binary + "\n/poly\noption\n" + binary +
           "\n/option\noutput\n" + binary + "\n/output\nligand\n" + binary + "\n/ligand\n"},
      {"one 1 MB line", megaline},
      {"1 MB lines in blocks", "title\n" + megaline + "\n/title\noption\n" + megawords + "\n/option\nelement\n" +
                                   megawords + "\n/element\n"},
      {"empty file", ""},
      {"only line ends", std::string(100000, '\n')},
      {"nul bytes", std::string(1000, '\0')},
      {"ends in an open ligand block", "ligand\nc 1 2 3\nc"},
  };
  for (const Hostile& h : files) {
    SCOPED_TRACE(h.what);
    RunResult r = runcommands(h.text);
    // Stops the test here if there is no output, since `back()` on an empty vector is undefined.
    ASSERT_FALSE(r.lines.empty());
    // Each of these reads to the end and then has no usable element table.
    EXPECT_TRUE(r.hasline("Input okay, continuing."));
    // The error text can be huge for these inputs, so a failure message shows just its first 2000
    // characters.
    EXPECT_TRUE(r.hasline("FATAL: No elements given.")) << r.errtext.substr(0, 2000);
    EXPECT_EQ(r.lines.back(), "Cretans are liars, said Pheristos the Cretan.");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(CommandFile, MegabyteLineIsReadAndLongerOnesRefused)
{
  // A line of exactly 1 MiB is read (its echo cut); one byte more is refused.
  const std::string longline(1 << 20, 'Q');
  RunResult r = runcommands("title\n" + longline + "\n/title\n");
  // The echo keeps 1024 bytes and counts the rest: 1048576 - 1024 = 1047552.
  EXPECT_TRUE(r.hasline("Title: " + std::string(1024, 'q') + " [cut: 1047552 more bytes]")) << r.errtext.substr(0, 300);
  EXPECT_TRUE(r.hasline("FATAL: No elements given."));
  EXPECT_EQ(r.status, 1);
  RunResult over = runcommands("title\n" + longline + "Q\n/title\n");
  EXPECT_EQ(readeroutput(over), (Lines{"Found TITLE block.", "ERROR: line 2 of vnx.inp is longer than 1048576 bytes (1 "
                                                             "MiB), the longest line VORNAX reads."}));
  EXPECT_TRUE(over.hasline("Input not found. Goodbye, cruel world."));
  EXPECT_EQ(over.status, 1);
}

TEST(CommandFile, SeedReachesTheGenerator)
{
  // Elements and bonds are supplied so that the run gets past the input checks and reaches the
  // point where the generator is started; each case adds its own option block.
  const std::string base = "element\nzn 1.2 metal\n/element\nbond\nzn o\n/bond\noutput\nmcname x\n/output\n";
  // When seed is given twice the last one counts. 2147483647 is the largest signed 32-bit value
  // and must arrive unchanged, and 0 must be used as a seed like any other, not taken to mean that
  // none was given.
  const struct {
    const char* lines;
    const char* seedline;
  } cases[] = {
      {"seed 5\nseed 6\n", "Initiating Mersenne Twister with seed 6"},
      {"seed 2147483647\n", "Initiating Mersenne Twister with seed 2147483647"},
      {"seed 0\n", "Initiating Mersenne Twister with seed 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    RunResult r = runcommands(base + "option\n" + c.lines + "/option\n");
    EXPECT_TRUE(r.hasline(c.seedline)) << r.errtext;
    EXPECT_EQ(r.status, 0);
  }
}

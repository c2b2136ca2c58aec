// Writers: the CIF form to the character, round trips of every real framework,
// filtered CIFs, the cluster file, frame names, unwritable and cell-less runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "structfixtures.h"
#include "support/e2e.h"
#include <vornax/structure/readcif.h>
#include <vornax/structure/writers.h>

namespace fs = std::filesystem;

namespace {

std::string tempname(const std::string& leaf) { return scratchpath(leaf); }

// Reads a CIF quietly and prepares it with an element table made of its own symbols.
bool readandgrid(const std::string& path, Structure& s)
{
  CaptureErr quiet;
  if (!readcif(quiet.log, s, path)) return false;
  for (const Atom& a : s.atoms) {
    bool known = false;
    for (const Element& e : s.elements) known = known || e.name == a.name;
    if (!known) s.elements.emplace_back(a.name, 0, 1.0);
  }
  return s.initialise(quiet.log, 3.0);
}

// The text from the first line starting with the given word on.
std::string from(const std::string& text, const std::string& word)
{
  const std::size_t at = text.find("\n" + word);
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}
// Everything but the header comments and the data_ line, which name the file.
std::string fromcell(const std::string& text) { return from(text, "_cell_length_a"); }

const char* emptyheader =
    "# This CIF file was created from an XTL file my title\n"
    "\n"
    "data_%s\n"
    "\n"
    "_cell_length_a          2.5\n"
    "_cell_length_b          10\n"
    "_cell_length_c          123457\n"
    "_cell_angle_alpha       90\n"
    "_cell_angle_beta        100.25\n"
    "_cell_angle_gamma       1e-05\n"
    "_symmetry_space_group_name_H-M 'P 1'\n"
    "_symmetry_Int_Tables_number 1\n"
    "\n"
    "loop_\n"
    "_atom_site_type_symbol\n"
    "_atom_site_label\n"
    "_atom_site_fract_x\n"
    "_atom_site_fract_y\n"
    "_atom_site_fract_z\n";

std::string header(const std::string& name)
{
  std::string text = emptyheader;
  text.replace(text.find("%s"), 2, name);
  return text;
}

Structure tenatoms()
{
  Structure s;
  s.cell.params = {2.50, 10.0, 123456.7, 90.0, 100.25, 0.00001};
  for (int i = 0; i < 10; ++i) s.atoms.push_back(makeatom(i == 9 ? "zn" : "c", 0.1 * i, 0.5, 1.0 / 3.0));
  return s;
}

}  // namespace

TEST(WriteCif, FormToTheCharacter)
{
  Messages log;
  const std::string path = tempname("vornax-writecif-test.cif");
  Structure s;
  s.cell.params = {2.50, 10.0, 123456.7, 90.0, 100.25, 0.00001};
  ASSERT_TRUE(writecif(log, s, path, "my title"));
  EXPECT_EQ(readtextfile(path), header(path));  // no atoms: ends with the five tags

  s = tenatoms();
  ASSERT_TRUE(writecif(log, s, path, "my title"));
  const std::string text = readtextfile(path);
  ASSERT_EQ(text.substr(0, header(path).size()), header(path));
  EXPECT_NE(text.find("\nc c_1   0.00000000   0.50000000   0.33333333\n"), std::string::npos);
  // The last row, then nothing.
  const std::string last = "\nzn zn_10   0.90000000   0.50000000   0.33333333\n";
  ASSERT_GT(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  fs::remove(path);
}

TEST(WriteCif, FilteredKeepsWholeStructureLabels)
{
  Messages log;
  const std::string path = tempname("vornax-filtered-test.cif");
  const Structure s = tenatoms();
  std::vector<bool> filter(10, false);
  ASSERT_TRUE(filteredcif(log, s, path, "my title", filter));
  EXPECT_EQ(readtextfile(path), header(path));
  filter[2] = filter[5] = true;
  ASSERT_TRUE(filteredcif(log, s, path, "my title", filter));
  EXPECT_EQ(readtextfile(path), header(path) + "c c_3   0.20000000   0.50000000   0.33333333\n"
                                               "c c_6   0.50000000   0.50000000   0.33333333\n");
  // A filter shorter than the atom list leaves the rest out.
  ASSERT_TRUE(filteredcif(log, s, path, "my title", {true}));
  EXPECT_EQ(readtextfile(path), header(path) + "c c_1   0.00000000   0.50000000   0.33333333\n");
  fs::remove(path);
}

// Every real framework is read, gridded and written back with its atom rows
// unchanged and its cell values to 6 significant digits (some primitive cells
// give 8); writing what was written and read again gives the identical file.
TEST(WriteCif, RealFrameworksRoundTripExactly)
{
  Messages log;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(datapath("p1")))
    if (entry.path().extension() == ".cif") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 11u);
  const std::string first = tempname("vornax-roundtrip-1.cif");
  const std::string second = tempname("vornax-roundtrip-2.cif");
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    Structure s;
    ASSERT_TRUE(readandgrid(file.string(), s));
    // Gridded: every atom stands in exactly the box it names.
    std::size_t listed = 0;
    for (std::size_t box = 0; box < s.cell.grid.size(); ++box)
      for (int q : s.cell.grid[box]) {
        ++listed;
        const Atom& a = s.atoms[static_cast<std::size_t>(q)];
        ASSERT_EQ(static_cast<std::size_t>(s.cell.Ngrid(a.gridx, a.gridy, a.gridz)), box);
      }
    EXPECT_EQ(listed, s.atoms.size());
    ASSERT_TRUE(writecif(log, s, first, "round trip"));
    const std::string written = readtextfile(first);
    const std::string source = readtextfile(file.string());
    EXPECT_TRUE(from(written, "loop_") == from(source, "loop_"));
    // The cell lines hold the source's values to 6 significant digits.
    std::ostringstream cell;
    const char* tags[] = {"_cell_length_a          ", "_cell_length_b          ", "_cell_length_c          ",
                          "_cell_angle_alpha       ", "_cell_angle_beta        ", "_cell_angle_gamma       "};
    for (std::size_t i = 0; i < 6; ++i) cell << tags[i] << std::setprecision(6) << s.cell.params[i] << '\n';
    EXPECT_EQ(fromcell(written).substr(0, cell.str().size()), cell.str());

    Structure again;
    ASSERT_TRUE(readandgrid(first, again));
    ASSERT_EQ(again.atoms.size(), s.atoms.size());
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(again.cell.params[i], s.cell.params[i], 5e-6 * s.cell.params[i]);
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
      EXPECT_EQ(again.atoms[i].name, s.atoms[i].name);
      EXPECT_NEAR(again.atoms[i].frac.x, s.atoms[i].frac.x, 5e-9);
      EXPECT_NEAR(again.atoms[i].frac.y, s.atoms[i].frac.y, 5e-9);
      EXPECT_NEAR(again.atoms[i].frac.z, s.atoms[i].frac.z, 5e-9);
    }
    ASSERT_TRUE(writecif(log, again, first, "round trip"));
    EXPECT_EQ(readtextfile(first), written);
    ASSERT_TRUE(writecif(log, again, second, "round trip"));
    EXPECT_EQ(fromcell(readtextfile(second)), fromcell(written));
  }
  fs::remove(first);
  fs::remove(second);
}

TEST(WriteClusters, FileToTheCharacter)
{
  const std::string path = tempname("vornax-clusters-test.txt");
  Structure s;
  s.atoms.resize(123);
  s.atoms[0].name = "zn";
  s.atoms[11].name = "o";
  s.atoms[122].name = "c";
  Cluster c;
  c.members = {0, 11, 122};
  c.centre = Vector(1, 2, 3);
  c.shape = {nullvec, Vector(-1.5, 0.25, 20), Vector(0, 0, -4)};
  s.clusters = {c, Cluster()};
  CaptureErr err;
  ASSERT_TRUE(writeclusters(err.log, s, path));
  EXPECT_EQ(err.lines(), std::vector<std::string>({"Writing molecular clusters to " + path}));
  EXPECT_EQ(readtextfile(path), "Molecular cluster information for " + path + "\n" +
                                    "CLUSTER with atoms:       1     12    123\n"
                                    "zn   1.00000000   2.00000000   3.00000000\n"
                                    "o  -0.50000000   2.25000000  23.00000000\n"
                                    "c   1.00000000   2.00000000  -1.00000000\n"
                                    "CLUSTER with atoms: \n"
                                    "END\n");
  s.clusters.clear();
  ASSERT_TRUE(writeclusters(err.log, s, path));
  EXPECT_EQ(readtextfile(path), "Molecular cluster information for " + path + "\nEND\n");
  fs::remove(path);
}

TEST(Writers, FrameNames)
{
  EXPECT_EQ(mcfilename("run", 1000, 8), "run00001000.cif");
  EXPECT_EQ(mcfilename("", 5, 3), "005.cif");
  EXPECT_EQ(mcfilename("run", 123456, 3), "run123456.cif");
  EXPECT_EQ(mcfilename("a/b", 0, 0), "a/b0.cif");
}

TEST(Writers, UnwritableFilesAreReported)
{
  Structure s = tenatoms();
  s.clusters = {Cluster()};
  CaptureErr err;
  EXPECT_FALSE(writecif(err.log, s, "/nonexistent/out.cif", "t"));
  EXPECT_FALSE(filteredcif(err.log, s, "/nonexistent/f.cif", "t", std::vector<bool>(10, true)));
  EXPECT_FALSE(writeclusters(err.log, s, "/nonexistent/c.txt"));
  // A device that takes no data: the failure shows when the text is flushed.
  EXPECT_FALSE(writecif(err.log, s, "/dev/full", "t"));
  EXPECT_EQ(err.lines(), std::vector<std::string>({"ERROR: cannot write file /nonexistent/out.cif: No such file or directory",
                                                   "ERROR: cannot write file /nonexistent/f.cif: No such file or directory",
                                                   "Writing molecular clusters to /nonexistent/c.txt",
                                                   "ERROR: cannot write file /nonexistent/c.txt: No such file or directory",
                                                   "ERROR: cannot write file /dev/full: No space left on device"}));
}

namespace {
std::string zifcommands(const std::string& input, const std::string& output)
{
  return "title\nwriter test\n/title\nelement\nzn 1.2 metal\nn 0.8\nc 0.7\nh 0.3\n/element\n" + input +
         "bond\nzn n\n/bond\noption\nseed 3\n/option\noutput\n" + output + "/output\n";
}
}  // namespace

TEST(Writers, DriverStopsWhenTheOutputCannotBeWritten)
{
  RunResult r = runvornax({{"vnx.inp", zifcommands("input\nstructure zif.cif\n/input\n", "structure nodir/out.cif\n")},
                           {"zif.cif", readtextfile(datapath("p1/ZIF-8.cif"))}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines.back(), "ERROR: cannot write file nodir/out.cif: No such file or directory") << r.errtext;
}

TEST(Writers, DriverWritesTheStructureFile)
{
  RunResult r = runvornax({{"vnx.inp", zifcommands("input\nstructure zif.cif\n/input\n", "structure out.cif\n")},
                           {"zif.cif", readtextfile(datapath("p1/ZIF-8.cif"))}},
                          {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.errtext;
  const std::string expected = "# This CIF file was created from an XTL file writer test\n\ndata_out.cif\n\n" +
                               fromcell(readtextfile(datapath("p1/ZIF-8.cif")));
  EXPECT_EQ(r.file("out.cif"), expected);
}

// Without an INPUT structure or GENERATE there is no cell: a request for the
// structure file or the RDF is refused, and nothing is written for it.
TEST(Writers, RunWithoutACrystalRefusesFilesThatNeedOne)
{
  {
    RunResult r = runvornax({{"vnx.inp", zifcommands("", "structure out.cif\nclusters c.txt\n")}}, {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines.back(),
              "ERROR: no crystal structure to write to out.cif (the run has neither an INPUT structure nor GENERATE).")
        << r.errtext;
    EXPECT_FALSE(r.exists("out.cif"));
    EXPECT_FALSE(r.exists("c.txt"));
  }
  {
    RunResult r = runvornax({{"vnx.inp", zifcommands("", "clusters c.txt\nrdfname none\n") + "option\nrdf\n/option\n"}},
                            {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines.back(),
              "ERROR: no crystal structure for the RDF files (the run has neither an INPUT structure nor GENERATE).")
        << r.errtext;
    // The cluster file needs no cell: it lists no clusters.
    EXPECT_EQ(r.file("c.txt"), "Molecular cluster information for c.txt\nEND\n");
    EXPECT_FALSE(r.exists("none.total.rdf"));
  }
}

// An octahedron whose centre sits near a face: the cluster file gives each
// member's own unwrapped position, so one vertex lies outside the cell.
TEST(WriteClusters, DriverWritesTheClusterFile)
{
  const std::string cif =
      "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
      "zn 0.9 0.5 0.5\no 0.1 0.5 0.5\no 0.7 0.5 0.5\no 0.9 0.7 0.5\no 0.9 0.3 0.5\no 0.9 0.5 0.7\no 0.9 0.5 0.3\n";
  const std::string commands = "element\nzn 1.2 metal\no 0.7\n/element\ninput\nstructure oct.cif\n/input\n"
                               "poly\noct zn o 2.0\n/poly\noutput\nclusters c.txt\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}, {"oct.cif", cif}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_TRUE(r.hasline("Writing molecular clusters to c.txt"));
  EXPECT_EQ(r.file("c.txt"),
            "Molecular cluster information for c.txt\n"
            "CLUSTER with atoms:       1      5      7      3      6      4      2\n"
            "zn   9.00000000   5.00000000   5.00000000\n"
            "o   9.00000000   3.00000000   5.00000000\n"
            "o   9.00000000   5.00000000   3.00000000\n"
            "o   7.00000000   5.00000000   5.00000000\n"
            "o   9.00000000   5.00000000   7.00000000\n"
            "o   9.00000000   7.00000000   5.00000000\n"
            "o  11.00000000   5.00000000   5.00000000\n"
            "END\n");
}

// Eight decimals round a coordinate just below 1 up to 1.00000000, which the
// reader wraps to 0: the first round trip moves it to the same position
// written as 0, and from then on the text stays the same.
TEST(WriteCif, CoordinateJustBelowOneSettlesAfterOneRoundTrip)
{
  Messages log;
  const std::string path = tempname("vornax-settle-test.cif");
  Structure s;
  s.cell.params = {10, 10, 10, 90, 90, 90};
  s.atoms = {makeatom("c", 0.999999999, 0.25, 0.5)};
  std::vector<std::string> texts;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(writecif(log, s, path, "t"));
    texts.push_back(readtextfile(path));
    CaptureErr quiet;
    ASSERT_TRUE(readcif(quiet.log, s, path));
  }
  EXPECT_NE(texts[0].find("c c_1   1.00000000   0.25000000   0.50000000\n"), std::string::npos);
  EXPECT_NE(texts[1].find("c c_1   0.00000000   0.25000000   0.50000000\n"), std::string::npos);
  EXPECT_EQ(texts[2], texts[1]);
  fs::remove(path);
}

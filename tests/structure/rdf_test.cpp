// Radial distribution: the grid count against the plain all-pairs count, bins
// and edges, the messages, the files and their names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include <vornax/core/numbers.h>
#include <vornax/structure/rdf.h>
#include <vornax/structure/readcif.h>
#include "structfixtures.h"
#include "support/e2e.h"

using namespace vornax;

namespace fs = std::filesystem;

namespace {

// Every pair i < j, reactive virtual atoms left out, by its one image.
struct PlainCount {
  std::vector<int> total;
  std::vector<std::vector<int>> partial;
};

PlainCount plaincount(const Structure& s, double w, double r)
{
  const std::size_t bins = static_cast<std::size_t>(r / w) + 1;
  const std::size_t n = s.elements.size();
  PlainCount c{std::vector<int>(bins, 0), std::vector<std::vector<int>>(n * (n + 1) / 2, std::vector<int>(bins, 0))};
  for (std::size_t i = 0; i < s.atoms.size(); ++i)
    for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
      const Atom& a = s.atoms[i];
      const Atom& b = s.atoms[j];
      if (a.role == 2 || b.role == 2) continue;
      const double s2 = sq(s.cell.wrapcartdel(a.cart - b.cart));
      if (s2 >= r * r) continue;
      const std::size_t k = static_cast<std::size_t>(std::sqrt(s2) / w);
      ++c.total[k];
      const std::size_t lo = static_cast<std::size_t>(std::min(a.elem, b.elem));
      const std::size_t hi = static_cast<std::size_t>(std::max(a.elem, b.elem));
      std::size_t p = hi - lo;
      for (std::size_t m = 0; m < lo; ++m) p += n - m;
      ++c.partial[p][k];
    }
  return c;
}

void countquietly(Structure& s, double w, double r)
{
  CaptureErr quiet;
  ASSERT_TRUE(initialiseRDF(quiet.log, s, w, r, static_cast<int>(s.elements.size())));
  getRDF(s, w, r);
}

struct RdfCase {
  std::vector<double> params;
  int natoms;
  double w, r;
};

}  // namespace

// Cells narrower than twice the range (pairs whose nearest image is what
// counts), skewed cells, a cell thinner than one grid box, and a large cell.
TEST(Rdf, GridCountEqualsPlainCount)
{
  const RdfCase cases[] = {
      {{10, 10, 10, 90, 90, 90}, 150, 0.1, 10.0},
      {{7, 8, 9, 70, 80, 100}, 120, 0.1, 10.0},
      {{18.266, 18.266, 18.266, 60, 60, 60}, 200, 0.05, 7.3},
      {{14.7146, 14.7146, 14.7146, 109.4712, 109.4712, 109.4712}, 150, 0.1, 10.0},
      {{2.5, 12, 20, 90, 90, 90}, 60, 0.2, 10.0},
      {{9.7405, 15.266, 14.936, 90, 98.62, 90}, 150, 0.1, 3.0},
      {{45, 40, 50, 85, 95, 120}, 1200, 0.1, 6.0},
      {{6.8179, 16.143, 13.939, 90, 90, 90}, 80, 0.25, 30.0},
  };
  unsigned seed = 40;
  for (const RdfCase& c : cases) {
    Structure s = randomstructure(c.params, c.natoms, seed++);
    for (std::size_t i = 0; i < s.atoms.size(); i += 7) s.atoms[i].role = 2;
    SCOPED_TRACE(testing::Message() << "cell " << c.params[0] << " " << c.params[3] << " range " << c.r);
    countquietly(s, c.w, c.r);
    const PlainCount plain = plaincount(s, c.w, c.r);
    EXPECT_EQ(s.rdf.total, plain.total);
    EXPECT_EQ(s.rdf.partial, plain.partial);
    long long counted = 0;
    for (int n : s.rdf.total) counted += n;
    EXPECT_GT(counted, 0);
  }
}

// Positions many cells away and on the cell faces, in cells where the
// thin boxes along z wrap or span the cell: every pair as the plain count
// has it.
TEST(Rdf, OddPositionsCountAsThePlainCount)
{
  const std::vector<double> cells[] = {{10, 10, 10, 90, 90, 90}, {7, 8, 9, 70, 80, 100}, {30, 12, 4.5, 90, 100, 90}};
  unsigned seed = 70;
  for (const std::vector<double>& params : cells) {
    Structure s = randomstructure(params, 150, seed++);
    s.atoms[3].cart.x += 1e6;
    s.atoms[4].cart.y -= 2.5e5;
    s.atoms[6].cart = Vector(0.0, 0.0, 0.0);
    s.atoms[7].cart = s.cell.fractocart(Vector(1.0, 0.5, 1.0));
    s.atoms[8].cart = s.cell.fractocart(Vector(0.5, 0.5, 0.999999999999));
    SCOPED_TRACE(testing::Message() << "cell " << params[0] << " " << params[2]);
    countquietly(s, 0.1, 6.0);
    const PlainCount plain = plaincount(s, 0.1, 6.0);
    EXPECT_EQ(s.rdf.total, plain.total);
    EXPECT_EQ(s.rdf.partial, plain.partial);
  }
}

// Real frameworks, where symmetry puts many pairs at exactly half a cell
// apart: the grid count takes the same image as the plain count.
TEST(Rdf, GridCountEqualsPlainCountOnRealFrameworks)
{
  for (const char* name : {"p1/ZIF-1.cif", "p1/HKUST-1-primitive.cif", "p1/ZIF-8-primitive.cif", "p1/MIL-47.cif"}) {
    SCOPED_TRACE(name);
    Structure s;
    {
      CaptureErr quiet;
      ASSERT_TRUE(readcif(quiet.log, s, datapath(name)));
      for (const Atom& a : s.atoms)
        if (eletype(s, a.name) < 0) s.elements.emplace_back(a.name, 0, 1.0);
      ASSERT_TRUE(s.initialise(quiet.log, 3.0));
    }
    countquietly(s, 0.1, 10.0);
    const PlainCount plain = plaincount(s, 0.1, 10.0);
    EXPECT_EQ(s.rdf.total, plain.total);
    EXPECT_EQ(s.rdf.partial, plain.partial);
  }
}

TEST(Rdf, InitialiseSizesTablesAndWritesTags)
{
  Structure s;
  s.cell.params = {10, 10, 10, 90, 90, 90};
  s.elements = {Element("c", 0, 0.7), Element("zn", -1, 1.2)};
  CaptureErr err;
  ASSERT_TRUE(initialiseRDF(err.log, s, 0.1, 10.0, 2));
  EXPECT_EQ(err.lines(), std::vector<std::string>({"Initialising RDF arrays for 101 bins (range 10 ) and 3 partials.",
                                                   "Creating RDF partial tag for index 0 : c-c",
                                                   "Creating RDF partial tag for index 1 : c-zn",
                                                   "Creating RDF partial tag for index 2 : zn-zn"}));
  EXPECT_EQ(s.rdf.tags, std::vector<std::string>({"c-c", "c-zn", "zn-zn"}));
  ASSERT_EQ(s.rdf.rvals.size(), 101u);
  EXPECT_EQ(s.rdf.rvals[3], 3 * 0.1);
  EXPECT_EQ(s.rdf.total, std::vector<int>(101, 0));
  ASSERT_EQ(s.rdf.partial.size(), 3u);
  EXPECT_EQ(s.rdf.partial[2].size(), 101u);
  // A smaller report after a larger one starts from nothing.
  s.rdf.total[4] = 9;
  ASSERT_TRUE(initialiseRDF(err.log, s, 0.5, 2.0, 1));
  EXPECT_EQ(s.rdf.total, std::vector<int>(5, 0));
  EXPECT_EQ(s.rdf.tags, std::vector<std::string>({"c-c"}));
}

TEST(Rdf, BadBinWidthsAndRangesAreRefused)
{
  Structure s;
  s.cell.params = {10, 10, 10, 90, 90, 90};
  CaptureErr err;
  EXPECT_FALSE(initialiseRDF(err.log, s, 0.0, 10.0, 0));
  EXPECT_FALSE(initialiseRDF(err.log, s, 1e-21, 10.0, 0));
  EXPECT_FALSE(initialiseRDF(err.log, s, -0.1, 10.0, 0));
  EXPECT_FALSE(initialiseRDF(err.log, s, std::nan(""), 10.0, 0));
  EXPECT_EQ(err.lines(), std::vector<std::string>(4, "FATAL: don't use a zero bin size in RDFs!"));
  EXPECT_FALSE(initialiseRDF(err.log, s, 1e-10, 10.0, 0));  // a hundred billion bins
  EXPECT_EQ(err.lines().back(), "FATAL: RDF range 10 over bin size 1e-10 gives too many bins!");
  EXPECT_TRUE(initialiseRDF(err.log, s, 0.1, -5.0, 0));  // no bins, nothing counted
  EXPECT_TRUE(s.rdf.total.empty());
  EXPECT_TRUE(initialiseRDF(err.log, s, 0.1, -0.05, 0));  // -0.5 + 1 truncates to 0 bins too
  EXPECT_TRUE(s.rdf.total.empty());
}

// The bin count is R/w + 1 truncated as one sum: where R/w falls a hair short
// of a whole number, adding the 1 can round up to the next one.
TEST(Rdf, BinCountTruncatesTheSum)
{
  Structure s;
  s.cell.params = {10, 10, 10, 90, 90, 90};
  const double w = 0.1, r = std::nextafter(0.1, 0.0);
  ASSERT_LT(r / w, 1.0);
  ASSERT_EQ(r / w + 1.0, 2.0);
  CaptureErr err;
  ASSERT_TRUE(initialiseRDF(err.log, s, w, r, 0));
  EXPECT_EQ(s.rdf.total.size(), 2u);
  EXPECT_EQ(s.rdf.rvals, std::vector<double>({0.0, 0.1}));
}

TEST(Rdf, BinsEdgesAndLeftOutAtoms)
{
  // 8 angstrom cube: fractional 0.375 is exactly 3 angstrom.
  Structure s = smallstructure({8, 8, 8, 90, 90, 90},
                               {makeatom("c", 0.5, 0.5, 0.5), makeatom("c", 0.5, 0.5, 0.5 + 1.05 / 8),
                                makeatom("zn", 0.125, 0.5, 0.5), makeatom("o", 0.9, 0.9, 0.1)});
  s.atoms[3].role = 2;  // reactive virtual: in no bin
  countquietly(s, 0.1, 3.0);
  // c-c at 1.05 is in bin 10; c-zn at exactly 3.0 is at the range and not
  // counted; the other c-zn pair is 3.18 away, beyond it.
  std::vector<int> expected(31, 0);
  expected[10] = 1;
  EXPECT_EQ(s.rdf.total, expected);
  EXPECT_EQ(s.rdf.partial[0], expected);  // c-c
  EXPECT_EQ(s.rdf.partial[2], std::vector<int>(31, 0));  // c-zn
  countquietly(s, 0.1, 3.2);
  EXPECT_EQ(s.rdf.partial[2][29] + s.rdf.partial[2][30], 1);
  EXPECT_EQ(s.rdf.partial[2][31], 1);
  EXPECT_EQ(s.rdf.total[s.rdf.total.size() - 1], 0);  // the last bin is always empty
}

TEST(Rdf, ReportFilesAndNames)
{
  const std::string base = scratchpath("vornax-rdf-test.cif");
  Structure s = smallstructure({8, 8, 8, 90, 90, 90}, {makeatom("c", 0.5, 0.5, 0.5), makeatom("zn", 0.5, 0.5, 0.625)});
  s.elements.erase(s.elements.begin() + 1);  // c and zn only
  s.atoms[1].elem = 1;
  countquietly(s, 0.25, 1.5);
  CaptureErr err;
  ASSERT_TRUE(reportRDF(err.log, s, base));
  EXPECT_EQ(err.lines(), std::vector<std::string>({"Reporting total RDF to " + base + ".total.rdf",
                                                   "Reporting partial RDF c-c to " + base + ".c-c.rdf",
                                                   "Reporting partial RDF c-zn to " + base + ".c-zn.rdf",
                                                   "Reporting partial RDF zn-zn to " + base + ".zn-zn.rdf"}));
  const std::string expected = "0 0\n0.25 0\n0.5 0\n0.75 0\n1 1\n1.25 0\n1.5 0\n";
  EXPECT_EQ(readtextfile(base + ".total.rdf"), expected);
  EXPECT_EQ(readtextfile(base + ".c-zn.rdf"), expected);
  EXPECT_EQ(readtextfile(base + ".c-c.rdf"), "0 0\n0.25 0\n0.5 0\n0.75 0\n1 0\n1.25 0\n1.5 0\n");
  // A second report of the same structure gives the same files.
  countquietly(s, 0.25, 1.5);
  {
    CaptureErr quiet;
    ASSERT_TRUE(reportRDF(quiet.log, s, base));
  }
  EXPECT_EQ(readtextfile(base + ".total.rdf"), expected);
  for (const char* tail : {".total.rdf", ".c-c.rdf", ".c-zn.rdf", ".zn-zn.rdf"}) fs::remove(base + tail);

  // No elements: no partials, only the total file.
  Structure none;
  none.cell.params = {8, 8, 8, 90, 90, 90};
  {
    CaptureErr quiet;
    ASSERT_TRUE(initialiseRDF(quiet.log, none, 0.1, 1.0, 0));
    getRDF(none, 0.1, 1.0);
    ASSERT_TRUE(reportRDF(quiet.log, none, base));
  }
  EXPECT_TRUE(fs::exists(base + ".total.rdf"));
  fs::remove(base + ".total.rdf");

  CaptureErr failure;
  EXPECT_FALSE(reportRDF(failure.log, s, "/nonexistent/x"));
  EXPECT_EQ(failure.lines().back(), "ERROR: cannot write file /nonexistent/x.total.rdf: No such file or directory");
}

namespace {

// An independent count from the file text alone: the usual orientation (a
// along x), the nearest image from wrapped fractional differences.
struct Site {
  std::string name;
  double f[3];
};

std::map<std::string, std::vector<int>> independentcount(const std::string& text, double w, double r)
{
  std::istringstream in(text);
  std::string line;
  double p[6] = {0, 0, 0, 0, 0, 0};
  std::vector<Site> sites;
  const char* tags[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                        "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    for (int i = 0; i < 6; ++i)
      if (first == tags[i]) words >> p[i];
    Site s;
    std::string label;
    if (first.size() <= 2 && !first.empty() && first[0] != '#' && (words >> label >> s.f[0] >> s.f[1] >> s.f[2])) {
      s.name = first;
      sites.push_back(s);
    }
  }
  const double ca = std::cos(p[3] * degtorad), cb = std::cos(p[4] * degtorad), cg = std::cos(p[5] * degtorad);
  const double sg = std::sin(p[5] * degtorad);
  const double m[3][3] = {{p[0], p[1] * cg, p[2] * cb},
                          {0, p[1] * sg, p[2] * (ca - cb * cg) / sg},
                          {0, 0, p[2] * std::sqrt(1 - cb * cb - std::pow((ca - cb * cg) / sg, 2))}};
  std::map<std::string, std::vector<int>> counts;
  const std::size_t bins = static_cast<std::size_t>(r / w) + 1;
  for (std::size_t i = 0; i < sites.size(); ++i)
    for (std::size_t j = i + 1; j < sites.size(); ++j) {
      double d[3];
      for (int k = 0; k < 3; ++k) {
        d[k] = sites[i].f[k] - sites[j].f[k];
        d[k] -= std::floor(d[k] + 0.5);
      }
      double x2 = 0;
      for (int row = 0; row < 3; ++row) {
        const double x = m[row][0] * d[0] + m[row][1] * d[1] + m[row][2] * d[2];
        x2 += x * x;
      }
      if (x2 >= r * r) continue;
      const std::size_t k = static_cast<std::size_t>(std::sqrt(x2) / w);
      for (const std::string& key : {std::string("total"), std::min(sites[i].name, sites[j].name) + "/" +
                                                               std::max(sites[i].name, sites[j].name)}) {
        counts[key].resize(bins, 0);
        ++counts[key][k];
      }
    }
  return counts;
}

std::vector<int> countsof(const std::string& rdffile)
{
  std::vector<int> counts;
  std::istringstream in(rdffile);
  double edge;
  int count;
  while (in >> edge >> count) counts.push_back(count);
  return counts;
}

}  // namespace

// An orthorhombic framework: a pair whose fractional difference is exactly
// one half has two images of the same length, so no tie can make two correct
// counts differ (in a skewed cell rounding picks one of two lengths).
TEST(Rdf, DriverWritesFilesThatAgreeWithAnIndependentCount)
{
  const std::string cif = readtextfile(datapath("p1/MIL-47.cif"));
  const std::string commands =
      "element\nv 1.2 metal\no 0.7\nc 0.7\nh 0.3\n/element\ninput\nstructure mil.cif\n/input\nbond\nv o\n"
      "/bond\noption\nrdf\nseed 2\n/option\noutput\nrdfname MIL47\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}, {"mil.cif", cif}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  // The cell vectors left the stream fixed, and the working copies set precision 3.
  EXPECT_TRUE(r.hasline("Initialising RDF arrays for 101 bins (range 10.000 ) and 10 partials.")) << r.errtext;
  EXPECT_TRUE(r.hasline("Reporting partial RDF v-o to mil47.v-o.rdf"));
  const std::map<std::string, std::vector<int>> independent = independentcount(cif, 0.1, 10.0);
  EXPECT_EQ(countsof(r.file("mil47.total.rdf")), independent.at("total"));
  const char* names[] = {"v", "o", "c", "h"};
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) {
      const std::string tag = std::string(names[a]) + "-" + names[b];
      SCOPED_TRACE(tag);
      ASSERT_TRUE(r.exists("mil47." + tag + ".rdf"));
      const std::string key = std::min<std::string>(names[a], names[b]) + "/" + std::max<std::string>(names[a], names[b]);
      const auto found = independent.find(key);
      const std::vector<int> expected = found == independent.end() ? std::vector<int>(101, 0) : found->second;
      EXPECT_EQ(countsof(r.file("mil47." + tag + ".rdf")), expected);
    }
  const std::string total = r.file("mil47.total.rdf");
  EXPECT_EQ(total.substr(0, 16), "0 0\n0.1 0\n0.2 0\n");
  EXPECT_EQ(total.substr(total.size() - 6), "\n10 0\n");
}

// Tables made for fewer elements than the structure has: pairs with an
// element beyond them count in the total only.
TEST(Rdf, PartialsFollowTheTablesMade)
{
  Structure s = smallstructure({10, 10, 10, 90, 90, 90},
                               {makeatom("c", 0.5, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.625), makeatom("zn", 0.5, 0.625, 0.5)});
  {
    CaptureErr quiet;
    ASSERT_TRUE(initialiseRDF(quiet.log, s, 0.25, 2.0, 2));
    getRDF(s, 0.25, 2.0);
  }
  ASSERT_EQ(s.rdf.partial.size(), 3u);
  long long total = 0, cc = 0, co = 0, oo = 0;
  for (std::size_t k = 0; k < s.rdf.total.size(); ++k) {
    total += s.rdf.total[k];
    cc += s.rdf.partial[0][k];
    co += s.rdf.partial[1][k];
    oo += s.rdf.partial[2][k];
  }
  EXPECT_EQ(total, 3);
  EXPECT_EQ(cc, 0);
  EXPECT_EQ(co, 1);
  EXPECT_EQ(oo, 0);
}

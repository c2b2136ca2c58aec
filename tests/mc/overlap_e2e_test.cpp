// The final overlap-filtered file of a real crystal without a run: ZIF-8 with
// TRANSFORM (each zinc gets its own copy of every N it binds, on the linker's
// N), against the clusters that chemistry says must meet there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/zif8.h"

namespace {

struct Site {
  std::string element;
  double x = 0, y = 0, z = 0;
};

// The atom rows of a P1 CIF as the program writes and reads it: type symbol,
// label, x, y, z.
std::vector<Site> siterows(const std::string& text)
{
  std::vector<Site> sites;
  std::istringstream in(text);
  bool inloop = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("_atom_site_fract_z", 0) == 0) {
      inloop = true;
      continue;
    }
    if (!inloop || line.empty()) continue;
    std::istringstream fields(line);
    Site s;
    std::string label;
    if (fields >> s.element >> label >> s.x >> s.y >> s.z) sites.push_back(s);
  }
  return sites;
}

// The header of the CIF text up to and including its atom loop's last column.
std::string header(const std::string& text)
{
  const std::string tag = "_atom_site_fract_z\n";
  const std::size_t at = text.find(tag);
  return at == std::string::npos ? text : text.substr(0, at + tag.size());
}

constexpr double zifedge = 16.991;  // cubic

double distance(const Site& a, const Site& b)
{
  double sum = 0.0;
  for (double d : {a.x - b.x, a.y - b.y, a.z - b.z}) {
    d -= std::floor(d + 0.5);
    sum += d * d;
  }
  return zifedge * std::sqrt(sum);
}

std::string key(const Site& s)
{
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(5);
  auto wrap = [](double v) { return v - std::floor(v + 1e-9); };
  out << s.element << ' ' << wrap(s.x) << ' ' << wrap(s.y) << ' ' << wrap(s.z);
  return out.str();
}

std::vector<std::string> keys(const std::vector<Site>& sites)
{
  std::vector<std::string> out;
  for (const Site& s : sites) out.push_back(key(s));
  std::sort(out.begin(), out.end());
  return out;
}

// The recipe with its title and input.
const std::string zifrecipe =
    std::string("title\noverlap test\n/title\n") + zif8recipe + "input\nstructure zif.cif\n/input\n";

}  // namespace

TEST(OverlapFile, TransformedZincsMeetTheirLinkersAtTheSplitNitrogens)
{
  // Two of the twelve zincs kept: only their tetrahedra and the linkers they
  // bind overlap (the linkers' N and the zinc's own copies of them coincide).
  const std::string cif = withzincs(readtextfile(datapath("p1/ZIF-8.cif")), 2);
  const RunResult r = runvornax({{"vnx.inp", zifrecipe + "option\nseed 1\ntransform\noverlap\n/option\n"
                                                                    "output\noverlap zifov\n/output\n"},
                                 {"zif.cif", cif}},
                                {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  EXPECT_EQ(r.lines.back(), "I am going to- or I am about to- die; either expression is correct.");
  ASSERT_TRUE(r.exists("zifov.cif"));
  const std::string text = r.file("zifov.cif");
  EXPECT_EQ(text.substr(0, text.find("_cell")),
            "# This CIF file was created from an XTL file overlap-filtered file\n\ndata_zifov.cif\n\n");

  // The expectation from the crystal alone: the kept zincs, each N within
  // bonding reach (2.2 A) of one, once more as the zinc's copy, and every atom
  // of each linker (atoms joined by distances below 1.6 A) holding such an N.
  const std::vector<Site> sites = siterows(cif);
  std::vector<Site> want;
  std::vector<int> linker(sites.size(), -1);
  int linkers = 0;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (sites[i].element == "zn" || linker[i] >= 0) continue;
    std::vector<std::size_t> stack{i};
    linker[i] = linkers;
    while (!stack.empty()) {
      const std::size_t a = stack.back();
      stack.pop_back();
      for (std::size_t b = 0; b < sites.size(); ++b)
        if (linker[b] < 0 && sites[b].element != "zn" && distance(sites[a], sites[b]) < 1.6) {
          linker[b] = linkers;
          stack.push_back(b);
        }
    }
    ++linkers;
  }
  EXPECT_EQ(linkers, 24);
  std::vector<bool> bound(static_cast<std::size_t>(linkers), false);
  int zincs = 0;
  for (const Site& zn : sites) {
    if (zn.element != "zn") continue;
    ++zincs;
    want.push_back(zn);
    for (std::size_t b = 0; b < sites.size(); ++b)
      if (sites[b].element == "n" && distance(zn, sites[b]) < 2.2) {
        want.push_back(sites[b]);
        bound[static_cast<std::size_t>(linker[b])] = true;
      }
  }
  ASSERT_EQ(zincs, 2);
  for (std::size_t i = 0; i < sites.size(); ++i)
    if (linker[i] >= 0 && bound[static_cast<std::size_t>(linker[i])]) want.push_back(sites[i]);
  ASSERT_GT(want.size(), 2u + 8u + 11u);
  ASSERT_LT(want.size(), sites.size());

  EXPECT_EQ(keys(siterows(text)), keys(want));
}

TEST(OverlapFile, UntransformedCrystalHasNoOverlapsAndTheFileNoAtoms)
{
  // The whole crystal as published: no two atoms lie within 0.5 A, so the
  // default-named file holds the cell and no atom.
  const std::string cif = readtextfile(datapath("p1/ZIF-8.cif"));
  const RunResult r = runvornax(
      {{"vnx.inp", zifrecipe + "option\nseed 1\noverlap\n/option\noutput\nstructure all.cif\n/output\n"},
       {"zif.cif", cif}},
      {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;
  ASSERT_TRUE(r.exists("overlap.cif"));
  const std::string text = r.file("overlap.cif");
  EXPECT_TRUE(siterows(text).empty()) << text;
  EXPECT_EQ(siterows(r.file("all.cif")).size(), 276u);
  // Same cell lines as the full structure file.
  const std::string full = header(r.file("all.cif"));
  EXPECT_EQ(header(text).substr(header(text).find("_cell")), full.substr(full.find("_cell")));
}

TEST(OverlapFile, WrittenLastAfterTheRdf)
{
  // An overlap file that cannot be written stops the run after the RDF files.
  const std::string cif = readtextfile(datapath("p1/ZIF-8.cif"));
  const RunResult r = runvornax({{"vnx.inp", zifrecipe + "option\nseed 1\noverlap\nrdf\n/option\n"
                                                                    "output\nrdfname zr\noverlap nodir/ov\n/output\n"},
                                 {"zif.cif", cif}},
                                {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().rfind("ERROR: cannot write file nodir/ov.cif", 0), 0u) << r.errtext;
  EXPECT_TRUE(r.exists("zr.total.rdf"));
}

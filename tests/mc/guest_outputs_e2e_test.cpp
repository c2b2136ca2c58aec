// Guests in a frame's other outputs: the frames table names the components
// and counts them per frame; the RDF gains a guest partial per site type and
// framework species, whose counts are the site-atom separations within the
// range (checked against the frame's own atoms), and the framework's files
// hold no guest.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

const char* const cif =
    "data_box\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\nc c1 0.5 0.5 0.5\nc c2 0.1 0.1 0.1\n";

RunResult run(const std::string& options)
{
  return runvornax({{"box.cif", cif},
                    {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
                    {"guests.pot", "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n"},
                    {"run.inp", "element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nc c\n/bond\noption\n"
                                "seed 19\nmct 300\nrigid framework\nmcrun 300\nmcfreq 100\nlog 300\nrdf\n" +
                                    options + "/option\noutput\nmcname box\nlogname box.log\n/output\n"}},
                   {"run.inp"});
}

// The fractional positions of a frame's atom lines, in order.
std::vector<std::vector<double>> positions(const std::string& frame)
{
  std::vector<std::vector<double>> at;
  for (const std::string& line : splitlines(frame)) {
    std::istringstream in(line);
    std::string element, label;
    double x, y, z;
    if (in >> element >> label >> x >> y >> z && (label.rfind("c", 0) == 0 || label.rfind("C_", 0) == 0))
      at.push_back({x, y, z});
  }
  return at;
}

double countsin(const std::string& rdf)
{
  double total = 0.0;
  for (const std::string& line : splitlines(rdf)) {
    std::istringstream in(line);
    double r = 0, n = 0;
    if (in >> r >> n) total += n;
  }
  return total;
}

}  // namespace

TEST(GuestOutputs, FramesTableAndRdfCarryTheGuests)
{
  const RunResult r = run("mcguest methane.guest 2.5 ideal\nmcguestpot guests.pot\n");
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const std::vector<std::string> table = splitlines(r.file("box.frames"));
  ASSERT_EQ(table.size(), 4u);
  int seen = 0;
  EXPECT_EQ(table[0], "# trial energy file methane");
  for (int k = 1; k <= 3; ++k) {
    const std::string frame = "box00000" + std::to_string(100 * k) + ".cif";
    const std::vector<std::vector<double>> at = positions(r.file(frame));
    ASSERT_GE(at.size(), 2u);
    const std::size_t guests = at.size() - 2;
    std::istringstream line(table[static_cast<std::size_t>(k)]);
    long long trial = 0;
    double energy = 0;
    std::string file;
    std::size_t n = 0;
    ASSERT_TRUE(static_cast<bool>(line >> trial >> energy >> file >> n)) << table[static_cast<std::size_t>(k)];
    EXPECT_EQ(file, frame);
    EXPECT_EQ(n, guests);
    // The guest partial counts each guest with each framework atom within
    // 10 A by its nearest image.
    int within = 0;
    for (std::size_t g = 2; g < at.size(); ++g)
      for (std::size_t a = 0; a < 2; ++a) {
        double d2 = 0.0;
        for (int c = 0; c < 3; ++c) {
          double d = at[g][static_cast<std::size_t>(c)] - at[a][static_cast<std::size_t>(c)];
          d -= std::round(d);
          d2 += 400.0 * d * d;
        }
        within += d2 < 100.0 ? 1 : 0;
      }
    EXPECT_EQ(countsin(r.file(frame + ".guest.ch4-c.rdf")), within) << frame;
    // The framework's own files: its two atoms are 13.9 A apart by their
    // nearest image, so nothing within 10 A; the guests are not in them.
    EXPECT_EQ(countsin(r.file(frame + ".c-c.rdf")), 0.0);
    EXPECT_EQ(countsin(r.file(frame + ".total.rdf")), 0.0);
    seen += within;
  }
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(r.hasline("Reporting guest partial RDF ch4-c to box00000300.cif.guest.ch4-c.rdf"));
}

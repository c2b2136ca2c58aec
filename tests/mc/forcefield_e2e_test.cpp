// OPTION forcefield end to end on a small structure: the file's refusals
// (each with its line and the FATAL, status 1, before the first trial), and
// a run whose bonds take no joint: its pairs inside clusters are no pairs of
// the model, so it has no terms and runs as without the option.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

const char* cif =
    "data_pairs\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.1 0.1 0.1\nh h1 0.15 0.1 0.1\nc c2 0.5 0.5 0.5\nh h2 0.55 0.5 0.5\nc c3 0.3 0.8 0.6\nh h3 0.35 0.8 0.6\n";
const char* potentials = "pot c c\n1.5 20\n2.0 -3\n3.0 -3\n4.0 0\nend\n";

std::string commands(const std::string& option)
{
  return "element\nc 0.7\nh 0.01\n/element\ninput\nstructure pairs.cif\nmcpot cc.pot\n/input\nbond within 1.2\n"
         "c c h\n/bond\noption\nseed 5\nmct 300\nmcrun 200\nmcfreq 1000\n" +
         option + "\n/option\noutput\nmcname run\n/output\n";
}

RunResult run(const std::string& option, const std::string& ff)
{
  return runvornax({{"vnx.inp", commands(option)}, {"pairs.cif", cif}, {"cc.pot", potentials}, {"x.ff", ff}},
                   {"vnx.inp"});
}

}  // namespace

TEST(ForceFieldE2E, AFileTheModelCannotUseStopsTheRun)
{
  struct Case {
    const char* option;
    const char* file;
    const char* error;  // "" when the open failure says it
  };
  const Case cases[] = {
      {"forcefield x.ff", "scale14 0.5\nbond c h 1.0\n",
       "ERROR: line 2 of x.ff is neither \"scale14 S\" nor \"element NAME RADIUS ZEFF CHI\"."},
      {"forcefield x.ff", "scale14 2\n", "ERROR: line 1 of x.ff: scale14 must lie from 0 to 1."},
      {"forcefield x.ff", "balance sideways\n",
       "ERROR: line 1 of x.ff is neither \"scale14 S\" nor \"element NAME RADIUS ZEFF CHI\"."},
      {"forcefield x.ff", "# UFF\nelement c 0.729 x 5.343\n",
       "ERROR: line 2 of x.ff: \"x\" is not a number (element NAME RADIUS ZEFF CHI)."},
      {"forcefield x.ff", "element c 0.729 0 5.343\n",
       "ERROR: line 1 of x.ff: the radius, charge and electronegativity must be above 0."},
      {"forcefield none.ff", "", "Problem! Cannot read file none.ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult r = run(c.option, c.file);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.hasline(c.error)) << r.errtext.substr(r.errtext.size() > 3000 ? r.errtext.size() - 3000 : 0);
    EXPECT_TRUE(r.hasline("FATAL: the force-field file cannot be used."));
    EXPECT_EQ(r.lineindex("MCRUN stats for you:"), -1);
  }
}

TEST(ForceFieldE2E, ClustersWithoutJointsHaveNoTermsAndRunAsWithout)
{
  const RunResult with = run("forcefield x.ff", "scale14 0.5  # the default\nelement c 0.729 1.912 5.343\n");
  const RunResult without = run("", "");
  ASSERT_EQ(with.status, 0) << with.errtext;
  ASSERT_EQ(without.status, 0);
  EXPECT_TRUE(with.hasline("FORCEFIELD option selected: bonded terms and exclusions from x.ff"));
  EXPECT_TRUE(with.hasline("Force field: 0 joints; 0 pairs excluded, 0 scaled by 0.500; 0 stretches, 0 bends."));
  // The trial lines are the same: the model adds nothing here.
  const auto trials = [](const RunResult& r) {
    std::string t;
    for (const std::string& l : r.lines)
      if (l.rfind("Trial ", 0) == 0 || l.rfind("Starting energy", 0) == 0) t += l + "\n";
    return t;
  };
  EXPECT_FALSE(trials(without).empty());
  EXPECT_EQ(trials(with), trials(without));
  // Without volume trials there are no cell statistics.
  EXPECT_EQ(with.errtext.find("Cell statistics"), std::string::npos);
}

TEST(ForceFieldE2E, TheRelaxedBalanceIsReadAndChangesNothingWithoutTerms)
{
  // Balanced for the relaxed crystal, a structure without joints has no
  // rest values to shift: the run says so and its trials are as without.
  const RunResult with = run("forcefield x.ff", "element c 0.729 1.912 5.343\nBalance RELAXED\n");
  const RunResult without = run("", "");
  ASSERT_EQ(with.status, 0) << with.errtext;
  const int line = with.lineindex("Force field: 0 joints; 0 pairs excluded, 0 scaled by 0.500; 0 stretches, 0 bends.");
  ASSERT_GE(line, 0);
  EXPECT_EQ(with.lines[static_cast<std::size_t>(line) + 1].rfind(
                "Force field balanced at the relaxed crystal: 0 rest values shifted, stretches by up to 0.000 A and "
                "bends by up to 0.000 degrees; pressure ", 0),
            0u)
      << with.lines[static_cast<std::size_t>(line) + 1];
  const auto trials = [](const RunResult& r) {
    std::string t;
    for (const std::string& l : r.lines)
      if (l.rfind("Trial ", 0) == 0 || l.rfind("Starting energy", 0) == 0) t += l + "\n";
    return t;
  };
  EXPECT_FALSE(trials(without).empty());
  EXPECT_EQ(trials(with), trials(without));
}

// The osmotic ensemble end to end against its exact limit: framework
// clusters that do not interact and an ideal gas of guests (no guest
// potential with anything present) at fugacity f below the pressure P. The
// weight of a cell of volume V with N guests is V^Nf (beta f V)^N / N!
// exp(-beta P V) in dV (docs/osmotic.md), so V is Gamma of shape Nf + 1 and
// rate beta (P - f), <V> = (Nf + 1) kT / (P - f), and N is negative binomial,
// P(N) = C(Nf + N, N) (f/P)^N (1 - f/P)^(Nf + 1), <N> = beta f <V>.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/mc/volume.h>
#include "support/e2e.h"

using namespace vornax;

namespace {

// Clusters of a carbon with a hydrogen 0.2 A away in a cubic cell of side L.
std::string paircif(double L, const std::vector<std::vector<double>>& centres)
{
  std::ostringstream out;
  out << "data_pairs\n_cell_length_a " << L << "\n_cell_length_b " << L << "\n_cell_length_c " << L
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n"
         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  int n = 0;
  for (const std::vector<double>& c : centres) {
    ++n;
    out << "c c" << n << ' ' << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
    out << "h h" << n << ' ' << c[0] + 0.2 / L << ' ' << c[1] << ' ' << c[2] << '\n';
  }
  return out.str();
}

std::string input(const std::string& options)
{
  return "element\nc 0.01\nh 0.01\n/element\ninput\nstructure pairs.cif\n/input\nbond within 1.2\nc c h\n/bond\n"
         "option\n" +
         options + "/option\noutput\nmcname pairs\n/output\n";
}

struct Samples {
  std::vector<double> V;
  std::vector<int> N;
};

// The volume (the seventh column) and the guest count (the last) of every
// log line up to the closing block.
Samples logsamples(const std::string& text)
{
  Samples s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line.rfind("End MCRUN", 0) != 0) {
    std::istringstream fields(line);
    std::vector<double> row;
    double x;
    while (fields >> x) row.push_back(x);
    if (row.size() < 8) continue;
    s.V.push_back(row[6]);
    s.N.push_back(static_cast<int>(row.back()));
  }
  return s;
}

// Mean and standard error from the spread of 20 block means.
void blockmean(const std::vector<double>& x, double& mean, double& error)
{
  const int blocks = 20;
  const std::size_t per = x.size() / blocks;
  std::vector<double> means(blocks, 0.0);
  for (int b = 0; b < blocks; ++b) {
    for (std::size_t k = 0; k < per; ++k) means[static_cast<std::size_t>(b)] += x[static_cast<std::size_t>(b) * per + k];
    means[static_cast<std::size_t>(b)] /= static_cast<double>(per);
  }
  mean = 0.0;
  for (double m : means) mean += m / blocks;
  double var = 0.0;
  for (double m : means) var += (m - mean) * (m - mean);
  error = std::sqrt(var / (blocks - 1) / blocks);
}

// The Gamma law of integer shape k: its distribution function at x.
double gammacdf(int k, double x)
{
  double term = 1.0, sum = 1.0;
  for (int j = 1; j < k; ++j) sum += (term *= x / j);
  return 1.0 - std::exp(-x) * sum;
}

}  // namespace

TEST(OsmoticLimit, IdealGuestsAndFreeClustersGiveTheExactVolumeAndLoading)
{
  const double T = 300.0, P = 1.0, f = 0.5;
  const int Nf = 3;
  RunResult r = runvornax(
      {{"vnx.inp", input("seed 11\nmct 300\nmcrun 1000000\nlog 100\nmcfreq 10000000\nmcvolume 1 0.5 2\n"
                         "mcguest methane.guest 0.5 ideal\nmcguestpot guests.pot\nmcguestmoves 6 0 0 0 0\n")},
       {"pairs.cif", paircif(25, {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {0.3, 0.7, 0.2}})},
       {"methane.guest", "name methane\nsite ch4 C 16.043 0 0 0\n"},
       {"guests.pot", "pot ch4 zz\n3.0 1.0\n5.0 0.0\nend\n"}},
      {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext.substr(0, 2000);
  const Samples s = logsamples(r.file("MClog.txt"));
  ASSERT_EQ(s.V.size(), 10000u);
  const double beta = 1000.0 / (8.3144621 * T) * mcpvfactor;  // per MPa A^3
  const double exactV = (Nf + 1) / (beta * (P - f));
  const double exactN = beta * f * exactV;
  double meanV = 0.0, errV = 0.0, meanN = 0.0, errN = 0.0;
  blockmean(s.V, meanV, errV);
  blockmean(std::vector<double>(s.N.begin(), s.N.end()), meanN, errN);
  std::cout << "<V> " << meanV << " +- " << errV << " A^3, exact " << exactV << "; <N> " << meanN << " +- " << errN
            << ", exact " << exactN << '\n';
  EXPECT_LT(errV, 0.02 * exactV);
  EXPECT_NEAR(meanV, exactV, 3.0 * errV);
  EXPECT_NEAR(meanN, exactN, 3.0 * errN);
  // The guests' pressure on the cell shows: the framework alone at P would
  // keep half the volume, (Nf + 1) kT / P, far outside the error.
  EXPECT_GT(std::fabs(meanV - (Nf + 1) / (beta * P)), 10.0 * errV);

  // The volume's law: ten bins of beta (P - f) V against Gamma(Nf + 1).
  const double n = static_cast<double>(s.V.size());
  const double edges[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 1e9};
  std::vector<double> seen(10, 0.0);
  for (double v : s.V)
    for (int i = 0; i < 10; ++i)
      if (v * beta * (P - f) < edges[i + 1]) {
        seen[static_cast<std::size_t>(i)] += 1.0;
        break;
      }
  double chiV = 0.0;
  for (int i = 0; i < 10; ++i) {
    const double e = n * (gammacdf(Nf + 1, edges[i + 1]) - gammacdf(Nf + 1, edges[i]));
    chiV += (seen[static_cast<std::size_t>(i)] - e) * (seen[static_cast<std::size_t>(i)] - e) / e;
  }
  // The count's law: N = 0 .. 13 and the tail against the negative binomial.
  const int K = 14;
  std::vector<double> counts(K + 1, 0.0);
  for (int k : s.N) counts[static_cast<std::size_t>(std::min(k, K))] += 1.0;
  double chiN = 0.0, below = 0.0, p = std::pow(1.0 - f / P, Nf + 1);
  for (int k = 0; k <= K; ++k) {
    const double e = k < K ? n * p : n * (1.0 - below);
    chiN += (counts[static_cast<std::size_t>(k)] - e) * (counts[static_cast<std::size_t>(k)] - e) / e;
    below += p;
    p *= (f / P) * (Nf + k + 1) / (k + 1);
  }
  std::cout << "chi-square of V (9 dof): " << chiV << ", of N (14 dof): " << chiN << '\n';
  // The 0.999 points of chi-square with 9 and 14 degrees of freedom.
  EXPECT_LT(chiV, 27.9);
  EXPECT_LT(chiN, 36.1);
}

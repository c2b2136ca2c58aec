// The guests' results in the closing statistics: per component the loading
// in four units, the heat of adsorption from the fluctuations of N and U,
// and the Widom insertions' Rosenbluth weight, Henry coefficient, energy of
// adsorption at infinite dilution and the fugacity they give back. Each
// value is found from the sums of the whole run; its error is the standard
// error of the values of the blocks (their spread over the square root of
// their number), given when at least two blocks have samples.
//
// Units: with beta V in 1/Pa (V in cubic angstrom times beta in mol/kJ
// times mcpvfactor / 1e6), <N> = beta f V <W> molecules per box, so the
// Henry coefficient is beta V <W> molecules per box per Pa, and over the
// box's framework mass M (g/mol) 1000 beta V <W> / M mol/kg/Pa.
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "guestmoves.h"
#include "volume.h"

namespace vornax {

namespace {

struct Estimate {
  double value = 0.0;
  double error = -1.0;  // below 0: fewer than two blocks
};

// The value from the totals and the error from the blocks' values (a block
// gives none when value(b) is not finite).
Estimate estimate(double whole, std::size_t blocks, const std::function<double(std::size_t)>& value)
{
  std::vector<double> v;
  for (std::size_t b = 0; b < blocks; ++b) {
    const double x = value(b);
    if (std::isfinite(x)) v.push_back(x);
  }
  Estimate e{whole, -1.0};
  if (v.size() < 2) return e;
  double mean = 0.0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double ss = 0.0;
  for (double x : v) ss += (x - mean) * (x - mean);
  e.error = std::sqrt(ss / static_cast<double>(v.size() - 1) / static_cast<double>(v.size()));
  return e;
}

std::string shown(const Estimate& e, double scale = 1.0)
{
  char text[80];
  if (e.error < 0.0)
    std::snprintf(text, sizeof text, "%.6g +- n/a", e.value * scale);
  else
    std::snprintf(text, sizeof text, "%.6g +- %.3g", e.value * scale, e.error * std::fabs(scale));
  return text;
}

std::string shown(double x)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

constexpr double avogadronumber = 6.02214076e23;  // per mol

double total(const std::vector<double>& v)
{
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

double total(const std::vector<std::int64_t>& v)
{
  double s = 0.0;
  for (std::int64_t x : v) s += static_cast<double>(x);
  return s;
}

// The helium void fraction from its blocks (the value their mean, as the
// blocks hold equal numbers of tests but for one).
Estimate voidfraction(const MCRunState& state)
{
  const std::vector<double>& h = state.guests.helium;
  double sum = 0.0;
  for (double x : h) sum += x;
  return estimate(h.empty() ? NAN : sum / static_cast<double>(h.size()), h.size(),
                  [&](std::size_t b) { return h[b]; });
}

void helium(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (state.guests.helium.empty()) return;
  const Estimate phi = voidfraction(state);
  const double M = state.guests.frameworkmass;
  // Pore volume per gram: phi V (A^3 = 1e-24 cm^3) over the box's mass in grams.
  const double cm3g = M > 0.0 ? 1e-24 * state.guests.volume * avogadronumber / M : NAN;
  out << "Helium void fraction: " << shown(phi) << " (" << settings.guests.helium
      << " test insertions at 298 K); pore volume " << shown(phi, state.guests.volume) << " A^3 per box, "
      << shown(phi, cm3g) << " cm^3/g\n";
}

// The excess loading: the absolute one less the bulk gas that the pore
// volume phi V would hold, n phi V with n the gas's density at the
// component's pressure; the errors of N and of phi added in quadrature.
void excess(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, std::size_t c,
            const Estimate& N)
{
  if (state.guests.helium.empty()) return;
  const GuestComponent& comp = settings.guests.components[c];
  const Estimate phi = voidfraction(state);
  const double n = guestbulkdensity(comp, settings.mct);
  const double bulk = n * phi.value * state.guests.volume;
  Estimate X{N.value - bulk, -1.0};
  if (N.error >= 0.0 && phi.error >= 0.0)
    X.error = std::hypot(N.error, n * state.guests.volume * phi.error);
  const double M = state.guests.frameworkmass;
  const double molkg = M > 0.0 ? 1000.0 / M : NAN;
  out << "Excess loading: " << shown(X) << " molecules per box, " << shown(X, 1.0 / settings.guests.unitcells)
      << " per unit cell, " << shown(X, molkg) << " mol/kg, " << shown(X, molkg * guestmass(comp))
      << " mg/g (bulk gas " << shown(n) << " molecules/A^3)\n";
}

void loading(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, std::size_t c)
{
  const GuestTally& t = state.guests.tally[c];
  const std::size_t B = t.samples.size();
  const double S = total(t.samples);
  if (S == 0.0) return;
  const auto mean = [&](const std::vector<double>& v, std::size_t b) {
    return t.samples[b] > 0 ? v[b] / static_cast<double>(t.samples[b]) : NAN;
  };
  const Estimate N = estimate(total(t.sumN) / S, B, [&](std::size_t b) { return mean(t.sumN, b); });
  const double M = state.guests.frameworkmass;
  const double molkg = M > 0.0 ? 1000.0 / M : NAN;
  const double mass = guestmass(settings.guests.components[c]);
  out << "Loading: " << shown(N) << " molecules per box, " << shown(N, 1.0 / settings.guests.unitcells)
      << " per unit cell, " << shown(N, molkg) << " mol/kg, " << shown(N, molkg * mass) << " mg/g\n";
  excess(out, settings, state, c, N);
  // q = RT - cov(U, N) / var(N), for the guests' energy U.
  const double RT = settings.gasconst * settings.mct / 1000.0;
  const auto heat = [&](double n, double n2, double u, double nu) {
    const double var = n2 - n * n;
    return var > 1e-12 ? RT - (nu - u * n) / var : NAN;
  };
  const double q = heat(total(t.sumN) / S, total(t.sumN2) / S, total(t.sumU) / S, total(t.sumNU) / S);
  if (!std::isfinite(q)) return;
  const Estimate Q = estimate(q, B, [&](std::size_t b) {
    return heat(mean(t.sumN, b), mean(t.sumN2, b), mean(t.sumU, b), mean(t.sumNU, b));
  });
  out << "Heat of adsorption (N-U fluctuations): " << shown(Q) << " kJ/mol\n";
}

void widom(std::ostream& out, const MCRunSettings& settings, const MCRunState& state, std::size_t c)
{
  const GuestTally& t = state.guests.tally[c];
  const std::size_t B = t.widomtried.size();
  const double T = total(t.widomtried);
  if (T == 0.0) return;
  const auto per = [&](const std::vector<double>& v, std::size_t b) {
    return t.widomtried[b] > 0 ? v[b] / static_cast<double>(t.widomtried[b]) : NAN;
  };
  const Estimate W = estimate(total(t.sumW) / T, B, [&](std::size_t b) { return per(t.sumW, b); });
  const double beta = 1000.0 / (settings.gasconst * settings.mct);
  const double betaV = state.guests.volume * beta * mcpvfactor * 1e-6;  // 1/Pa
  const double M = state.guests.frameworkmass;
  out << "Widom test insertions: " << static_cast<std::int64_t>(T) << " Rosenbluth weight: " << shown(W)
      << " Henry coefficient: " << shown(W, M > 0.0 ? 1000.0 * betaV / M : NAN) << " mol/kg/Pa, "
      << shown(W, betaV / settings.guests.unitcells) << " molecules/cell/Pa\n";
  const double RT = settings.gasconst * settings.mct / 1000.0;
  const auto energy = [&](std::size_t b) { return t.sumW[b] > 0.0 ? t.sumWU[b] / t.sumW[b] : NAN; };
  const double whole = total(t.sumW) > 0.0 ? total(t.sumWU) / total(t.sumW) : NAN;
  const Estimate U = estimate(whole, B, energy);
  const Estimate H = estimate(whole - RT, B, [&](std::size_t b) { return energy(b) - RT; });
  out << "Energy of adsorption at infinite dilution: " << shown(U) << " kJ/mol, enthalpy " << shown(H) << " kJ/mol\n";
  // <N> = beta f V <W> in the grand-canonical ensemble: the fugacity the
  // test insertions give back, over the one imposed.
  const double S = total(t.samples);
  double f = 0.0, phi = 1.0;
  guestfugacity(settings.guests.components[c], settings.mct, f, phi);
  const double bfV = beta * mcpvfactor * f * state.guests.volume;
  if (S == 0.0 || total(t.sumN) == 0.0 || !(bfV > 0.0)) return;
  const auto ratio = [&](double n, double w) { return w > 0.0 ? n / (bfV * w) : NAN; };
  const Estimate R = estimate(ratio(total(t.sumN) / S, W.value), B, [&](std::size_t b) {
    return t.samples[b] > 0 ? ratio(t.sumN[b] / static_cast<double>(t.samples[b]), per(t.sumW, b)) : NAN;
  });
  out << "Widom fugacity over imposed: " << shown(R) << '\n';
}

}  // namespace

void guestresults(std::ostream& out, const MCRunSettings& settings, const MCRunState& state)
{
  if (!settings.guests.doGuests) return;
  helium(out, settings, state);
  for (std::size_t c = 0; c < state.guests.tally.size(); ++c) {
    out << "Guest results for " << settings.guests.components[c].name << " (" << settings.guests.blocks
        << " blocks; errors are standard errors of the block values):\n";
    loading(out, settings, state, c);
    widom(out, settings, state, c);
  }
}

}  // namespace vornax

// Guest molecules in a framework: rigid molecules of one or more components
// that the grand-canonical moves insert, delete, translate and rotate. They
// are a record of their own beside the framework's Structure, whose atoms
// and checkpoint words stay as they are. Their interactions with the
// framework and with each other are tabulated pair potentials read from a
// potential file like any other (potentials.h); a guest site's species is
// its label, a framework atom's its name.
//
// The component file, one keyword a line, '#' to the end of a line a comment:
//   name methane                     the component's name in messages and results
//   site LABEL ELEMENT MASS X Y Z    one line per site: its species in the
//                                    potential file, the element frames show
//                                    it as, its mass (g/mol) and its position
//                                    (angstrom) in the molecule's own frame
//   critical TC PC OMEGA             optional: critical temperature (K),
//                                    pressure (MPa) and acentric factor for the
//                                    Peng-Robinson fugacity; without it the
//                                    shipped table is looked up by name
// The sites are placed about their centre of mass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../core/archive.h"
#include "../core/messages.h"
#include "../core/Vectors.h"
#include "potentials.h"
#include "splines.h"
#include "../structure/Structure.h"

namespace vornax {

struct GuestSite {
  std::string label;    // species in the guest potential file, lower case
  std::string element;  // element symbol for frames, as written
  double mass = 0.0;    // g/mol
  Vector body;          // angstrom, about the molecule's centre of mass
};

// One component: its sites, its state point and what was found from it.
struct GuestComponent {
  std::string file;             // the component file, as given
  std::string name;             // from the file
  std::vector<GuestSite> sites;
  double pressure = 0.0;        // MPa
  bool ideal = false;           // fugacity = pressure
  bool givencritical = false;   // critical constants from the file
  double Tc = 0.0, Pc = 0.0, omega = 0.0;  // K, MPa, 1
};

// The guest moves' weights against 1 for a cluster trial. Insertion and
// deletion share one weight (each takes half) so that the two are drawn
// with the same chance, which the acceptance rules assume.
struct GuestWeights {
  double exchange = 1.0;   // insertions and deletions together
  double translate = 1.0;
  double rotate = 0.0;
  double reinsert = 0.0;
  double widom = 0.0;
};

// The guests' settings (MCGUEST, MCGUESTPOT, MCGUESTMOVES, MCGUESTSTEP,
// RIGID FRAMEWORK, MCGUESTBLOCKS); off, the run has no guests.
struct GuestSettings {
  bool doGuests = false;
  std::vector<GuestComponent> components;
  std::string potfile;
  std::vector<MCPot> pots;      // read from potfile
  // The file's "tail A B EPS SIGMA" lines (free text to the potential
  // reader): the Lennard-Jones pair behind a table, for the tail correction.
  struct Tail {
    std::string a, b;
    double eps = 0.0, sigma = 0.0;  // kJ/mol, angstrom
  };
  std::vector<Tail> tails;
  bool tail = false;            // the analytic tail correction (MCGUESTTAIL)
  GuestWeights weights;
  double step = 0.5;            // largest translation per axis, angstrom
  double anglestep = 0.5;       // largest rotation, radians
  bool rigidframework = false;  // no cluster trials
  std::int32_t blocks = 5;      // blocks of the results
  std::int32_t unitcells = 1;   // unit cells in the box, for the results per cell
  std::int64_t helium = 0;      // helium test insertions for the void fraction (MCGUESTHELIUM); 0: none
  std::string problem;          // what is wrong with a guest line; empty when nothing
};

// One guest molecule: its component, its centre of mass (wrapped into the
// cell), its orientation and its sites' positions (from the two).
struct Guest {
  int component = 0;
  Vector centre;
  std::array<double, 4> q{1.0, 0.0, 0.0, 0.0};  // unit quaternion w, x, y, z
  std::vector<Vector> sites;                    // cartesian, not wrapped
};

// Per component: the trials of each kind and the sums of the results.
struct GuestTally {
  std::int64_t inserttried = 0, insertaccepted = 0;
  std::int64_t deletetried = 0, deleteaccepted = 0;
  std::int64_t translatetried = 0, translateaccepted = 0;
  std::int64_t rotatetried = 0, rotateaccepted = 0;
  std::int64_t reinserttried = 0, reinsertaccepted = 0;
  // Per block: samples (one per trial), sums of N, N^2, U, N U; Widom test
  // insertions, sums of their Rosenbluth weights W and of W U.
  std::vector<std::int64_t> samples;
  std::vector<double> sumN, sumN2, sumU, sumNU;
  std::vector<std::int64_t> widomtried;
  std::vector<double> sumW, sumWU;
  std::vector<std::int64_t> histogram;  // trials with N = k, k from 0
};

// The guests of a run: the molecules and the tallies, one per component.
struct GuestState {
  bool active = false;  // the run has guests; only then are their words written
  double energy = 0.0;  // guests with the framework and each other, kept by accepted differences
  std::vector<Guest> molecules;
  std::vector<GuestTally> tally;
  // Found at the start of every run (not in the checkpoint): the box's
  // framework mass (g/mol) and volume (cubic angstrom).
  double frameworkmass = 0.0;
  double volume = 0.0;
  // With MCGUESTHELIUM, found as a fresh run starts and kept in the
  // checkpoint: per block the mean Boltzmann factor of the helium tests.
  std::vector<double> helium;
};

// One pair of the guests' sums: its table (null when the pair does not
// interact) and the table's spline with an index over its keypoints, which
// finds a distance's interval in a step or two and gives the value the
// keypoint search gives.
struct GuestPair {
  const MCPot* pot = nullptr;
  PackedSpline spline;
};

// What a molecule's framework terms came to, kept with what they were
// summed for (its component and sites, and the state of the tables'
// framework atoms), so that a molecule's energy where it stands takes them
// instead of summing them again; they are the same double.
struct GuestFrameworkPart {
  std::uint64_t state = 0;  // GuestTables::frameworkstate when summed; 0: nothing kept
  int component = -1;
  std::vector<Vector> sites;
  double energy = 0.0;
};

// A guest's site in the guests' boxes: where it is, whose it is and its type.
struct GuestSiteEntry {
  Vector r;
  int molecule = 0, site = 0, type = 0;
};

// A pair of sites within the cut-off in a molecule's sum: the partner
// molecule, the site of the molecule summed, the partner's site and type,
// and their squared separation.
struct GuestPartnerTerm {
  int molecule = 0, site = 0, other = 0, type = 0;
  double r2 = 0.0;
};

// Boxes each way the sums visit about a site (each box at least the
// cut-off over this wide).
inline constexpr int guestreach = 2;

// The lookups of the energy sums, made once per run from the settings and
// the framework: per guest site type (every label of every component) the
// potential with each framework species and each other site type, and the
// framework atoms by box.
struct GuestTables {
  std::vector<std::string> labels;           // site types
  std::vector<std::vector<int>> sitetype;    // per component, per site
  std::vector<std::string> species;          // framework species (atom names)
  std::vector<int> atomspecies;              // per framework atom
  std::vector<std::vector<const MCPot*>> framework;  // [site type][species], null when none
  std::vector<std::vector<const MCPot*>> guest;      // [site type][site type]
  std::vector<GuestPair> frameworkpair;      // [site type * species.size() + species]
  std::vector<GuestPair> guestpair;          // [site type * labels.size() + site type]
  double cut = 0.0;                          // longest range of any guest potential
  std::array<int, 3> bins{1, 1, 1};          // boxes along a, b, c
  // The framework atoms by box, the whole grid in arrays side by side (the
  // loops read positions two at a time): box b holds its atoms in atom
  // order at [boxstart[b], boxstart[b] + boxcount[b]), with room up to
  // boxstart[b + 1]: none in a fresh grid, some in every box once an atom
  // has moved into a full one, so that moving atoms seldom lay it out again.
  std::vector<double> atomx, atomy, atomz;
  std::vector<int> atomtype, atomindex;      // species and index in the framework
  std::vector<int> boxstart, boxcount;
  bool binned = false;                       // 2 guestreach + 1 boxes or more each way
  // The boxes that lie beyond the cut-off of a site are passed over, by a
  // bound on the distance from the boxes' fractional extent: per axis the
  // squared width of the cell and the squared length of its vector, and
  // what the angles between the vectors can take off the sum of the two.
  std::array<double, 3> width2{0.0, 0.0, 0.0}, length2{0.0, 0.0, 0.0};
  double skew = 0.0;
  // The guests' sites by box, laid out as the framework's atoms are: box b
  // holds guestcount[b] at gueststart[b], in no order, with room up to
  // gueststart[b + 1]; kept by guestsinsert, guestserase and guestsmoved.
  // A molecule's partners are summed in molecule order whatever the boxes
  // hold, so the sums depend only on the guests.
  std::vector<GuestSiteEntry> guestsites;
  std::vector<int> gueststart, guestcount;
  std::vector<GuestPartnerTerm> partners;    // scratch: the pairs of a molecule's sum
  std::vector<std::int64_t> count;           // molecules per component
  std::string problem;                       // a framework the guests cannot use; empty when fine
  // The framework terms kept per molecule (GuestFrameworkPart), and those
  // of the last molecule summed that stood in no molecule's place (an
  // insertion's or a move's), which its molecule takes when accepted. Kept
  // only for the cell the tables were made for; frameworkstate steps with
  // every framework atom that moves, which leaves every kept part behind.
  std::uint64_t frameworkstate = 1;
  Vector avec, bvec, cvec;
  std::vector<GuestFrameworkPart> frameworkpart;
  GuestFrameworkPart trialpart;
  // The tail correction, when asked for: per pair of site types, and per
  // site type with the whole framework, the integral of 4 pi r^2 u(r) from
  // the table's end to infinity (kJ/mol A^3); the box volume.
  bool tail = false;
  std::vector<std::vector<double>> tailguest;
  std::vector<double> tailframework;
  double volume = 0.0;
};

// The checkpoint's words of the guests: present only when the run has
// guests, so a checkpoint of a run without them is what it was before. The
// settings close the settings line (the component files are read again on
// resume; their names and state points must agree).
template <class Ar, class R, recordof<R, GuestComponent> = 0>
bool fields(Ar& ar, R& c)
{
  return ar.text(c.file) && ar.real(c.pressure) && ar.flag(c.ideal);
}

// The helium tests close the settings line, only when asked for.
template <class Ar, class R>
bool heliumfields(Ar& ar, R& s)
{
  bool helium = s.helium > 0;
  if (!ar.optional("helium", helium)) return ar.ok();
  return ar.integer(s.helium, 1, INT64_MAX);
}
template <class Ar, class R, recordof<R, GuestSettings> = 0>
bool fields(Ar& ar, R& s)
{
  if (!ar.optional("guests", s.doGuests)) return ar.ok();
  return ar.items(s.components, [&](auto& c) { return fields(ar, c); }) && ar.label("guestpot") &&
         ar.text(s.potfile) && ar.label("weights") && ar.real(s.weights.exchange) && ar.real(s.weights.translate) &&
         ar.real(s.weights.rotate) && ar.real(s.weights.reinsert) && ar.real(s.weights.widom) &&
         ar.label("gueststep") && ar.real(s.step) && ar.real(s.anglestep) && ar.label("rigid") &&
         ar.flag(s.rigidframework) && ar.label("blocks") && ar.integer(s.blocks, 1, 1000) && ar.label("cells") &&
         ar.integer(s.unitcells, 1, INT32_MAX) && ar.label("tail") && ar.flag(s.tail) && heliumfields(ar, s);
}

template <class Ar, class R, recordof<R, GuestTally> = 0>
bool fields(Ar& ar, R& t)
{
  return ar.integer(t.inserttried, 0, INT64_MAX) && ar.integer(t.insertaccepted, 0, INT64_MAX) &&
         ar.integer(t.deletetried, 0, INT64_MAX) && ar.integer(t.deleteaccepted, 0, INT64_MAX) &&
         ar.integer(t.translatetried, 0, INT64_MAX) && ar.integer(t.translateaccepted, 0, INT64_MAX) &&
         ar.integer(t.rotatetried, 0, INT64_MAX) && ar.integer(t.rotateaccepted, 0, INT64_MAX) &&
         ar.integer(t.reinserttried, 0, INT64_MAX) && ar.integer(t.reinsertaccepted, 0, INT64_MAX) && ar.endline() &&
         ar.ints(t.samples, 0, INT64_MAX) && ar.reals(t.sumN) && ar.reals(t.sumN2) && ar.reals(t.sumU) &&
         ar.reals(t.sumNU) && ar.endline() && ar.ints(t.widomtried, 0, INT64_MAX) && ar.reals(t.sumW) &&
         ar.reals(t.sumWU) && ar.endline() && ar.ints(t.histogram, 0, INT64_MAX) && ar.endline();
}

template <class Ar, class R, recordof<R, Guest> = 0>
bool fields(Ar& ar, R& g)
{
  return ar.integer(g.component, 0, 1000) && ar.real(g.centre.x) && ar.real(g.centre.y) && ar.real(g.centre.z) &&
         ar.real(g.q[0]) && ar.real(g.q[1]) && ar.real(g.q[2]) && ar.real(g.q[3]) && ar.endline();
}

// After the run's counters, when the run has guests: the molecules (their
// sites are made again from centre and orientation) and the tallies.
template <class Ar, class R, recordof<R, GuestState> = 0>
bool fields(Ar& ar, R& g)
{
  if (!ar.optional("guestmolecules", g.active)) return ar.ok();
  if (!(ar.real(g.energy) && ar.rows(g.molecules, [&](auto& m) { return fields(ar, m); }) &&
        ar.label("guesttally") && ar.rows(g.tally, [&](auto& t) { return fields(ar, t); })))
    return false;
  bool helium = !g.helium.empty();
  if (!ar.optional("helium", helium)) return ar.ok();
  return ar.reals(g.helium) && ar.endline();
}

// Reads a component file into c (name and sites, the sites moved about
// their centre of mass); false with the reason in problem.
bool readguestcomponent(const std::string& filename, GuestComponent& c, std::string& problem);

// The molecule's mass, g/mol.
double guestmass(const GuestComponent& c);

// The sites of g from its centre and orientation.
void placeguest(const GuestComponent& c, Guest& g);

// A uniformly drawn orientation (three draws).
std::array<double, 4> randomorientation(Random& random);

// q turned by angle about the unit axis (the turn applied after q).
std::array<double, 4> turned(const std::array<double, 4>& q, const Vector& axis, double angle);

// The tables of the sums for this framework and these settings. A problem
// (the cut-off beyond half the cell's narrowest width) is kept in problem.
GuestTables guesttables(const GuestSettings& settings, const Structure& framework);

// The energy of one site of type t at r with the framework (kJ/mol).
double sitewithframework(const GuestTables& tables, const Structure& framework, int t, const Vector& r);

// The energy of molecule g (not in molecules, or at index skip) with the
// framework and with every guest in molecules but skip (kJ/mol); the
// partners within reach by the guests' boxes, which must list molecules.
double guestenergy(GuestTables& tables, const Structure& framework, const std::vector<Guest>& molecules,
                   const Guest& g, std::size_t skip);

// The guests' boxes kept with molecules: all of them made afresh; molecule m
// (already in molecules at m) put in; molecule m taken out and the last
// molecule moved into its place (guestserase does both, molecules too);
// molecule m's sites, at before, moved to where molecules[m] has them. Each
// keeps the counts per component.
void guestsboxed(GuestTables& tables, const Cell& cell, const std::vector<Guest>& molecules);
void guestsinsert(GuestTables& tables, const Cell& cell, const std::vector<Guest>& molecules, std::size_t m);
void guestserase(GuestTables& tables, const Cell& cell, std::vector<Guest>& molecules, std::size_t m);
void guestsmoved(GuestTables& tables, const Cell& cell, const Guest& before, const std::vector<Guest>& molecules,
                 std::size_t m);

// The whole guest energy: every guest with the framework and every pair of
// guests once (kJ/mol), summed afresh over every pair of molecules; the
// tables need not box the guests.
double totalguestenergy(const GuestTables& tables, const Structure& framework, const std::vector<Guest>& molecules);
// The same double from the guests' boxes, which must list molecules: each
// molecule's pairs with those before it found about its sites, so the cost
// grows with the guests, not with their pairs.
double guestsenergyboxed(GuestTables& tables, const Structure& framework, const std::vector<Guest>& molecules);

// The guests' whole energy in framework under settings, as a run starts
// from it: the molecules (centre and orientation, as a checkpoint holds them)
// placed, the tables made, every term and the tail correction summed afresh.
// 0 without guests.
double guestsenergyafresh(const GuestSettings& settings, const Structure& framework, std::vector<Guest> molecules);

// The tail correction of these guests (kJ/mol): with n_a sites of type a,
// sum over a, b of n_a n_b tailguest[a][b] / (2 V) + sum over a of
// n_a tailframework[a] / V. 0 without the correction.
double guesttailenergy(const GuestTables& tables, const std::vector<Guest>& molecules);
// The change the molecule g makes to it by entering (sign 1) or leaving
// (-1), from the counts the guests' boxes keep (GuestTables::count): the
// molecules they list are those the change is from.
double guesttailchange(const GuestTables& tables, const Guest& g, int sign);

// Reads the "tail A B EPS SIGMA" lines of a guest potential file.
bool readguesttails(const std::string& filename, std::vector<GuestSettings::Tail>& tails);

// The energy of the framework atoms moving (at their positions in
// framework) with every guest (kJ/mol): the part of a framework trial's
// energy change the guests make. Each atom's partners come from the guests'
// boxes, which must list molecules; the sum is the one over every guest in
// molecule and site order, bit for bit.
double guestswithatoms(const GuestTables& tables, const Structure& framework, const std::vector<Guest>& molecules,
                       const std::vector<int>& moving);

// Puts the framework atom i, now at its position in framework, into its box.
void guestbinmoved(GuestTables& tables, const Structure& framework, int i, const Vector& oldcart);

// The fugacity (MPa) of component c at temperature T (K), with its
// coefficient in phi: Peng-Robinson with its critical constants (its own or
// the table's), or the pressure itself for an ideal gas. False when neither
// has constants for it.
bool guestfugacity(const GuestComponent& c, double T, double& fugacity, double& phi);

// The guests' sites as atoms of their elements, at wrapped fractional
// positions, for the frames.
std::vector<Atom> guestatoms(const GuestSettings& settings, const GuestState& guests, const Cell& cell);

// The number of molecules of component c.
std::int64_t guestcount(const std::vector<Guest>& molecules, int c);

// The helium void fraction: n test insertions of a helium atom (site type
// "he" of the guest potential file, against the framework only) at uniform
// places, at 298 K whatever the run's temperature, from a generator of its
// own so the run's draws are untouched; per block of settings.blocks the
// mean of e^{-beta U}. False with the reason when no "he" table meets the
// framework.
bool heliumvoidfraction(const GuestSettings& settings, const Structure& framework, std::vector<double>& blocks,
                        std::string& problem);
// The frames table's guest columns: the components' names in the first
// line, their counts in each frame's line; both empty without guests.
std::string guestframecolumns(const GuestSettings& settings);
std::string guestframecounts(const GuestSettings& settings, const GuestState& state);
// The guests' partial RDFs with the framework's species, beside a frame's
// RDF files: basename + ".guest." LABEL "-" SPECIES ".rdf", in the bins of
// the frame's RDF; nothing without guests. False after a message when a
// file cannot be written.
bool reportguestRDF(Messages& log, const GuestSettings& settings, const GuestState& guests, const Structure& framework,
                    double binwidth, double range, const std::string& basename);
// The bulk gas's number density of component c at temperature T (molecules
// per cubic angstrom): P / (Z k T), Z by Peng-Robinson (1 when ideal).
double guestbulkdensity(const GuestComponent& c, double T);

}  // namespace vornax

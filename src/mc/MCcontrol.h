// Monte Carlo records and functions: pair potentials and energies, cluster
// moves and clash tests, overlap groups, the run, structure generation and
// the crystal transformation. Nothing here reads program-wide settings: the
// driver hands in what each piece needs.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "bonding/Geometry.h"
#include "mc/runcontrol.h"
#include "structure/Structure.h"

// ---------------------------------------------------------------- potentials

// One tabulated pair potential, a cubic Hermite spline through its keypoints.
struct MCPot {
  std::string species1;
  std::string species2;
  int rider = 0;               // role selector, 0 when absent
  std::vector<double> dist;    // keypoint distances; the last is the range
  std::vector<double> energy;  // keypoint energies, kJ/mol
  std::vector<double> grad;    // energy per angstrom at each keypoint
  std::vector<double> hconst, hlin, hquad, hcube;  // per interval, in t from 0 to 1

  // Gradients and spline coefficients from dist and energy, with its progress lines.
  void makeh();
  // Energy at distance r: e(0) below the first keypoint, 0 from the last on.
  double pot(double r) const;
  // "POT species1 species2[ rider]" and a line end.
  std::string pothead() const;
  // One line "r pot(r)" per 0.1 A from the first keypoint to the last.
  std::string graphpot() const;
};

// Empties pots and appends one potential per finished block of the file.
// False (after its message) when the file cannot be read or holds a bad line.
bool readpotential(const std::string& filename, std::vector<MCPot>& pots);

// The potentials of a run and which atoms carry which: built once before the
// run, read-only after. The per-atom tables follow the atom order of the
// structure they were built for.
struct MCPotentials {
  std::vector<MCPot> mcpot;
  double maxr = 0.0;                       // longest range of any potential
  std::vector<bool> inapot;                // per atom: carries at least one potential
  std::vector<std::vector<int>> whichpot;  // per atom: indices into mcpot, file order
  std::vector<std::vector<int>> partner;   // parallel: element index of the other species, or -1
};

// Reads mcpotname and gives every atom of structure its potentials, with the
// set-up's progress lines. False when the file cannot be read (the reader has
// said why); the caller ends the run.
bool mcpotentialsetup(const std::string& mcpotname, const Structure& structure, double gridmin,
                      MCPotentials& potentials);
// Tables for a run without a potential file: one entry per atom, none carrying
// anything, so every energy is 0.
void mcnopotentials(const Structure& structure, MCPotentials& potentials);

// Total pair energy of s, each unordered pair once.
double mcenergy(const Structure& s, const MCPotentials& potentials);
// Pair energy between the listed atoms and every unlisted atom of s.
double mc_moving_energy(const std::vector<int>& moving, const Structure& s, const MCPotentials& potentials);

// ---------------------------------------------------------------- moves

// Writes the cluster's member positions (centre + shape, wrapped into the
// cell) into the copies: cart, frac and grid box; nothing else changes.
void mcplacecopies(const Cluster& cluster, std::vector<Atom>& copies, const Cell& cell);
// A random orientation about a random point of the cell (seven draws).
void mcbigrandom(Cluster& cluster, std::vector<Atom>& copies, const Structure& s);
// A random shift of up to size and a turn of up to size / sqrt(n) (six draws).
void mcsmallrandom(Cluster& cluster, std::vector<Atom>& copies, const Structure& s, double size);
// True when atom comes closer than the sum of radii less mcvdwtol to an atom
// of s not in ignore; writes "Rejecting clash with atom N." on a clash.
bool mcinsertclash(const Atom& atom, const Structure& s, const std::vector<int>& ignore, double maxradius,
                   double mcvdwtol);
// The same with nothing ignored; "Rejecting clash with atom N of current structure."
bool mcinsertclash(const Atom& atom, const Structure& s, double maxradius, double mcvdwtol);

// ---------------------------------------------------------------- overlap groups

// Per cluster: the clusters it overlaps, without repeats, in the order found.
using OverlapArray = std::vector<std::vector<int>>;

void findOverlap(const Structure& s, OverlapArray& overlapArray);
void addToOverlap(const std::vector<int>& group, const Structure& s, OverlapArray& overlapArray);
void removeFromOverlap(int k, OverlapArray& overlapArray);
void removeFromOverlap(const std::vector<int>& group, OverlapArray& overlapArray);
// The group grown from m, one draw per listed neighbour; writes "(00) " and the
// other members to the error stream, with no line end.
std::vector<int> linkedCluster(const OverlapArray& overlapArray, int m, double pLink);
int countEdges(const std::vector<int>& group, const OverlapArray& overlapArray);
std::vector<bool> getFilter(const Structure& s, const OverlapArray& overlapArray);

// ---------------------------------------------------------------- the run

// The settings the run reads, copied from the program's settings by the driver.
struct MCRunSettings {
  std::int32_t mctrials = 2;
  std::int32_t mcfreq = 1;
  double mct = 1.0;             // kelvin
  double gasconst = 8.3144621;  // J/(mol K)
  bool use_small_move = false;
  double bigprob = 1.0;
  double smallprob = 1.0;
  double smallmovesize = 0.0;   // angstrom
  bool doCollective = false;
  double pCollective = 0.5;
  double pLink = 0.5;
  bool doOverlaps = false;
  bool dolog = false;
  std::int32_t logfreq = 1000;
  bool doRDF = false;
  double RDFbin = 0.1;
  double RDFmax = 10.0;
  std::string mcname;
  std::int64_t seed = 0;
  double maxradius = 0.0;       // largest element radius
  double mcvdwtol = 0.1;        // clash tolerance, angstrom
};

// The run's counters and collective bookkeeping; the driver owns one.
struct MCRunState {
  std::int32_t tried = 0;
  std::int32_t accepted = 0;
  std::int32_t rejected = 0;
  std::int32_t clashrejected = 0;  // clashes and oversized clusters
  std::int32_t linkrejected = 0;
  double oldenergy = 0.0;          // energy of structure, kept by accepted differences
  std::vector<std::int32_t> groupsMade;      // entry s: collective trials with s clusters
  std::vector<std::int32_t> groupsAccepted;  // entry s: those accepted
  OverlapArray overlapArray;
  std::vector<bool> overlapFilter;
  std::int64_t bigmoves = 0;       // moves made, for the closing statistics
  std::int64_t smallmoves = 0;
  std::int64_t starttime = 0;      // calendar seconds at the run's first start
};

// Called after every trial with structure, newstructure and the counters, so
// that checks of the run's invariants can watch it from outside.
using MCTrialHook = std::function<void(const Structure&, const Structure&, const MCRunState&)>;

// Digits of the trial number in frame names: 8, or from 10^8 trials on the
// integer part of log10(mctrials) + 3.
int mcframewidth(std::int32_t mctrials);

// The Metropolis run on structure (accepted) and newstructure (working copy),
// equal at the start. log is the open log file, or null without one. False
// when the run cannot go on (it has said why, and given the closing
// statistics when a write failed); the caller ends the program. control, when
// given, steers it (quiet, progress, checkpoints, stop, resume); a stop on
// request returns true with control->stoppedby set.
bool mcrun(const MCRunSettings& settings, Structure& structure, Structure& newstructure,
           const MCPotentials& potentials, MCRunState& state, std::ostream* log,
           const MCTrialHook& aftertrial = {}, MCRunControl* control = nullptr);

// ---------------------------------------------------------------- generation

// What GENERATE reads besides the structure's element table.
struct MCGenerateSettings {
  std::vector<double> newcellparam;  // a, b, c, alpha, beta, gamma
  std::vector<std::int32_t> genN;    // per polyhedron spec, then per ligand template
  double gridmin = 3.0;
  double maxradius = 0.0;
  double mcvdwtol = 0.1;
};

// The ideal polyhedron a GENERATE recipe copies: the spec's shape, centre and
// vertex names and length, its ideal shape built in a random orientation.
Poly mcpolytemplate(const Polyspec& spec);

// Fills structure with non-clashing copies of the ideal polyhedra and ligand
// templates in a new cell, then rebuilds bondline. False when the run must end
// (an unknown element, or more than 1000 failed attempts for one recipe).
bool mcgenerate(Structure& structure, const MCGenerateSettings& settings, const std::vector<Polyspec>& polyspec,
                const std::vector<Ligand>& ligand, std::vector<Poly>& MCpoly, std::vector<Bondline>& bondline);

// ---------------------------------------------------------------- transformation

// Splits every reactive atom shared by several metals into coincident
// duplicates, one per metal, then rebuilds cell and grid with gridmin.
void mctransform(Structure& structure, double gridmin);

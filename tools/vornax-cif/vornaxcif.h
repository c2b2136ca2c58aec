// vornax-cif: the bridge between CIFs from structure databases and the P1
// form vornax reads and writes. import expands a crystal's symmetry into the
// program's input form; export writes a program CIF or a run's frames in the
// forms other tools read (standard CIF, extended XYZ). Built on gemmi.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <gemmi/unitcell.hpp>

#include <vornax/core/messages.h>

// A length in a report: fixed, 3 decimals (a local stream, so no stream's
// format changes).
std::string fixed3(double x);

// One atom of the cell: element symbol in lower case, fractional position.
struct CifAtom {
  std::string element;
  gemmi::Fractional frac;
  int site = 0;  // index of the file's site it came from
};

// Same-element copies closer than this are one atom (angstrom). Real
// framework atoms of one element are never this close (the shortest such
// pair is H...H at about 1.5 A within a methyl), while copies of an atom on
// a special position differ only by the rounding of its coordinates.
constexpr double defaultmergetolerance = 0.5;

// Fractional coordinate wrapped into [0, 1) after rounding to the 8 decimals
// the program writes, so that what is written reads back as the same number
// and never as 1.00000000.
double wrapwritten(double u);

// A periodic cell list: every image of every listed atom within reach of a
// point is visited once, with its cartesian offset from the point.
struct CellBins {
  const gemmi::UnitCell* cell = nullptr;
  std::array<int, 3> n{1, 1, 1};      // boxes along a, b, c
  std::array<int, 3> reach{1, 1, 1};  // boxes to search either side
  std::vector<std::vector<int>> boxes;
  std::vector<gemmi::Fractional> where;  // per listed atom, wrapped position

  void setup(const gemmi::UnitCell& c, double range);
  void add(int atom, const gemmi::Fractional& f);
  void foreachnear(const gemmi::Fractional& f, double range,
                   const std::function<void(int, const gemmi::Position&)>& visit) const;
};

// Adds candidates to atoms, dropping any candidate within tolerance of a kept
// atom of the same element (periodic images included). Returns the number of
// candidates dropped; largest is the largest separation of a dropped copy.
int mergecopies(const gemmi::UnitCell& cell, const std::vector<CifAtom>& candidates, double tolerance,
                std::vector<CifAtom>& atoms, double& largest);
// The same by comparing every pair, for testing the cell list.
int mergecopiesplain(const gemmi::UnitCell& cell, const std::vector<CifAtom>& candidates, double tolerance,
                     std::vector<CifAtom>& atoms, double& largest);

// Commands. Each writes its own messages and returns false on failure.
// The report ends with the supercell that also holds a pair cut-off of
// cutoff angstrom in volume trials.
bool importcif(vornax::Messages& log, const std::string& in, const std::string& out, double tolerance,
               double cutoff = 8.0);
bool exportcif(vornax::Messages& log, const std::string& in, const std::string& out);
// The RDF of every site of in, one atom per site, as BASE.total.rdf and BASE.A-B.rdf.
bool siterdfcif(vornax::Messages& log, const std::string& in, const std::string& base, double bin, double range,
                std::ostream& o);
bool supercellcif(vornax::Messages& log, const std::string& in, const std::string& out, int na, int nb, int nc);

// A trajectory export. With a run's command file, the structure it started
// from tells which atoms are copies made by TRANSFORM, and its frames table
// gives every frame's trial and energy (and the frames, when none are given).
struct ExportRequest {
  std::vector<std::string> frames;
  std::string output;
  std::string run;  // command file; "" when none
  bool keepcopies = false;
};
bool exportxyz(vornax::Messages& log, const ExportRequest& request);


// Geometry reports: polyhedron and cluster positions, bond angles, bond lengths,
// and the mismatch of every cluster against its fitted ideal shape with the
// list of clashes between atoms that share no cluster.
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "../bonding/polyhedra.h"
#include "../bonding/records.h"
#include "../core/files.h"
#include "../core/messages.h"
#include "../core/numbers.h"
#include "Rotors.h"
#include "ghosts.h"
#include "reports.h"

namespace vornax {

namespace {

// Absolute position of entry p, since shape holds offsets from the centre. It is not wrapped into
// the cell, and p must be below shape.size().
Vector point(const Cluster& c, std::size_t p) { return c.centre + c.shape[p]; }

// A structure built without an input crystal has clusters but no ghosts. The
// missing ones are prepared as the start-up would: the ideal form of their
// polyhedron, or a copy of the cluster itself, from its present geometry.
std::vector<Cluster> missingghosts(Messages& log, const Structure& s)
{
  std::vector<Cluster> made;
  // Starting at ghosts.size() keeps the result in cluster order: with 3 ghosts and 5 clusters,
  // made[0] belongs to cluster 3 and made[1] to cluster 4. Both callers rely on this offset.
  for (std::size_t i = s.ghosts.size(); i < s.clusters.size(); ++i) {
    const Cluster& c = s.clusters[i];
    if (i < s.polys.size() && c.shape.size() == c.members.size()) {
      // Works on a copy of the polyhedron, so the structure stays as it was; the copy supplies the
      // type and length that perfectghost reads.
      Poly ideal = s.polys[i];
      putclusterinpoly(c, ideal);
      perfectghost(ideal);
      made.push_back(clusterfrompoly(ideal));
    } else {
      // Fitting such a copy onto its own unchanged cluster starts at zero gradient, so it does not
      // turn.
      made.push_back(c);
    }
  }
  if (!made.empty())
    say(log, "NOTE: ", made.size(), " clusters have no ideal shape; prepared from the clusters for this report.");
  return made;
}

}  // namespace

// Turns each ghost's offsets in place and leaves its centre alone, as fitrotor only rotates the
// shape. The rotor total it also returns is not needed here and is dropped. Ghosts without a
// cluster, or clusters without a ghost, are passed over.
void fitghosts(Structure& s)
{
  for (std::size_t i = 0; i < s.ghosts.size() && i < s.clusters.size(); ++i) {
    Vector scratch;
    fitrotor(s.clusters[i], s.ghosts[i], scratch);
  }
}

Vector mymis(const Structure& s, const Atom& atom, const Cluster& cluster, int member)
{
  if (member < 0 || static_cast<std::size_t>(member) >= cluster.shape.size()) return nullvec;
  // The vector runs from the atom to the vertex. The difference is wrapped, not the two positions,
  // because atom and vertex may lie on opposite sides of a cell boundary.
  return s.cell.wrapcartdel(point(cluster, static_cast<std::size_t>(member)) - atom.cart);
}

bool writepol(Messages& log, const Structure& s, const std::string& filename)
{
  say(log, "Writing structure to ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  // The structure is const here, so the made-up ghosts live only for this report, and ghosts are
  // written in their present orientation without a new fit.
  std::vector<Cluster> extra = missingghosts(log, s);
  out << "Polyhedral and cluster position information for " << filename << '\n';
  out << "CELL VECTORS ijk:\n";
  out << s.cell.avec << '\n' << s.cell.bvec << '\n' << s.cell.cvec << '\n';
  out << "POLYHEDRON and CLUSTER LIST\n";
  for (std::size_t i = 0; i < s.clusters.size(); ++i) {
    const Cluster& c = s.clusters[i];
    // With 3 stored ghosts, cluster 4 reads extra[1].
    const Cluster& g = i < s.ghosts.size() ? s.ghosts[i] : extra[i - s.ghosts.size()];
    out << "Poly: " << std::setw(6) << i + 1 << "   Atoms:";
    for (int m : c.members) out << ' ' << std::setw(6) << m + 1;
    out << '\n';
    for (std::size_t p = 0; p < c.members.size(); ++p) {
      out << std::setw(6) << c.members[p] + 1 << ' ';
      // A member without an offset still gets its row, with that position left out.
      if (p < c.shape.size()) out << point(c, p);
      out << "   ";
      if (p < g.shape.size()) out << point(g, p);
      out << '\n';
    }
  }
  out << "END POLYHEDRON and CLUSTER LIST\n\n";
  return closeoutput(log, outfile, filename);
}

bool writeangles(Messages& log, const Structure& s, const std::string& filename)
{
  say(log, "Writing angle information to ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& centre = s.atoms[i];
    const std::vector<int>& to = centre.bondto;
    for (std::size_t j = 0; j < to.size(); ++j) {
      // Starting k after j takes each pair of bonds once: 4 bonds give 6 angles, and fewer than 2
      // give none.
      for (std::size_t k = j + 1; k < to.size(); ++k) {
        const Atom& a = s.atoms[static_cast<std::size_t>(to[j])];
        const Atom& b = s.atoms[static_cast<std::size_t>(to[k])];
        // Wrapped differences keep a bond that crosses the cell boundary at its short length and
        // true direction.
        Vector u = s.cell.wrapcartdel(a.cart - centre.cart);
        Vector v = s.cell.wrapcartdel(b.cart - centre.cart);
        u.norm();
        v.norm();
        double c = dot(u, v);
        // Rounding can put collinear bonds a hair beyond -1.
        if (c < -1.0) c = -1.0;
        // The same guard for parallel bonds; acos outside -1 to 1 would return NaN.
        if (c > 1.0) c = 1.0;
        const double angle = std::acos(c) * radtodeg;
        out << i + 1 << ' ' << centre.name << "  " << to[j] + 1 << ' ' << a.name << "  " << to[k] + 1 << ' '
            << b.name << "    " << angle << '\n';
      }
    }
  }
  return closeoutput(log, outfile, filename);
}

bool writebondlengths(Messages& log, const Structure& s, const std::string& filename)
{
  say(log, "Writing bondlength information to ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  if (!openoutput(log, outfile, filename)) return false;
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const Atom& a = s.atoms[i];
    // Bonds are read from each atom's own list, so one listed at both ends is written twice, once
    // from each side.
    for (int j : a.bondto) {
      const Atom& b = s.atoms[static_cast<std::size_t>(j)];
      const double length = std::sqrt(sq(s.cell.wrapcartdel(b.cart - a.cart)));
      out << i + 1 << ' ' << a.name << "  " << j + 1 << ' ' << b.name << "    " << length << '\n';
    }
  }
  return closeoutput(log, outfile, filename);
}

bool writemismatches(Messages& log, Structure& s, const std::string& filename)
{
  say(log, "Calculating mismatch and clash info;");
  say(log, "writing to file ", filename);
  OutputFile outfile;
  std::ofstream& out = outfile.out;
  // Opening comes before any change to the ghosts, so a failed open returns with the structure
  // untouched.
  if (!openoutput(log, outfile, filename)) return false;

  std::vector<Cluster> extra = missingghosts(log, s);
  // Unlike writepol, this keeps the new ghosts in the structure, appended in cluster order so that
  // ghost and cluster indices agree for the fit and the lookup below.
  s.ghosts.insert(s.ghosts.end(), extra.begin(), extra.end());
  fitghosts(s);
  say(log, "Ghosts fitted.");

  double worstmis = 0.0, worstmis2 = 0.0, totalmis = 0.0, totalmis2 = 0.0;
  long long nmis = 0;
  for (const Atom& atom : s.atoms) {
    // inclusters and vertexof are read in parallel: entry k names a cluster and the atom's place
    // in it. An atom shared by two clusters therefore adds two mismatches.
    for (std::size_t k = 0; k < atom.inclusters.size() && k < atom.vertexof.size(); ++k) {
      const int q = atom.inclusters[k];
      if (q < 0 || static_cast<std::size_t>(q) >= s.ghosts.size()) continue;
      const Vector m = mymis(s, atom, s.ghosts[static_cast<std::size_t>(q)], atom.vertexof[k]);
      const double d2 = sq(m);
      const double d = std::sqrt(d2);
      ++nmis;
      totalmis += d;
      totalmis2 += d2;
      if (d2 > worstmis2) {
        worstmis = d;
        worstmis2 = d2;
      }
    }
  }
  say(log, "Mismatches measured");

  // Two radii cannot add up to more than twice the largest, so this reach covers every pair that
  // could overlap.
  const std::vector<std::vector<Contact>> contacts = s.fullcontact(2.0 * s.maxrad());
  say(log, "Clashes identified");

  double worstclash = 0.0, worstclash2 = 0.0, totalclash = 0.0, totalclash2 = 0.0;
  long long nclash = 0;
  // The rows are held back because the totals, complete only after this loop, go into the file
  // ahead of them.
  std::ostringstream list;
  for (std::size_t i = 0; i < contacts.size() && i < s.atoms.size(); ++i) {
    for (const Contact& c : contacts[i]) {
      // A contact listed under both atoms is counted from the lower index only: the pair 2 and 5
      // is taken at i = 2 and skipped at i = 5.
      if (c.to < static_cast<int>(i)) continue;
      const double distance = std::sqrt(sq(c.delta));
      double clash = c.sumrad - distance;
      // Contacts that do not overlap count as zero but still enter the count and the list. With
      // sumrad 2.7, a distance of 2.5 gives 0.2 and a distance of 2.9 gives 0.
      if (clash < 0.0) clash = 0.0;
      ++nclash;
      totalclash += clash;
      totalclash2 += clash * clash;
      if (clash > worstclash) {
        worstclash = clash;
        worstclash2 = clash * clash;
      }
      list << i + 1 << ' ' << s.atoms[i].name << ' ' << c.to + 1 << ' ' << s.atoms[static_cast<std::size_t>(c.to)].name
           << ' ' << clash << ' ' << distance << ' ' << c.sumrad << '\n';
    }
  }

  out << "Measure: |mismatch| mismatch^2 |clash| clash^2\n";
  out << "Worst " << worstmis << ' ' << worstmis2 << ' ' << worstclash << ' ' << worstclash2 << '\n';
  out << "Total " << totalmis << ' ' << totalmis2 << ' ' << totalclash << ' ' << totalclash2 << '\n';
  // Each count appears twice so that the row matches the four columns of the heading.
  out << "N " << nmis << ' ' << nmis << ' ' << nclash << ' ' << nclash << '\n';
  out << "Clash list:\n";
  out << list.str();
  return closeoutput(log, outfile, filename);
}

}  // namespace vornax

// Rigid clusters: candidates around BOND-specification centres, their
// unification along bonds between candidate centres, cluster geometry (simple
// and chain-following) and the atoms' record of the clusters holding them.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "clusters.h"
#include "records.h"
#include "../core/messages.h"
#include "../core/text.h"

namespace vornax {

std::vector<Cluster> candidatecluster(const Structure& s, const std::vector<Bondspec>& specs)
{
  std::vector<Cluster> candidates;
  for (const Bondspec& spec : specs) {
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
      if (s.atoms[j].name != spec.name) continue;
      Cluster candidate;
      candidate.members.push_back(static_cast<int>(j));
      for (int k : s.atoms[j].bondto) {
        const std::string& name = s.atoms[static_cast<std::size_t>(k)].name;
        if (std::find(spec.partners.begin(), spec.partners.end(), name) != spec.partners.end())
          candidate.members.push_back(k);
      }
      if (candidate.members.size() < 2) continue;
      candidate.centre = s.atoms[j].cart;
      candidate.shape.assign(candidate.members.size(), nullvec);
      candidates.push_back(candidate);
    }
  }
  return candidates;
}

Cluster uniclust(const Cluster& first, const Cluster& second)
{
  Cluster joined = first;
  for (std::size_t i = 0; i < second.members.size(); ++i) {
    if (isin(second.members[i], joined.members)) continue;
    joined.members.push_back(second.members[i]);
    joined.shape.push_back(i < second.shape.size() ? second.shape[i] : nullvec);
  }
  return joined;
}

// Candidates join when the centre of the later one is bonded to the centre of
// the earlier one. Labels propagate round by round until nothing changes; the
// pairs are visited in the order of a scan over all pairs (earlier position
// outer, later inner), but only the bonded pairs are visited at all, so a
// round costs the number of bonds, not the square of the candidate count.
std::vector<Cluster> unifyclusters(Messages& log, const Structure& s, std::vector<Cluster> candidates)
{
  const std::size_t n = candidates.size();
  // Centre atom of each candidate, or -1 when it takes no part (no members,
  // no such atom, or an unmarked centre); and per atom the positions of the
  // candidates centred on it, ascending.
  std::vector<int> centre(n, -1);
  std::vector<std::vector<int>> bycentre(s.atoms.size());
  for (std::size_t l = 0; l < n; ++l) {
    if (candidates[l].members.empty()) continue;
    const int c = candidates[l].members[0];
    if (c < 0 || static_cast<std::size_t>(c) >= s.atoms.size() ||
        s.atoms[static_cast<std::size_t>(c)].rigid == rigidunmarked)
      continue;
    centre[l] = c;
    bycentre[static_cast<std::size_t>(c)].push_back(static_cast<int>(l));
  }

  std::vector<std::pair<int, int>> pairs;  // (l, m), l < m, in scan order
  std::vector<int> later;
  for (std::size_t l = 0; l < n; ++l) {
    if (centre[l] < 0) continue;
    later.clear();
    for (int a : s.atoms[static_cast<std::size_t>(centre[l])].bondto) {
      if (a < 0 || static_cast<std::size_t>(a) >= s.atoms.size()) continue;
      for (int m : bycentre[static_cast<std::size_t>(a)])
        if (m > static_cast<int>(l)) later.push_back(m);
    }
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (int m : later) pairs.emplace_back(static_cast<int>(l), m);
  }

  std::vector<int> label(n);
  for (std::size_t l = 0; l < n; ++l) label[l] = static_cast<int>(l);
  int rounds = 0;
  bool changed = true;
  const bool joined = !pairs.empty();
  while (changed) {
    changed = false;
    ++rounds;
    say(log, "Unification round: ", rounds);
    for (const auto& [l, m] : pairs) {
      int& first = label[static_cast<std::size_t>(l)];
      int& second = label[static_cast<std::size_t>(m)];
      const int lo = std::min(first, second);
      if (first != lo || second != lo) changed = true;
      first = lo;
      second = lo;
    }
  }
  say(log, "No further change after ", rounds, " rounds of unification.");
  if (!joined) return candidates;

  // Each group gathers into its smallest position, later positions in
  // increasing order, exactly as repeated uniclust would. Groups are gathered
  // one after another, so one mark per atom (the group being gathered) tells
  // whether it is already present without scanning the growing list.
  std::vector<std::vector<int>> absorbed(n);
  for (std::size_t j = 0; j < n; ++j)
    if (label[j] != static_cast<int>(j)) absorbed[static_cast<std::size_t>(label[j])].push_back(static_cast<int>(j));
  std::vector<int> mark(s.atoms.size(), -1);
  std::unordered_set<int> elsewhere;  // members that are no atom of this structure
  for (std::size_t root = 0; root < n; ++root) {
    if (absorbed[root].empty()) continue;
    const int group = static_cast<int>(root);
    elsewhere.clear();
    auto present = [&](int atom) {  // true if already there; marks it otherwise
      if (atom >= 0 && static_cast<std::size_t>(atom) < s.atoms.size()) {
        if (mark[static_cast<std::size_t>(atom)] == group) return true;
        mark[static_cast<std::size_t>(atom)] = group;
        return false;
      }
      return !elsewhere.insert(atom).second;
    };
    Cluster& target = candidates[root];
    for (int member : target.members) present(member);
    for (int j : absorbed[root]) {
      const Cluster& source = candidates[static_cast<std::size_t>(j)];
      for (std::size_t i = 0; i < source.members.size(); ++i) {
        if (present(source.members[i])) continue;
        target.members.push_back(source.members[i]);
        target.shape.push_back(i < source.shape.size() ? source.shape[i] : nullvec);
      }
    }
  }
  std::vector<Cluster> result;
  for (std::size_t j = 0; j < n; ++j)
    if (label[j] == static_cast<int>(j)) result.push_back(std::move(candidates[j]));
  return result;
}

namespace {

// Shape, size and oversized from member positions already unwrapped and
// their mean.
void setshape(Cluster& cluster, const std::vector<Vector>& positions, const Vector& mean, double crossdist)
{
  cluster.shape.clear();
  cluster.size = 0.0;
  for (const Vector& p : positions) {
    cluster.shape.push_back(p - mean);
    cluster.size = std::max(cluster.size, std::sqrt(sq(cluster.shape.back())));
  }
  cluster.oversized = cluster.size > 0.9 * crossdist;
}

}  // namespace

void formcluster(const Structure& s, Cluster& cluster)
{
  if (cluster.members.empty()) return;
  std::vector<Vector> positions;
  positions.reserve(cluster.members.size());
  const Vector first = s.atoms[static_cast<std::size_t>(cluster.members[0])].cart;
  for (int member : cluster.members) {
    const Vector& r = s.atoms[static_cast<std::size_t>(member)].cart;
    positions.push_back(first + s.cell.wrapcartdel(r - first));
  }
  positions[0] = first;
  Vector sum = nullvec;
  for (const Vector& p : positions) sum += p;
  cluster.centre = sum / static_cast<double>(positions.size());
  setshape(cluster, positions, cluster.centre, s.cell.crossdist);
}

namespace {

// The members' neighbour lists reach this far.
constexpr double contactrange = 4.0;

// For each member i, the members q (ascending) whose neighbour list within
// contactrange holds member i's atom: the atoms of s other than q's own at a
// separation below the range. A small cluster tests its members against each
// other; a large one searches the grid (which the run keeps current, so the
// pruned search gives nearlist's list) and looks its members up by atom.
void memberholders(const Structure& s, const std::vector<int>& members, std::vector<std::vector<int>>& holders)
{
  const std::size_t n = members.size();
  const auto valid = [&](int a) { return a >= 0 && static_cast<std::size_t>(a) < s.atoms.size(); };
  // Below this many members the pairs cost less than the searches.
  constexpr std::size_t pairwise = 64;
  if (n <= pairwise && std::all_of(members.begin(), members.end(), valid)) {
    const double r2 = contactrange * contactrange;
    for (std::size_t q = 0; q < n; ++q) {
      const Atom& from = s.atoms[static_cast<std::size_t>(members[q])];
      for (std::size_t i = 0; i < n; ++i) {
        if (members[i] == members[q]) continue;
        // The separation as the neighbour search measures it.
        const Atom& to = s.atoms[static_cast<std::size_t>(members[i])];
        if (sq(s.cell.fractocart(wrapfracdel(from.frac - to.frac))) < r2) holders[i].push_back(static_cast<int>(q));
      }
    }
    return;
  }
  // The members by atom, so that a listed atom finds its member positions.
  std::vector<std::pair<int, int>> byatom(n);
  for (std::size_t i = 0; i < n; ++i) byatom[i] = {members[i], static_cast<int>(i)};
  std::sort(byatom.begin(), byatom.end());
  std::vector<int> near;
  for (std::size_t q = 0; q < n; ++q) {
    s.nearlistpruned(members[q], contactrange, near);
    for (int a : near) {
      auto at = std::lower_bound(byatom.begin(), byatom.end(), std::make_pair(a, -1));
      for (; at != byatom.end() && at->first == a; ++at)
        holders[static_cast<std::size_t>(at->second)].push_back(static_cast<int>(q));
    }
  }
}

}  // namespace

// Members are placed one by one through chains of short neighbour contacts
// from member 0, so a cluster of any extent keeps its connected shape. Each
// unplaced member takes its position from the first placed member (in member
// order) that has it as a neighbour, as a scan of all members would find.
bool newformcluster(Messages& log, const Structure& s, Cluster& cluster)
{
  const std::size_t n = cluster.members.size();
  if (n == 0) return true;
  std::vector<std::vector<int>> holders(n);  // per member: the members whose lists hold its atom, ascending
  memberholders(s, cluster.members, holders);
  std::vector<Vector> relative(n, nullvec);
  std::vector<char> placed(n, 0);
  placed[0] = 1;

  for (std::size_t pass = 1;; ++pass) {
    if (pass > n) {
      // The report shows each member's whole list, as the search finds it.
      std::vector<std::vector<int>> near(n);
      for (std::size_t q = 0; q < n; ++q) s.nearlistpruned(cluster.members[q], contactrange, near[q]);
      say(log, "FAILED NEW CLUSTER SEARCH.");
      say(log, "Reporting current atom status.");
      const Vector& origin = s.atoms[static_cast<std::size_t>(cluster.members[0])].cart;
      for (std::size_t l = 0; l < n; ++l) {
        const Vector& r = s.atoms[static_cast<std::size_t>(cluster.members[l])].cart;
        saypart(log, "Member ", l, " is atom ", cluster.members[l], " ; ", placed[l] ? "  IS DONE; " : " NOT DONE; ",
                " pos ", relative[l], "Raw r0 = ", std::sqrt(sq(s.cell.wrapcartdel(r - origin))), " ; ",
                " nearlist: ");
        for (int a : near[l]) saypart(log, a, " ");
        say(log);
      }
      return false;
    }
    bool allplaced = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      allplaced = false;
      for (int q : holders[i]) {
        if (!placed[static_cast<std::size_t>(q)]) continue;
        const Vector& ri = s.atoms[static_cast<std::size_t>(cluster.members[i])].cart;
        const Vector& rq = s.atoms[static_cast<std::size_t>(cluster.members[static_cast<std::size_t>(q)])].cart;
        relative[i] = relative[static_cast<std::size_t>(q)] + s.cell.wrapcartdel(ri - rq);
        placed[i] = 1;
        break;
      }
    }
    if (allplaced) break;
  }

  Vector mean = nullvec;
  for (const Vector& r : relative) mean += r;
  mean /= static_cast<double>(n);
  const Vector origin = s.atoms[static_cast<std::size_t>(cluster.members[0])].cart;
  cluster.centre = s.cell.wrapcartpos(origin + mean);
  setshape(cluster, relative, mean, s.cell.crossdist);
  return true;
}

void labelvertices(Structure& s)
{
  for (std::size_t i = 0; i < s.clusters.size(); ++i) {
    const std::vector<int>& members = s.clusters[i].members;
    for (std::size_t p = 0; p < members.size(); ++p) {
      Atom& atom = s.atoms[static_cast<std::size_t>(members[p])];
      atom.inclusters.push_back(static_cast<int>(i));
      atom.vertexof.push_back(static_cast<int>(p));
    }
  }
}

void newcell(Messages& log, Structure& s, const std::vector<double>& params)
{
  s.cell.params = params;
  s.cell.makecell(log);
  s.cell.makestar(log);
  for (Atom& atom : s.atoms) atom.cart = s.cell.fractocart(atom.frac);
  s.cell.makegrid(log);
  s.fillgrid(log);
  for (std::size_t j = 0; j < s.clusters.size(); ++j) {
    Cluster& c = s.clusters[j];
    formcluster(s, c);
    if (j < s.ghosts.size()) s.ghosts[j].centre = c.centre;
    if (j < s.polys.size()) {
      s.polys[j].members = c.members;
      s.polys[j].centre = c.centre;
      s.polys[j].shape = c.shape;
    }
  }
}

}  // namespace vornax

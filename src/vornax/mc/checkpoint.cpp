// Writing and reading checkpoints. The text is a sequence of words separated
// by blanks and line ends, grouped in labelled lines for a reader's eye; the
// parser goes by the words alone and checks every label, count and index.
#include "checkpoint.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

#include "../core/files.h"
#include "../core/linefile.h"
#include "../core/messages.h"

namespace vornax {

namespace {

const char* const magic = "VORNAX checkpoint";

// ---------------------------------------------------------------- writing

struct Out {
  std::string text;
};

void word(Out& o, std::string_view w)
{
  if (!o.text.empty() && o.text.back() != '\n') o.text += ' ';
  o.text.append(w);
}
void endline(Out& o) { o.text += '\n'; }
void integer(Out& o, std::int64_t v) { word(o, std::to_string(v)); }
void flag(Out& o, bool b) { word(o, b ? "1" : "0"); }
void real(Out& o, double d)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  word(o, hex64(bits));
}
void vec(Out& o, const Vector& v)
{
  real(o, v.x);
  real(o, v.y);
  real(o, v.z);
}
// Bytes outside '!' to '~', and '%', as %XX; the empty text as a lone "%".
void text(Out& o, std::string_view s)
{
  static const char hex[] = "0123456789abcdef";
  std::string w;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7f && c != '%') {
      w += ch;
    } else {
      w += '%';
      w += hex[c >> 4];
      w += hex[c & 15];
    }
  }
  word(o, w.empty() ? "%" : w);
}
void ints(Out& o, const std::vector<int>& v)
{
  integer(o, static_cast<std::int64_t>(v.size()));
  for (int x : v) integer(o, x);
}
void ints32(Out& o, const std::vector<std::int32_t>& v)
{
  integer(o, static_cast<std::int64_t>(v.size()));
  for (std::int32_t x : v) integer(o, x);
}
void vecs(Out& o, const std::vector<Vector>& v)
{
  integer(o, static_cast<std::int64_t>(v.size()));
  for (const Vector& x : v) vec(o, x);
}

void cluster(Out& o, const Cluster& c)
{
  ints(o, c.members);
  vec(o, c.centre);
  vecs(o, c.shape);
  real(o, c.size);
  flag(o, c.oversized);
  endline(o);
}

void structure(Out& o, const Structure& s)
{
  const Cell& c = s.cell;
  word(o, "cell");
  integer(o, static_cast<std::int64_t>(c.params.size()));
  for (double p : c.params) real(o, p);
  for (const Vector* v : {&c.avec, &c.bvec, &c.cvec, &c.astar, &c.bstar, &c.cstar}) vec(o, *v);
  real(o, c.crossdist);
  real(o, c.gridmin);
  integer(o, c.nx);
  integer(o, c.ny);
  integer(o, c.nz);
  endline(o);
  word(o, "grid");
  endline(o);
  for (const std::vector<int>& box : c.grid) {
    ints(o, box);
    endline(o);
  }
  word(o, "elements");
  integer(o, static_cast<std::int64_t>(s.elements.size()));
  endline(o);
  for (const Element& e : s.elements) {
    text(o, e.name);
    integer(o, e.role);
    real(o, e.radius);
    endline(o);
  }
  word(o, "atoms");
  integer(o, static_cast<std::int64_t>(s.atoms.size()));
  endline(o);
  for (const Atom& a : s.atoms) {
    text(o, a.name);
    real(o, a.radius);
    integer(o, a.role);
    vec(o, a.cart);
    vec(o, a.frac);
    ints(o, a.bondto);
    ints(o, a.inclusters);
    ints(o, a.vertexof);
    integer(o, a.elem);
    integer(o, a.gridx);
    integer(o, a.gridy);
    integer(o, a.gridz);
    integer(o, a.rigid);
    endline(o);
  }
  word(o, "polys");
  integer(o, static_cast<std::int64_t>(s.polys.size()));
  endline(o);
  for (const Poly& p : s.polys) {
    text(o, p.centrename);
    text(o, p.vertexname);
    integer(o, p.type);
    real(o, p.length);
    ints(o, p.members);
    vec(o, p.centre);
    vecs(o, p.shape);
    endline(o);
  }
  word(o, "clusters");
  integer(o, static_cast<std::int64_t>(s.clusters.size()));
  endline(o);
  for (const Cluster& k : s.clusters) cluster(o, k);
  word(o, "ghosts");
  integer(o, static_cast<std::int64_t>(s.ghosts.size()));
  endline(o);
  for (const Cluster& k : s.ghosts) cluster(o, k);
  word(o, "reactive");
  ints(o, s.reactive);
  endline(o);
  word(o, "rdf");
  integer(o, static_cast<std::int64_t>(s.rdf.rvals.size()));
  for (double r : s.rdf.rvals) real(o, r);
  endline(o);
  ints(o, s.rdf.total);
  endline(o);
  integer(o, static_cast<std::int64_t>(s.rdf.partial.size()));
  endline(o);
  for (const std::vector<int>& p : s.rdf.partial) {
    ints(o, p);
    endline(o);
  }
  integer(o, static_cast<std::int64_t>(s.rdf.tags.size()));
  for (const std::string& t : s.rdf.tags) text(o, t);
  endline(o);
}

// ---------------------------------------------------------------- reading

struct In {
  std::string_view body;
  std::size_t pos = 0;
  bool ok = true;
  std::string bad;  // the first word that did not fit
};

std::string_view next(In& in)
{
  while (in.pos < in.body.size() && (in.body[in.pos] == ' ' || in.body[in.pos] == '\n')) ++in.pos;
  const std::size_t start = in.pos;
  while (in.pos < in.body.size() && in.body[in.pos] != ' ' && in.body[in.pos] != '\n') ++in.pos;
  return in.body.substr(start, in.pos - start);
}

bool fail(In& in, std::string_view w)
{
  if (in.ok) {
    in.ok = false;
    in.bad = w.empty() ? std::string("the end of the file") : "'" + escapedtext(w.substr(0, 40)) + "'";
  }
  return false;
}

// True (and the word taken) when the next word is label; otherwise nothing
// is taken. For the parts a checkpoint holds only for some runs.
bool optional(In& in, std::string_view label)
{
  if (!in.ok) return false;
  const std::size_t at = in.pos;
  if (next(in) == label) return true;
  in.pos = at;
  return false;
}

bool expect(In& in, std::string_view label)
{
  if (!in.ok) return false;
  const std::string_view w = next(in);
  return w == label || fail(in, w);
}

bool integer(In& in, std::int64_t lo, std::int64_t hi, std::int64_t& v)
{
  if (!in.ok) return false;
  const std::string_view w = next(in);
  std::size_t i = 0;
  bool negative = false;
  if (i < w.size() && w[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == w.size() || w.size() - i > 18) return fail(in, w);
  std::int64_t x = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return fail(in, w);
    x = x * 10 + (w[i] - '0');
  }
  if (negative) x = -x;
  if (x < lo || x > hi) return fail(in, w);
  v = x;
  return true;
}

template <class T>
bool number(In& in, std::int64_t lo, std::int64_t hi, T& v)
{
  std::int64_t x = 0;
  if (!integer(in, lo, hi, x)) return false;
  v = static_cast<T>(x);
  return true;
}

constexpr std::int64_t int32max = 2147483647;

bool flag(In& in, bool& b)
{
  std::int64_t x = 0;
  if (!integer(in, 0, 1, x)) return false;
  b = x == 1;
  return true;
}

bool hexword(In& in, std::uint64_t& v)
{
  if (!in.ok) return false;
  const std::string_view w = next(in);
  if (w.size() != 16) return fail(in, w);
  std::uint64_t x = 0;
  for (const char c : w) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return fail(in, w);
    x = (x << 4) | static_cast<std::uint64_t>(d);
  }
  v = x;
  return true;
}

bool real(In& in, double& d)
{
  std::uint64_t bits = 0;
  if (!hexword(in, bits)) return false;
  std::memcpy(&d, &bits, sizeof d);
  return true;
}

bool vec(In& in, Vector& v) { return real(in, v.x) && real(in, v.y) && real(in, v.z); }

bool text(In& in, std::string& s)
{
  if (!in.ok) return false;
  const std::string_view w = next(in);
  if (w.empty()) return fail(in, w);
  s.clear();
  if (w == "%") return true;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '%') {
      s += w[i];
      continue;
    }
    if (i + 2 >= w.size()) return fail(in, w);
    int value = 0;
    for (std::size_t k = i + 1; k <= i + 2; ++k) {
      const char c = w[k];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (d < 0) return fail(in, w);
      value = value * 16 + d;
    }
    s += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// A count no larger than the words left could hold, so that a damaged count
// cannot ask for a huge allocation.
bool count(In& in, std::size_t& n)
{
  std::int64_t x = 0;
  const auto left = static_cast<std::int64_t>((in.body.size() - in.pos) / 2 + 1);
  if (!integer(in, 0, left, x)) return false;
  n = static_cast<std::size_t>(x);
  return true;
}

bool ints(In& in, std::int64_t lo, std::int64_t hi, std::vector<int>& v)
{
  std::size_t n = 0;
  if (!count(in, n)) return false;
  v.assign(n, 0);
  for (int& x : v)
    if (!number(in, lo, hi, x)) return false;
  return true;
}

bool ints32(In& in, std::vector<std::int32_t>& v)
{
  std::size_t n = 0;
  if (!count(in, n)) return false;
  v.assign(n, 0);
  for (std::int32_t& x : v)
    if (!number(in, 0, int32max, x)) return false;
  return true;
}

bool vecs(In& in, std::vector<Vector>& v)
{
  std::size_t n = 0;
  if (!count(in, n)) return false;
  v.assign(n, Vector{});
  for (Vector& x : v)
    if (!vec(in, x)) return false;
  return true;
}

// Indices are checked against the counts read before them; those that name
// later lists (an atom's clusters) are checked once the lists are read.
bool cluster(In& in, std::int64_t natoms, Cluster& c)
{
  return ints(in, 0, natoms - 1, c.members) && vec(in, c.centre) && vecs(in, c.shape) && real(in, c.size) &&
         flag(in, c.oversized) && (c.shape.size() == c.members.size() || fail(in, "shape"));
}

bool clusters(In& in, std::string_view label, std::int64_t natoms, std::vector<Cluster>& list)
{
  std::size_t n = 0;
  if (!expect(in, label) || !count(in, n)) return false;
  list.assign(n, Cluster{});
  for (Cluster& c : list)
    if (!cluster(in, natoms, c)) return false;
  return true;
}

bool structure(In& in, Structure& s)
{
  s = Structure{};
  Cell& c = s.cell;
  std::size_t n = 0;
  if (!expect(in, "cell") || !count(in, n)) return false;
  c.params.assign(n, 0.0);
  for (double& p : c.params)
    if (!real(in, p)) return false;
  for (Vector* v : {&c.avec, &c.bvec, &c.cvec, &c.astar, &c.bstar, &c.cstar})
    if (!vec(in, *v)) return false;
  if (!real(in, c.crossdist) || !real(in, c.gridmin) || !number(in, 1, 1 << 20, c.nx) ||
      !number(in, 1, 1 << 20, c.ny) || !number(in, 1, 1 << 20, c.nz))
    return false;
  const std::int64_t boxes = static_cast<std::int64_t>(c.nx) * c.ny * c.nz;
  if (boxes > static_cast<std::int64_t>(in.body.size() - in.pos)) return fail(in, "grid");
  if (!expect(in, "grid")) return false;
  c.grid.assign(static_cast<std::size_t>(boxes), {});
  // Atom numbers in the boxes are checked once the atom count is known.
  for (std::vector<int>& box : c.grid)
    if (!ints(in, 0, int32max, box)) return false;
  if (!expect(in, "elements") || !count(in, n)) return false;
  s.elements.assign(n, Element{});
  for (Element& e : s.elements)
    if (!text(in, e.name) || !number(in, -1, 1, e.role) || !real(in, e.radius)) return false;
  if (!expect(in, "atoms") || !count(in, n)) return false;
  const auto natoms = static_cast<std::int64_t>(n);
  const auto nelements = static_cast<std::int64_t>(s.elements.size());
  s.atoms.assign(n, Atom{});
  for (Atom& a : s.atoms) {
    if (!text(in, a.name) || !real(in, a.radius) || !number(in, -1, 2, a.role) || !vec(in, a.cart) ||
        !vec(in, a.frac) || !ints(in, 0, natoms - 1, a.bondto) || !ints(in, 0, int32max, a.inclusters) ||
        !ints(in, 0, int32max, a.vertexof) || !number(in, -1, nelements - 1, a.elem) ||
        !number(in, 0, c.nx - 1, a.gridx) || !number(in, 0, c.ny - 1, a.gridy) || !number(in, 0, c.nz - 1, a.gridz) ||
        !number(in, 0, 3, a.rigid))
      return false;
    if (a.vertexof.size() != a.inclusters.size()) return fail(in, "vertexof");
  }
  for (const std::vector<int>& box : c.grid)
    for (int i : box)
      if (i >= natoms) return fail(in, "grid");
  if (!expect(in, "polys") || !count(in, n)) return false;
  s.polys.assign(n, Poly{});
  for (Poly& p : s.polys) {
    if (!text(in, p.centrename) || !text(in, p.vertexname) || !number(in, 0, 5, p.type) || !real(in, p.length) ||
        !ints(in, 0, natoms - 1, p.members) || !vec(in, p.centre) || !vecs(in, p.shape))
      return false;
  }
  if (!clusters(in, "clusters", natoms, s.clusters) || !clusters(in, "ghosts", natoms, s.ghosts)) return false;
  const auto nclusters = static_cast<std::int64_t>(s.clusters.size());
  for (const Atom& a : s.atoms)
    for (int k : a.inclusters)
      if (k >= nclusters) return fail(in, "inclusters");
  if (!expect(in, "reactive") || !ints(in, 0, natoms - 1, s.reactive)) return false;
  if (!expect(in, "rdf") || !count(in, n)) return false;
  s.rdf.rvals.assign(n, 0.0);
  for (double& r : s.rdf.rvals)
    if (!real(in, r)) return false;
  if (!ints(in, 0, int32max, s.rdf.total) || !count(in, n)) return false;
  s.rdf.partial.assign(n, {});
  for (std::vector<int>& p : s.rdf.partial)
    if (!ints(in, 0, int32max, p)) return false;
  if (!count(in, n)) return false;
  s.rdf.tags.assign(n, {});
  for (std::string& t : s.rdf.tags)
    if (!text(in, t)) return false;
  return true;
}

// Volume trials: present only when the run makes them, so a checkpoint of a
// run without them is what it was before they existed.
bool volumewords(In& in, MCRunSettings& s)
{
  s.volume.doVolume = optional(in, "volume");
  if (!s.volume.doVolume) return in.ok;
  return expect(in, "pressure") && real(in, s.volume.pressure) && expect(in, "step") && real(in, s.volume.volumestep) &&
         expect(in, "weight") && real(in, s.volume.volumeweight) && expect(in, "aniso") && flag(in, s.volume.volumeaniso) &&
         expect(in, "length") && real(in, s.volume.volumelength);
}

bool settingswords(In& in, MCRunSettings& s)
{
  return expect(in, "settings") && expect(in, "mctrials") && number(in, 0, int32max, s.mctrials) &&
         expect(in, "mcfreq") && number(in, 1, int32max, s.mcfreq) && expect(in, "mct") && real(in, s.mct) &&
         expect(in, "gasconst") && real(in, s.gasconst) && expect(in, "smallmoves") && flag(in, s.cluster.use_small_move) &&
         expect(in, "bigprob") && real(in, s.cluster.bigprob) && expect(in, "smallprob") && real(in, s.cluster.smallprob) &&
         expect(in, "smallmovesize") && real(in, s.cluster.smallmovesize) && expect(in, "collective") &&
         flag(in, s.cluster.doCollective) && expect(in, "pcollective") && real(in, s.cluster.pCollective) && expect(in, "plink") &&
         real(in, s.cluster.pLink) && expect(in, "overlaps") && flag(in, s.doOverlaps) && expect(in, "log") &&
         flag(in, s.dolog) && expect(in, "logfreq") && number(in, 1, int32max, s.logfreq) && expect(in, "rdf") &&
         flag(in, s.doRDF) && expect(in, "rdfbin") && real(in, s.RDFbin) && expect(in, "rdfmax") &&
         real(in, s.RDFmax) && expect(in, "mcname") && text(in, s.mcname) && expect(in, "seed") &&
         number(in, INT64_MIN + 1, INT64_MAX, s.seed) && expect(in, "maxradius") && real(in, s.maxradius) &&
         expect(in, "mcvdwtol") && real(in, s.mcvdwtol) && expect(in, "checkpoint") &&
         number(in, 0, int32max, s.checkpointfreq) && volumewords(in, s);
}

bool body(In& in, Checkpoint& cp)
{
  std::size_t n = 0;
  if (!expect(in, "inputs") || !count(in, n)) return false;
  cp.inputs.assign(n, CheckpointInput{});
  for (CheckpointInput& f : cp.inputs)
    if (!expect(in, "input") || !text(in, f.part) || !text(in, f.name) || !hexword(in, f.checksum)) return false;
  if (!settingswords(in, cp.settings)) return false;
  MCRunState& st = cp.state;
  st = MCRunState{};
  if (!expect(in, "counters") || !number(in, 0, int32max, st.tried) || !number(in, 0, int32max, st.accepted) ||
      !number(in, 0, int32max, st.rejected) || !number(in, 0, int32max, st.clashrejected) ||
      !number(in, 0, int32max, st.linkrejected) || !number(in, 0, INT64_MAX, st.cluster.bigmoves) ||
      !number(in, 0, INT64_MAX, st.cluster.smallmoves) || !expect(in, "energy") || !real(in, st.oldenergy) ||
      !expect(in, "start") || !number(in, INT64_MIN + 1, INT64_MAX, st.starttime))
    return false;
  if (st.accepted + static_cast<std::int64_t>(st.rejected) != st.tried) return fail(in, "counters");
  if (cp.settings.volume.doVolume &&
      (!expect(in, "volumetrials") || !number(in, 0, int32max, st.volume.volumetried) ||
       !number(in, 0, int32max, st.volume.volumeaccepted) || !number(in, 0, int32max, st.volume.volumeclash) ||
       !number(in, 0, int32max, st.volume.volumecell)))
    return false;
  if (st.volume.volumeaccepted + static_cast<std::int64_t>(st.volume.volumeclash) + st.volume.volumecell > st.volume.volumetried ||
      st.volume.volumetried > st.tried)
    return fail(in, "volumetrials");
  if (!expect(in, "groupsmade") || !ints32(in, st.cluster.groupsMade) || !expect(in, "groupsaccepted") ||
      !ints32(in, st.cluster.groupsAccepted))
    return false;
  if (st.cluster.groupsMade.size() != st.cluster.groupsAccepted.size()) return fail(in, "groupsaccepted");
  if (!expect(in, "overlap") || !count(in, n)) return false;
  st.overlapArray.assign(n, {});
  for (std::vector<int>& row : st.overlapArray)
    if (!ints(in, 0, int32max, row)) return false;
  if (!expect(in, "filter") || !count(in, n)) return false;
  st.overlapFilter.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    bool b = false;
    if (!flag(in, b)) return false;
    st.overlapFilter[i] = b;
  }
  if (!expect(in, "log") || !number(in, 0, INT64_MAX, cp.loglength) || !hexword(in, cp.loghash)) return false;
  StreamFormat& f = cp.errorformat;
  if (!expect(in, "errorstream") || !flag(in, f.fixed) || !flag(in, f.scientific) || !flag(in, f.showpoint) ||
      !number(in, 0, 1000, f.precision))
    return false;
  // The generator's 625 numbers, checked by setrandomstate when used.
  if (!expect(in, "random")) return false;
  cp.random.clear();
  for (std::size_t k = 0; k < 625; ++k) {
    std::int64_t x = 0;
    if (!integer(in, 0, 4294967295LL, x)) return false;
    if (k > 0) cp.random += ' ';
    cp.random += std::to_string(x);
  }
  if (!expect(in, "accepted") || !structure(in, cp.structure) || !expect(in, "working") ||
      !structure(in, cp.newstructure) || !expect(in, "end"))
    return false;
  // The pieces must fit one another: the same atoms and clusters in both
  // structures, an overlap row per cluster.
  const Structure& a = cp.structure;
  const Structure& b = cp.newstructure;
  if (a.atoms.size() != b.atoms.size() || a.clusters.size() != b.clusters.size()) return fail(in, "working");
  for (const std::vector<int>& row : st.overlapArray)
    for (int k : row)
      if (k >= static_cast<int>(a.clusters.size())) return fail(in, "overlap");
  if (!st.overlapArray.empty() && st.overlapArray.size() != a.clusters.size()) return fail(in, "overlap");
  const std::string_view rest = next(in);
  if (!rest.empty()) return fail(in, rest);
  return true;
}

bool refused(Messages& log, const std::string& filename, const std::string& why)
{
  say(log, "ERROR: checkpoint ", filename, " ", why);
  return false;
}

}  // namespace

std::string hex64(std::uint64_t value)
{
  std::string digits(16, '0');
  for (std::size_t k = 16; k-- > 0; value >>= 4) digits[k] = "0123456789abcdef"[value & 15U];
  return digits;
}

std::string runsettingsline(const MCRunSettings& s)
{
  Out o;
  word(o, "settings");
  word(o, "mctrials");
  integer(o, s.mctrials);
  word(o, "mcfreq");
  integer(o, s.mcfreq);
  word(o, "mct");
  real(o, s.mct);
  word(o, "gasconst");
  real(o, s.gasconst);
  word(o, "smallmoves");
  flag(o, s.cluster.use_small_move);
  word(o, "bigprob");
  real(o, s.cluster.bigprob);
  word(o, "smallprob");
  real(o, s.cluster.smallprob);
  word(o, "smallmovesize");
  real(o, s.cluster.smallmovesize);
  word(o, "collective");
  flag(o, s.cluster.doCollective);
  word(o, "pcollective");
  real(o, s.cluster.pCollective);
  word(o, "plink");
  real(o, s.cluster.pLink);
  word(o, "overlaps");
  flag(o, s.doOverlaps);
  word(o, "log");
  flag(o, s.dolog);
  word(o, "logfreq");
  integer(o, s.logfreq);
  word(o, "rdf");
  flag(o, s.doRDF);
  word(o, "rdfbin");
  real(o, s.RDFbin);
  word(o, "rdfmax");
  real(o, s.RDFmax);
  word(o, "mcname");
  text(o, s.mcname);
  word(o, "seed");
  integer(o, s.seed);
  word(o, "maxradius");
  real(o, s.maxradius);
  word(o, "mcvdwtol");
  real(o, s.mcvdwtol);
  word(o, "checkpoint");
  integer(o, s.checkpointfreq);
  if (s.volume.doVolume) {
    word(o, "volume");
    word(o, "pressure");
    real(o, s.volume.pressure);
    word(o, "step");
    real(o, s.volume.volumestep);
    word(o, "weight");
    real(o, s.volume.volumeweight);
    word(o, "aniso");
    flag(o, s.volume.volumeaniso);
    word(o, "length");
    real(o, s.volume.volumelength);
  }
  return o.text;
}

std::string checkpointtext(const Checkpoint& cp)
{
  Out o;
  o.text = std::string(magic) + " " + std::to_string(checkpointversion) + "\n";
  word(o, "inputs");
  integer(o, static_cast<std::int64_t>(cp.inputs.size()));
  endline(o);
  for (const CheckpointInput& f : cp.inputs) {
    word(o, "input");
    text(o, f.part);
    text(o, f.name);
    word(o, hex64(f.checksum));
    endline(o);
  }
  o.text += runsettingsline(cp.settings);
  endline(o);
  const MCRunState& st = cp.state;
  word(o, "counters");
  for (std::int64_t v : {std::int64_t{st.tried}, std::int64_t{st.accepted}, std::int64_t{st.rejected},
                         std::int64_t{st.clashrejected}, std::int64_t{st.linkrejected}, st.cluster.bigmoves, st.cluster.smallmoves})
    integer(o, v);
  endline(o);
  word(o, "energy");
  real(o, st.oldenergy);
  endline(o);
  word(o, "start");
  integer(o, st.starttime);
  endline(o);
  if (cp.settings.volume.doVolume) {
    word(o, "volumetrials");
    for (std::int32_t v : {st.volume.volumetried, st.volume.volumeaccepted, st.volume.volumeclash, st.volume.volumecell}) integer(o, v);
    endline(o);
  }
  word(o, "groupsmade");
  ints32(o, st.cluster.groupsMade);
  endline(o);
  word(o, "groupsaccepted");
  ints32(o, st.cluster.groupsAccepted);
  endline(o);
  word(o, "overlap");
  integer(o, static_cast<std::int64_t>(st.overlapArray.size()));
  endline(o);
  for (const std::vector<int>& row : st.overlapArray) {
    ints(o, row);
    endline(o);
  }
  word(o, "filter");
  integer(o, static_cast<std::int64_t>(st.overlapFilter.size()));
  for (bool b : st.overlapFilter) flag(o, b);
  endline(o);
  word(o, "log");
  integer(o, static_cast<std::int64_t>(cp.loglength));
  word(o, hex64(cp.loghash));
  endline(o);
  word(o, "errorstream");
  flag(o, cp.errorformat.fixed);
  flag(o, cp.errorformat.scientific);
  flag(o, cp.errorformat.showpoint);
  integer(o, cp.errorformat.precision);
  endline(o);
  word(o, "random");
  word(o, cp.random);
  endline(o);
  word(o, "accepted");
  endline(o);
  structure(o, cp.structure);
  word(o, "working");
  endline(o);
  structure(o, cp.newstructure);
  word(o, "end");
  endline(o);
  const std::uint64_t sum = fnv1a(fnv1abasis, o.text.data(), o.text.size());
  o.text += "checksum " + hex64(sum) + "\n";
  return o.text;
}

bool writecheckpoint(Messages& log, const std::string& filename, const Checkpoint& cp)
{
  OutputFile file;
  if (!openoutput(log, file, filename)) return false;
  file.out << checkpointtext(cp);
  return closeoutput(log, file, filename);
}

bool readcheckpoint(Messages& log, const std::string& filename, Checkpoint& cp)
{
  // Only a file has an end to read to (not a device or a pipe); said before
  // the open, which would refuse a device in its own words.
  std::error_code ec;
  if (std::filesystem::exists(filename, ec) && !std::filesystem::is_regular_file(filename, ec))
    return refused(log, filename, "is not a regular file.");
  std::ifstream in;
  if (!openinput(log, in, filename)) return false;
  if (!std::filesystem::is_regular_file(filename, ec)) return refused(log, filename, "is not a regular file.");
  // The first line tells what the file is before anything else is read;
  // it is read no further than a checkpoint's first line could go.
  const std::string head = std::string(magic) + " ";
  std::string first;
  for (char c = 0; first.size() < 64 && in.get(c) && c != '\n';) first += c;
  if (first.rfind(head, 0) != 0) return refused(log, filename, "is not a VORNAX checkpoint.");
  const std::string version = first.substr(head.size());
  if (version != std::to_string(checkpointversion))
    return refused(log, filename, "has format version " + escapedtext(version.substr(0, 40)) +
                                 "; this vornax reads version " + std::to_string(checkpointversion) + ".");
  std::string all = first + "\n";
  all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!inputcomplete(log, in, filename)) return false;
  // The last line is the checksum of everything before it.
  const std::string tail = "checksum ";
  const std::size_t cut = all.size() >= 2 ? all.rfind('\n', all.size() - 2) : std::string::npos;
  const std::string damaged = "is damaged: its checksum does not match its contents.";
  if (cut == std::string::npos || all.back() != '\n') return refused(log, filename, damaged);
  const std::string last = all.substr(cut + 1, all.size() - cut - 2);
  if (last.size() != tail.size() + 16 || last.rfind(tail, 0) != 0) return refused(log, filename, damaged);
  const std::string_view text(all.data(), cut + 1);
  if (hex64(fnv1a(fnv1abasis, text.data(), text.size())) != last.substr(tail.size()))
    return refused(log, filename, damaged);
  In words;
  words.body = text.substr(first.size() + 1);
  if (!body(words, cp)) return refused(log, filename, "is damaged: unexpected " + words.bad + ".");
  return true;
}

bool filechecksum(const std::string& filename, std::uint64_t& checksum)
{
  // A pipe or a device would be used up or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return false;
  std::ifstream in(filename, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::uint64_t h = fnv1abasis;
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    h = fnv1a(h, chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return false;
  checksum = h;
  return true;
}

StreamFormat messageformat(const Messages& log)
{
  const std::ios::fmtflags f = log.out->flags();
  StreamFormat s;
  s.fixed = (f & std::ios::fixed) != 0;
  s.scientific = (f & std::ios::scientific) != 0;
  s.showpoint = (f & std::ios::showpoint) != 0;
  s.precision = static_cast<int>(log.out->precision());
  return s;
}

void setmessageformat(Messages& log, const StreamFormat& s)
{
  std::ostream& out = *log.out;
  out.unsetf(std::ios::floatfield | std::ios::showpoint);
  if (s.fixed) out.setf(std::ios::fixed);
  if (s.scientific) out.setf(std::ios::scientific);
  if (s.showpoint) out.setf(std::ios::showpoint);
  out.precision(s.precision);
}

}  // namespace vornax

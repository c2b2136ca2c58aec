// Records as words of text, written and read by one list of fields. Beside a
// record stands a function template
//   template <class Ar, class R, recordof<R, Element> = 0> bool fields(Ar& ar, R& e)
// that names each field once, in the order of the file, with the range a
// reader accepts: ar.text(e.name), ar.integer(e.role, -1, 1), ar.real(e.radius).
// A WordWriter walks it on a const record and writes the words (bounds and
// checks do not concern it); a WordReader walks it on a record to fill and
// checks every label, count, bound and cross-check, stopping at the first
// word that does not fit. So the writer and the reader cannot disagree, and
// a new field is one line. A WordChecker walks it on a const record read
// back and judges the values as an input would be judged: every real finite
// and within the span the field names (ar.real(s.mct, positive)).
//
// Word forms: integers in decimal; reals as the 16 hex digits of their
// IEEE-754 bits, so they come back bit for bit; texts with every byte
// outside '!' to '~', and '%', as %XX (the empty text a lone "%"); lists as
// their length and their entries. Words are separated by blanks, and lines
// end where the field list says (endline), for a reader's eye only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Vectors.h"

namespace vornax {

// R is the record T, const or not: the constraint of a field list, written
//   template <class Ar, class R, recordof<R, Element> = 0>
// (a default template argument rather than a concept, so that the headers
// of the records stay readable as C++17, as the CIF tool is built by clang).
template <class R, class T>
using recordof = std::enable_if_t<std::is_same_v<std::remove_const_t<R>, T>, int>;

// The reals a field takes: finite, from lo to hi, lo itself left out when
// open. Only the checker looks at them.
struct Span {
  double lo = -std::numeric_limits<double>::max();
  double hi = std::numeric_limits<double>::max();
  bool open = false;
};
inline constexpr Span anyfinite{};
inline constexpr Span positive{0.0, std::numeric_limits<double>::max(), true};
inline constexpr Span nonnegative{0.0, std::numeric_limits<double>::max(), false};
inline constexpr Span probability{0.0, 1.0, false};
inline constexpr Span aboveuptoone{0.0, 1.0, true};

// The span in words: "a finite number above 0", "a number from 0 to 1".
std::string spantext(const Span& span);

// The value as 16 lower-case hex digits.
std::string hex64(std::uint64_t value);

struct WordWriter {
  std::string out;

  // One word, a blank before it unless it starts a line.
  void word(std::string_view w);
  bool endline();
  bool label(std::string_view w);
  template <class T>
  bool integer(const T& v, std::int64_t, std::int64_t)
  {
    word(std::to_string(static_cast<std::int64_t>(v)));
    return true;
  }
  bool flag(bool b);
  bool real(double d);
  bool real(double d, const Span&) { return real(d); }
  bool vec(const Vector& v);
  bool text(std::string_view s);
  bool hex(std::uint64_t v);
  // The length, then each entry as each writes it.
  template <class T, class F>
  bool items(const std::vector<T>& v, F each)
  {
    word(std::to_string(v.size()));
    for (const T& x : v) each(x);
    return true;
  }
  // The length alone on its line, then the entries (each ends its line).
  template <class T, class F>
  bool rows(const std::vector<T>& v, F each)
  {
    word(std::to_string(v.size()));
    endline();
    for (const T& x : v) each(x);
    return true;
  }
  // Entries whose number the fields before them give: no length written.
  template <class T, class F>
  bool fixedrows(const std::vector<T>& v, std::int64_t, F each)
  {
    for (const T& x : v) each(x);
    return true;
  }
  template <class T>
  bool ints(const std::vector<T>& v, std::int64_t lo, std::int64_t hi)
  {
    return items(v, [&](const T& x) { return integer(x, lo, hi); });
  }
  bool reals(const std::vector<double>& v);
  bool vecs(const std::vector<Vector>& v);
  bool texts(const std::vector<std::string>& v);
  bool flags(const std::vector<bool>& v);
  // n integers held as one text of words (written as it is).
  bool joined(const std::string& s, std::size_t n, std::int64_t lo, std::int64_t hi);
  // A label and the fields after it that only some records have: written
  // when present, and present is what the caller gets.
  bool optional(std::string_view w, bool present);
  // The reader's checks: nothing to do here.
  template <class F>
  bool check(F, std::string_view)
  {
    return true;
  }
  bool room(std::int64_t, std::string_view) { return true; }
  template <class R>
  void clear(const R&)
  {
  }
  bool ok() const { return true; }
};

struct WordReader {
  std::string_view body;
  std::size_t pos = 0;
  bool good = true;
  std::string bad;  // the first word that did not fit, quoted, or "the end of the file"

  std::string_view next();
  // False, and w kept as the word that did not fit unless one already is.
  bool fail(std::string_view w);
  bool endline() { return good; }
  bool label(std::string_view w);
  bool number(std::int64_t& v, std::int64_t lo, std::int64_t hi);
  template <class T>
  bool integer(T& v, std::int64_t lo, std::int64_t hi)
  {
    std::int64_t x = 0;
    if (!number(x, lo, hi)) return false;
    v = static_cast<T>(x);
    return true;
  }
  bool flag(bool& b);
  // Any bits: the value is the checker's to judge.
  bool real(double& d);
  bool real(double& d, const Span&) { return real(d); }
  bool vec(Vector& v);
  bool text(std::string& s);
  bool hex(std::uint64_t& v);
  // A length no larger than the words left could hold, so that a damaged
  // one cannot ask for a huge allocation.
  bool count(std::size_t& n);
  template <class T, class F>
  bool items(std::vector<T>& v, F each)
  {
    std::size_t n = 0;
    if (!count(n)) return false;
    return fixedrows(v, static_cast<std::int64_t>(n), each);
  }
  template <class T, class F>
  bool rows(std::vector<T>& v, F each)
  {
    return items(v, each);
  }
  template <class T, class F>
  bool fixedrows(std::vector<T>& v, std::int64_t n, F each)
  {
    v.assign(static_cast<std::size_t>(n), T{});
    for (T& x : v)
      if (!each(x)) return false;
    return true;
  }
  template <class T>
  bool ints(std::vector<T>& v, std::int64_t lo, std::int64_t hi)
  {
    return items(v, [&](T& x) { return integer(x, lo, hi); });
  }
  bool reals(std::vector<double>& v);
  bool vecs(std::vector<Vector>& v);
  bool texts(std::vector<std::string>& v);
  bool flags(std::vector<bool>& v);
  bool joined(std::string& s, std::size_t n, std::int64_t lo, std::int64_t hi);
  // True (and the label taken) when the next word is w; otherwise nothing
  // is taken.
  bool optional(std::string_view w, bool& present);
  // A cross-check of fields read: false after fail(w) when holds() is not.
  template <class F>
  bool check(F holds, std::string_view w)
  {
    return holds() || fail(w);
  }
  // At least n bytes left, for entries whose number is not a length.
  bool room(std::int64_t n, std::string_view w);
  template <class R>
  void clear(R& r)
  {
    r = R{};
  }
  bool ok() const { return good; }
  // No word left.
  bool atend();
};

// Judges the values of a record the reader has filled: each real finite and
// within its field's span. Counts, indices and labels are the reader's (they
// decide what is read) and pass here unlooked at.
struct WordChecker {
  bool good = true;
  std::string why;            // the first value that does not fit: what it is, and what a run takes
  std::string at;             // the last label passed
  std::int64_t entry = -1;    // the entry of the rows being walked, from 0

  bool endline() { return good; }
  bool label(std::string_view w);
  template <class T>
  bool integer(const T&, std::int64_t, std::int64_t)
  {
    return good;
  }
  bool flag(bool) { return good; }
  bool real(double d) { return real(d, anyfinite); }
  bool real(double d, const Span& span);
  bool vec(const Vector& v) { return real(v.x) && real(v.y) && real(v.z); }
  bool text(std::string_view) { return good; }
  bool hex(std::uint64_t) { return good; }
  template <class T, class F>
  bool items(const std::vector<T>& v, F each)
  {
    for (const T& x : v)
      if (!each(x)) return false;
    return good;
  }
  // The entry is named in a message, counted from 1.
  template <class T, class F>
  bool rows(const std::vector<T>& v, F each)
  {
    const std::int64_t outer = entry;
    for (std::size_t k = 0; k < v.size(); ++k) {
      entry = static_cast<std::int64_t>(k);
      if (!each(v[k])) return false;
    }
    entry = outer;
    return good;
  }
  template <class T, class F>
  bool fixedrows(const std::vector<T>& v, std::int64_t, F each)
  {
    return items(v, each);
  }
  template <class T>
  bool ints(const std::vector<T>&, std::int64_t, std::int64_t)
  {
    return good;
  }
  bool reals(const std::vector<double>& v);
  bool vecs(const std::vector<Vector>& v);
  bool texts(const std::vector<std::string>&) { return good; }
  bool flags(const std::vector<bool>&) { return good; }
  bool joined(const std::string&, std::size_t, std::int64_t, std::int64_t) { return good; }
  bool optional(std::string_view w, bool present);
  template <class F>
  bool check(F, std::string_view)
  {
    return good;
  }
  bool room(std::int64_t, std::string_view) { return good; }
  template <class R>
  void clear(const R&)
  {
  }
  bool ok() const { return good; }
};

}  // namespace vornax

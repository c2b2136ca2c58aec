// What a CIF says about its symmetry: space-group names and numbers, and the
// rows of a symmetry-operation loop.
#include "cifsymmetry.h"

#include <initializer_list>

#include "../core/text.h"
#include "../core/messages.h"
#include "../core/numbers.h"

namespace vornax {

namespace {

bool anyof(const std::string& word, std::initializer_list<const char*> names)
{
  for (const char* n : names)
    if (word == n) return true;
  return false;
}

// Quotes and white space (a carriage return too) taken out, lowered: "'P 1'"
// and "P1" both give "p1".
std::string compactname(const std::string& text)
{
  std::string out;
  for (char c : text)
    if (c != '\'' && c != '"' && c != ' ' && c != '\t' && c != '\r') out += c;
  return lowerCaseVersion(out);
}

// CIF writes "?" for an unknown value and "." for an inapplicable one. The test runs on the
// compacted text, so a quoted '?' or a value of nothing but quotes and blanks counts as not given
// too.
bool namegiven(const std::string& name)
{
  const std::string c = compactname(name);
  return !c.empty() && c != "?" && c != ".";
}

}  // namespace

bool spacegrouptag(const std::string& lw, const std::vector<std::string>& words, Symmetry& sym)
{
  // A tag with no value beside it is reported as no space-group line at all, and sym stays
  // untouched.
  if (words.size() < 2) return false;
  std::string value = words[1];
  // A name split at its spaces is joined again with single ones: the words P and 21/c give "P
  // 21/c".
  for (std::size_t i = 2; i < words.size(); ++i) value += " " + words[i];
  if (anyof(lw, {"_symmetry_space_group_name_h-m", "_space_group_name_h-m_alt", "_space_group.name_h-m_alt"})) {
    // The first real name stays. A placeholder leaves hm empty, so a later tag may still fill it,
    // yet the line counts as recognised either way.
    if (sym.hm.empty() && namegiven(value)) sym.hm = value;
    return true;
  }
  if (anyof(lw, {"_symmetry_space_group_name_hall", "_space_group_name_hall", "_space_group.name_hall"})) {
    if (sym.hall.empty() && namegiven(value)) sym.hall = value;
    return true;
  }
  if (anyof(lw, {"_symmetry_int_tables_number", "_space_group_it_number", "_space_group.it_number"})) {
    if (sym.number == 0) sym.number = leadingint(words[1]);
    return true;
  }
  return false;
}

bool operationtag(const std::string& lw)
{
  return anyof(lw, {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz",
                    "_space_group_symop.operation_xyz", "_symmetry_equiv.pos_as_xyz"});
}

bool notp1(const Symmetry& sym)
{
  // One contradicting item is enough: "P 1" with number 2 gives true. Empty names and a zero
  // number say nothing, so a file silent about symmetry gives false, as does a single listed
  // operation, whose content is not looked at.
  return (!sym.hm.empty() && compactname(sym.hm) != "p1") || (!sym.hall.empty() && compactname(sym.hall) != "p1") ||
         (sym.number != 0 && sym.number != 1) || sym.operations > 1;
}

void refusesymmetry(Messages& log, const Symmetry& sym, const std::string& filename)
{
  std::string what;
  if (!sym.hm.empty())
    what = "space group " + sym.hm;
  else if (!sym.hall.empty())
    what = "space group " + sym.hall;
  else if (sym.number != 0)
    what = "space group number " + std::to_string(sym.number);
  // With a name this reads "space group P 21/c, 4 symmetry operations"; without one the count
  // stands alone.
  if (sym.operations > 1) what += (what.empty() ? "" : ", ") + std::to_string(sym.operations) + " symmetry operations";
  say(log, "ERROR: ", filename, " gives symmetry other than P 1 (", what,
      "): the crystal must be given in P1, with every atom of the cell listed.");
}

}  // namespace vornax

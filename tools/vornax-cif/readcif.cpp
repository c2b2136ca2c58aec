// Reading any CIF that gemmi reads: the document, the data block with atom
// sites, the cell, the symmetry operations and the sites themselves.
#include "readcif.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <gemmi/cif.hpp>
#include <gemmi/elem.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>

#include <vornax/core/files.h>
#include <vornax/core/messages.h>
#include <vornax/structure/Structure.h>

using namespace vornax;

namespace cif = gemmi::cif;

// gemmi reports a file it cannot parse by throwing; this is the one place the
// tool catches, and it turns the exception into a message and false. The
// file is read by the program's own line reader first: a folder or a device
// is refused at open, a line longer than 1 MiB (a binary file, no line ends)
// is refused before more is held, and a pipe reads like a file.
bool readdocument(Messages& log, const std::string& filename, cif::Document& doc)
{
  std::string text;
  {
    Inputfile in;
    if (!openinput(log, in, filename)) return false;
    std::string line;
    while (nextline(in, line)) {
      text += line;
      text += '\n';
    }
    if (!inputcomplete(in)) return false;
  }
  try {
    doc = cif::read_memory(text.data(), text.size(), filename.c_str());
  } catch (const std::exception& e) {
    say(log, "ERROR: ", filename, " cannot be read as a CIF: ", e.what());
    return false;
  }
  return true;
}

// The first block with fractional coordinates wins, and later ones are not looked at. The pointer
// leads into doc, so the document must outlive it and its blocks must not be moved meanwhile.
cif::Block* siteblock(Messages& log, cif::Document& doc, const std::string& filename)
{
  for (cif::Block& b : doc.blocks)
    if (b.find_values("_atom_site_fract_x")) return &b;
  say(log, "ERROR: ", filename, " has no data block with atom sites (_atom_site_fract_x).");
  return nullptr;
}

bool readcell(Messages& log, cif::Block& block, const std::string& filename, std::array<double, 6>& params)
{
  const char* tags[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                         "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (int i = 0; i < 6; ++i) {
    const std::string* v = block.find_value(tags[i]);
    params[static_cast<std::size_t>(i)] = v != nullptr ? cif::as_number(*v) : NAN;
    // A value that is there but out of range is refused below, with the cell's values.
    if (!std::isfinite(params[static_cast<std::size_t>(i)])) {
      say(log, "ERROR: ", filename, " gives no usable value for ", tags[i], ".");
      return false;
    }
  }
  if (!cellusable(log, std::vector<double>(params.begin(), params.end()), filename)) return false;
  gemmi::UnitCell c;
  c.set(params[0], params[1], params[2], params[3], params[4], params[5]);
  if (!c.is_crystal() || !(c.volume > 1e-6)) {
    say(log, "ERROR: the cell parameters in ", filename, " make no cell.");
    return false;
  }
  return true;
}

namespace {

// order() counts the symmetry operations times the centring vectors, and get_op() runs through
// those combinations, so centring is written out in the list: F m -3 m gives 48 * 4 = 192
// operations.
std::vector<gemmi::Op> groupops(const gemmi::GroupOps& g)
{
  std::vector<gemmi::Op> ops;
  for (int n = 0; n < g.order(); ++n) ops.push_back(g.get_op(n));
  return ops;
}

}  // namespace

bool readsymmetry(Messages& log, cif::Block& block, const std::string& filename, std::vector<gemmi::Op>& ops,
                  std::string& source)
{
  ops.clear();
  // An explicit list is what the authors meant, whatever the names say.
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    cif::Column col = block.find_values(tag);
    if (!col) continue;
    for (const std::string& v : col) {
      const std::string triplet = cif::as_string(v);
      // gemmi multiplies the numbers of a triplet without a check; a real
      // operation has numbers of one or two digits.
      std::size_t digits = 0, longest = 0;
      for (char c : triplet) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        longest = std::max(longest, digits);
      }
      if (longest > 6) {
        say(log, "ERROR: symmetry operation '", triplet, "' in ", filename, " cannot be read: it holds a number of ",
            longest, " digits.");
        return false;
      }
      try {
        ops.push_back(gemmi::parse_triplet(triplet));
      } catch (const std::exception& e) {
        say(log, "ERROR: symmetry operation '", triplet, "' in ", filename, " cannot be read: ", e.what());
        return false;
      }
    }
    source = std::to_string(ops.size()) + " operations from " + tag;
    return true;
  }
  for (const char* tag : {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"}) {
    const std::string* v = block.find_value(tag);
    if (v == nullptr || cif::is_null(*v)) continue;
    const std::string hall = cif::as_string(*v);
    try {
      ops = groupops(gemmi::symops_from_hall(hall.c_str()));
    } catch (const std::exception& e) {
      say(log, "ERROR: Hall symbol '", hall, "' in ", filename, " cannot be read: ", e.what());
      return false;
    }
    source = std::to_string(ops.size()) + " operations from Hall symbol " + hall;
    return true;
  }
  const std::string* a = block.find_value("_cell_angle_alpha");
  const std::string* g = block.find_value("_cell_angle_gamma");
  const double alpha = a != nullptr ? cif::as_number(*a, 0.0) : 0.0;
  const double gamma = g != nullptr ? cif::as_number(*g, 0.0) : 0.0;
  for (const char* tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}) {
    const std::string* v = block.find_value(tag);
    if (v == nullptr || cif::is_null(*v)) continue;
    const std::string hm = cif::as_string(*v);
    const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(hm, alpha, gamma);
    if (sg == nullptr) {
      say(log, "ERROR: space group '", hm, "' in ", filename, " is not a name gemmi knows.");
      return false;
    }
    ops = groupops(sg->operations());
    source = std::to_string(ops.size()) + " operations from space group " + hm;
    return true;
  }
  for (const char* tag : {"_space_group_IT_number", "_symmetry_Int_Tables_number"}) {
    const std::string* v = block.find_value(tag);
    if (v == nullptr || cif::is_null(*v)) continue;
    const double number = cif::as_number(*v);
    // Only 1 to 230 name a space group; others must not reach the conversion.
    const gemmi::SpaceGroup* sg =
        number >= 1 && number <= 230 ? gemmi::find_spacegroup_by_number(static_cast<int>(number)) : nullptr;
    if (sg == nullptr) {
      say(log, "ERROR: space group number ", cif::as_string(*v), " in ", filename, " is not one gemmi knows.");
      return false;
    }
    ops = groupops(sg->operations());
    source = std::to_string(ops.size()) + " operations from space group number " + cif::as_string(*v);
    return true;
  }
  ops.push_back(gemmi::Op::identity());
  source = "no symmetry given, taken as P 1";
  return true;
}

namespace {

// The element of a type symbol such as "Zn2+", "ZR" or "O", or of a label
// such as "C12A" when there is no type symbol: one or two leading letters.
gemmi::El elementof(const std::string& text)
{
  std::size_t letters = 0;
  // The cast is needed because isalpha() is undefined for negative char values, which bytes
  // outside ASCII can be.
  while (letters < text.size() && letters < 2 && std::isalpha(static_cast<unsigned char>(text[letters])))
    ++letters;
  // Two letters are tried before one, or "Zn2+" would never be found as zinc. When the pair is no
  // element the first letter decides: "OW" gives oxygen. El::X stands for no element.
  if (letters == 2) {
    const gemmi::El two = gemmi::find_element(text.substr(0, 2).c_str());
    if (two != gemmi::El::X) return two;
  }
  if (letters >= 1) return gemmi::find_element(text.substr(0, 1).c_str());
  return gemmi::El::X;
}

std::string lowered(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool readsites(Messages& log, cif::Block& block, const std::string& filename, std::vector<CifSite>& sites)
{
  enum { kx, ky, kz, ksymbol, klabel, kocc, kgroup, kassembly };
  cif::Table table = block.find("_atom_site_", {"fract_x", "fract_y", "fract_z", "?type_symbol", "?label",
                                                "?occupancy", "?disorder_group", "?disorder_assembly"});
  if (!table.ok()) {
    say(log, "ERROR: the atom site loop of ", filename, " lacks one of _atom_site_fract_x, _y, _z.");
    return false;
  }
  sites.clear();
  for (auto row : table) {
    CifSite s;
    const std::size_t n = sites.size() + 1;
    s.label = row.has(klabel) ? cif::as_string(row[klabel]) : "site " + std::to_string(n);
    const std::string symbol = row.has(ksymbol) ? cif::as_string(row[ksymbol]) : s.label;
    const gemmi::El el = elementof(symbol);
    if (el == gemmi::El::X) {
      say(log, "ERROR: site ", s.label, " of ", filename, ": '", symbol, "' names no element.");
      return false;
    }
    s.symbol = symbol;
    s.element = lowered(gemmi::Element(el).name());
    const double x = cif::as_number(row[kx]), y = cif::as_number(row[ky]), z = cif::as_number(row[kz]);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      say(log, "ERROR: site ", s.label, " of ", filename, " has no numeric fractional position.");
      return false;
    }
    // Far outside the cell a position no longer survives the symmetry
    // operations and the rounding to the written decimals as a number.
    constexpr double farthest = 1e6;
    if (std::fabs(x) > farthest || std::fabs(y) > farthest || std::fabs(z) > farthest) {
      say(log, "ERROR: site ", s.label, " of ", filename, " has a fractional position (", x, ", ", y, ", ", z,
          ") more than a million cells away.");
      return false;
    }
    s.frac = gemmi::Fractional(x, y, z);
    if (row.has(kocc)) s.occupancy = cif::as_number(row[kocc], 1.0);
    for (int k : {kgroup, kassembly})
      if (row.has2(k)) {
        if (!s.disorder.empty()) s.disorder += ' ';
        s.disorder += (k == kgroup ? "group " : "assembly ") + cif::as_string(row[k]);
      }
    sites.push_back(s);
  }
  if (sites.empty()) {
    say(log, "ERROR: ", filename, " lists no atom sites.");
    return false;
  }
  return true;
}

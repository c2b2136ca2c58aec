// The duplicate check: atoms of one element on one place are reported, except
// the copies TRANSFORM appends for the metals of a shared reactive atom.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "structfixtures.h"

namespace {

// Elements c (ordinary), o (reactive), zn (metal) in a 10 A cube: an o with
// a zinc 2 A either side and a carbon 1.2 A away, the crystal before the
// copies.
std::vector<Atom> crystal()
{
  return {makeatom("zn", 0.3, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.5), makeatom("zn", 0.7, 0.5, 0.5),
          makeatom("c", 0.5, 0.62, 0.5)};
}

struct DuplicateCase {
  std::string what;
  std::vector<Atom> extra;  // appended to the crystal, in order
  std::vector<std::pair<int, int>> reported;
};

TEST(DuplicatedAtoms, LeavesTransformCopiesAndReportsEveryOtherPair)
{
  const Atom o = makeatom("o", 0.5, 0.5, 0.5);
  const Atom c = makeatom("c", 0.5, 0.62, 0.5);
  const std::vector<DuplicateCase> cases = {
      {"the crystal alone", {}, {}},
      {"one copy per metal, as TRANSFORM makes them (the o shared by two zinc and a carbon)", {o, o}, {}},
      {"one copy, the source keeping a zinc", {o}, {}},
      {"an o listed twice inside the crystal, then its copies",
       {o, makeatom("c", 0.1, 0.1, 0.1), o, o},
       {{1, 4}, {4, 6}, {4, 7}}},
      {"a carbon listed twice at the end", {c}, {{3, 4}}},
      {"a copy with a carbon after it: the copies no longer end the list", {o, c}, {{1, 4}, {3, 5}}},
      {"three copies for two zinc", {o, o, o}, {{1, 4}, {1, 5}, {1, 6}, {4, 5}, {4, 6}, {5, 6}}},
      {"a copy 0.005 A off its source", {makeatom("o", 0.5005, 0.5, 0.5)}, {{1, 4}}},
  };
  for (const DuplicateCase& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<Atom> atoms = crystal();
    atoms.insert(atoms.end(), k.extra.begin(), k.extra.end());
    const Structure s = smallstructure({10, 10, 10, 90, 90, 90}, atoms);
    std::vector<std::pair<int, int>> pairs = duplicatedatoms(s, 0.01);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, k.reported);
  }
}

// A site held by three metals (a mu3-O) has two copies: neither pair with
// the source nor the pair of copies is reported; a source with no metal in
// reach has no copies.
TEST(DuplicatedAtoms, CopiesOfASiteOfThreeMetalsAndOfNone)
{
  const std::vector<Atom> mu3 = {makeatom("zn", 0.3, 0.5, 0.5), makeatom("zn", 0.5, 0.3, 0.5),
                                 makeatom("zn", 0.5, 0.5, 0.3), makeatom("o", 0.5, 0.5, 0.5),
                                 makeatom("o", 0.5, 0.5, 0.5), makeatom("o", 0.5, 0.5, 0.5)};
  EXPECT_TRUE(duplicatedatoms(smallstructure({10, 10, 10, 90, 90, 90}, mu3), 0.01).empty());
  const std::vector<Atom> alone = {makeatom("c", 0.1, 0.1, 0.1), makeatom("o", 0.5, 0.5, 0.5),
                                   makeatom("o", 0.5, 0.5, 0.5)};
  const std::vector<std::pair<int, int>> reported = {{1, 2}};
  EXPECT_EQ(duplicatedatoms(smallstructure({10, 10, 10, 90, 90, 90}, alone), 0.01), reported);
}

}  // namespace

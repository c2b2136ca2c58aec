// The run's sums in the canonical order through the pair lists: they agree
// with the plain form to rounding and depend on nothing but the structure as
// it is (not on the box lists' order, nor on when the lists were made).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <vector>

#include <vornax/mc/energy.h>
#include <vornax/mc/packedgrid.h>
#include <vornax/mc/potentials.h>
#include <vornax/mc/splinelanes.h>
#include <vornax/structure/readcif.h>
#include "mc/plainsums.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/packedsums.h"
#include "support/zif8.h"

using namespace vornax;
using namespace vornax::plainsums;

TEST(PairLists, ListSumsAgreeWithThePlainFormAndDependOnlyOnTheStructure)
{
  // Skins from a tenth of an angstrom (lists made afresh nearly every step) to the run's own.
  for (double skin : {0.1, 0.4, pairlistskin}) {
    for (const CellCase& cc : cellcases) {
      for (unsigned seed = 1; seed <= (skin == pairlistskin ? 2u : 1u); ++seed) {
        SCOPED_TRACE(testing::Message() << cc.what << ", seed " << seed << ", skin " << skin);
        Structure s = doublyclustered(cc, seed);
        const MCPotentials p = potentialsfromtext(s, mixedpotentials);
        PackedGrid g;
        packedbuild(g, s, p);
        listbuild(g, s, skin);
        ASSERT_TRUE(agrees(listenergy(g, s, p), plainenergy(s, p)));
        std::mt19937 rng(seed + 500);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        long long refreshedbefore = g.lists.refreshed;
        for (int step = 0; step < 60; ++step) {
          std::vector<int> moving;
          if (step % 3 != 2 && !s.clusters.empty()) moving = s.clusters[rng() % s.clusters.size()].members;
          else moving = {static_cast<int>(rng() % s.atoms.size())};
          const double before = listmovingenergy(g, moving, s, p);
          ASSERT_TRUE(agrees(before, plainmoving(s, p, moving))) << "step " << step;
          // Small shifts (within and beyond half the skin), shifts across the
          // cell, landings on box and cell faces; one trial in three is
          // undone, as a rejected trial is.
          const int kind = static_cast<int>(rng() % 3);
          const double small = 0.06 * (u(rng) - 0.5);
          const Vector shift = kind == 0 ? Vector(small, -small, 0.5 * small) : Vector(u(rng), u(rng), u(rng));
          std::vector<Vector> saved;
          for (int m : moving) {
            saved.push_back(s.atoms[static_cast<std::size_t>(m)].frac);
            Vector f = s.atoms[static_cast<std::size_t>(m)].frac + shift;
            if (kind == 2) {
              f.x = std::floor(f.x * s.cell.nx) / s.cell.nx;
              f.z = static_cast<double>(rng() % 2);
            }
            putatom(s, g, m, f);
          }
          const double after = listmovingenergy(g, moving, s, p);
          ASSERT_TRUE(agrees(after, plainmoving(s, p, moving))) << "step " << step;
          // Lists made afresh from the structure as it is give the same doubles.
          if (step % 2 == 0) {
            PackedGrid fresh;
            packedbuild(fresh, s, p);
            listbuild(fresh, s, skin);
            ASSERT_EQ(listmovingenergy(fresh, moving, s, p), after) << "step " << step;
            // So does a copy without lists (partners from the grid), as the
            // run sums after an accepted volume trial.
            PackedGrid bare;
            packedbuild(bare, s, p);
            ASSERT_EQ(listmovingenergy(bare, moving, s, p), after) << "step " << step;
            ASSERT_FALSE(bare.lists.on);
          }
          if (step % 3 == 1)
            for (std::size_t k = 0; k < moving.size(); ++k) putatom(s, g, moving[k], saved[k]);
          std::vector<int> other;
          for (int t = 0; t < 4; ++t) insertIfNotIn(static_cast<int>(rng() % s.atoms.size()), other);
          const double elsewhere = listmovingenergy(g, other, s, p);
          ASSERT_TRUE(agrees(elsewhere, plainmoving(s, p, other))) << "step " << step;
          PackedGrid fresh;
          packedbuild(fresh, s, p);
          listbuild(fresh, s, skin);
          ASSERT_EQ(listmovingenergy(fresh, other, s, p), elsewhere) << "step " << step;
          if (step % 30 == 29) {
            const double whole = listenergy(g, s, p);
            ASSERT_TRUE(agrees(whole, plainenergy(s, p))) << "step " << step;
            ASSERT_EQ(listenergy(fresh, s, p), whole);
            // Every list holds all the partners a scan over all atoms finds.
            for (std::size_t i = 0; i < s.atoms.size(); ++i)
              if (p.inapot[i]) {
                ASSERT_EQ(listpartners(g, s, static_cast<int>(i)), brutepartners(s, p, static_cast<int>(i)))
                    << "atom " << i << ", step " << step;
              }
          }
        }
        // The moves went beyond half the skin, so lists were made afresh on the way.
        EXPECT_GT(g.lists.refreshed, refreshedbefore);
      }
    }
  }
}

TEST(PairLists, ListSumsDoNotDependOnTheOrderOfTheBoxLists)
{
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    Structure s = doublyclustered(cc, 3);
    const MCPotentials p = potentialsfromtext(s, mixedpotentials);
    PackedGrid g;
    packedbuild(g, s, p);
    listbuild(g, s, pairlistskin);
    const double whole = listenergy(g, s, p);
    std::vector<std::vector<int>> sets;
    for (const Cluster& c : s.clusters) sets.push_back(c.members);
    std::vector<double> moving;
    for (const std::vector<int>& set : sets) moving.push_back(listmovingenergy(g, set, s, p));
    // Every box list reversed: the walk meets the atoms in another order.
    Structure reversed = s;
    for (std::vector<int>& box : reversed.cell.grid) std::reverse(box.begin(), box.end());
    PackedGrid r;
    packedbuild(r, reversed, p);
    listbuild(r, reversed, pairlistskin);
    EXPECT_EQ(listenergy(r, reversed, p), whole);
    for (std::size_t k = 0; k < sets.size(); ++k) EXPECT_EQ(listmovingenergy(r, sets[k], reversed, p), moving[k]);
  }
}

TEST(PairLists, ListsMadeAfreshMidwayGiveTheSameEnergiesAsListsKeptThroughout)
{
  // A run's pattern of sums (before the move, after it, undone when rejected)
  // twice over the same moves: once with the lists kept throughout, once with
  // the packed grid and lists made afresh from the structure every 37 trials,
  // as a run resumed from its structures makes them.
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    const Structure start = doublyclustered(cc, 4);
    const MCPotentials p = potentialsfromtext(start, mixedpotentials);
    std::vector<std::vector<double>> energies(2);
    for (int pass = 0; pass < 2; ++pass) {
      Structure s = start;
      PackedGrid g;
      packedbuild(g, s, p);
      listbuild(g, s, pairlistskin);
      std::mt19937 rng(77);
      std::uniform_real_distribution<double> u(-0.5, 0.5);
      for (int trial = 1; trial <= 150; ++trial) {
        if (pass == 1 && trial % 37 == 0) {
          packedbuild(g, s, p);
          listbuild(g, s, pairlistskin);
        }
        const std::vector<int> moving = s.clusters[rng() % s.clusters.size()].members;
        energies[static_cast<std::size_t>(pass)].push_back(listmovingenergy(g, moving, s, p));
        const Vector shift = 0.05 * Vector(u(rng), u(rng), u(rng));
        std::vector<Vector> saved;
        for (int m : moving) {
          saved.push_back(s.atoms[static_cast<std::size_t>(m)].frac);
          putatom(s, g, m, s.atoms[static_cast<std::size_t>(m)].frac + shift);
        }
        energies[static_cast<std::size_t>(pass)].push_back(listmovingenergy(g, moving, s, p));
        if (rng() % 2 == 0)
          for (std::size_t k = 0; k < moving.size(); ++k) putatom(s, g, moving[k], saved[k]);
      }
      energies[static_cast<std::size_t>(pass)].push_back(listenergy(g, s, p));
    }
    ASSERT_EQ(energies[0].size(), energies[1].size());
    for (std::size_t k = 0; k < energies[0].size(); ++k) ASSERT_EQ(energies[0][k], energies[1][k]) << "sum " << k;
  }
}

TEST(PairLists, TheCandidatesAloneAreThoseTheMovingSumReads)
{
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    Structure s = doublyclustered(cc, 3);
    const MCPotentials p = potentialsfromtext(s, mixedpotentials);
    PackedGrid g;
    packedbuild(g, s, p);
    listbuild(g, s, pairlistskin);
    std::mt19937 rng(9);
    for (int step = 0; step < 20; ++step) {
      const int i = static_cast<int>(rng() % s.atoms.size());
      const std::size_t partners = listpartners(g, s, i).size();
      EXPECT_EQ(listcandidates(g, {i}, s), partners) << "atom " << i;
      // Moved across the cell, its own candidates come from the grid, and still number the same.
      putatom(s, g, i, s.atoms[static_cast<std::size_t>(i)].frac + Vector(0.37, 0.21, 0.5));
      const std::size_t moved = listcandidates(g, {i}, s);
      listmovingenergy(g, {}, s, p);
      EXPECT_EQ(moved, listpartners(g, s, i).size()) << "atom " << i;
    }
  }
}

// Two doubles with the same bits.
static bool samebits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

TEST(PairLists, TheLanesGiveTheSameDoublesAsTheScalarForm)
{
  // Every cell case (the lanes take the gathers of cells with right angles
  // and the terms of every cell), atoms of two clusters (the bond test),
  // moving sets of one atom, one cluster (its members farther apart than the
  // skin) and two clusters at once; moves small and large, onto box and cell
  // faces; the whole sums of the run and of the volume trial too. Each sum
  // with the lanes and then without them, on the same structure.
  struct LanesOff {
    ~LanesOff() { allowtermlanes(true); }
  } restore;
  if (!termlanes()) std::printf("this processor has no AVX2: the lanes are the scalar form here\n");
  for (const CellCase& cc : cellcases) {
    SCOPED_TRACE(cc.what);
    Structure s = doublyclustered(cc, 3);
    const MCPotentials p = potentialsfromtext(s, mixedpotentials);
    PackedGrid g;
    packedbuild(g, s, p);
    listbuild(g, s, pairlistskin);
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto both = [&](const auto& sum, const char* what, int step) {
      allowtermlanes(true);
      const double on = sum();
      allowtermlanes(false);
      const double off = sum();
      allowtermlanes(true);
      ASSERT_TRUE(samebits(on, off)) << what << ", step " << step << ": " << std::setprecision(17) << on << " and "
                                     << off;
    };
    for (int step = 0; step < 40; ++step) {
      std::vector<int> moving;
      const int form = step % 3;
      if (form == 0 || s.clusters.size() < 2) moving = {static_cast<int>(rng() % s.atoms.size())};
      else moving = s.clusters[rng() % s.clusters.size()].members;
      if (form == 2 && s.clusters.size() >= 2)
        for (int m : s.clusters[rng() % s.clusters.size()].members) insertIfNotIn(m, moving);
      both([&] { return listmovingenergy(g, moving, s, p); }, "before", step);
      const int kind = static_cast<int>(rng() % 3);
      const double small = 0.3 * (u(rng) - 0.5);
      const Vector shift = kind == 0 ? Vector(small, -small, 0.5 * small) : Vector(u(rng), u(rng), u(rng));
      for (int m : moving) {
        Vector f = s.atoms[static_cast<std::size_t>(m)].frac + shift;
        if (kind == 2) {
          f.x = std::floor(f.x * s.cell.nx) / s.cell.nx;
          f.z = static_cast<double>(rng() % 2);
        }
        putatom(s, g, m, f);
      }
      both([&] { return listmovingenergy(g, moving, s, p); }, "after", step);
      if (step % 10 == 9) {
        both([&] { return listenergy(g, s, p); }, "the whole structure", step);
        both([&] { return packedenergy(g, s, p); }, "the whole structure in walk order", step);
      }
    }
  }
}

TEST(PairLists, ShadowTestsFromTheCandidatesDecideAsTheFreshOnes)
{
  // ZIF-8 after TRANSFORM (cubic: each tetrahedron's N copies are reactive
  // virtual atoms that shadow each other) with a contact for every pair of
  // its elements, every cluster moved in turn, a
  // linker or a tetrahedron, by small steps and onto a neighbour's place:
  // with the lanes the moving sums' shadow tests read the owner's
  // candidates, without them they find each separation afresh. Both give the
  // same doubles, and agree with the plain form.
  struct LanesOff {
    ~LanesOff() { allowtermlanes(true); }
  } restore;
  Structure s;
  MCPotentials p;
  {
    CaptureErr quiet;
    s.elements = zif8elements();
    ASSERT_TRUE(readcif(quiet.log, s, datapath("p1/ZIF-8.cif")) && s.initialise(quiet.log, 3.0)) << quiet.str();
    preparezif8(quiet.log, s);
    // The joint and a contact for every pair of the four elements, copies
    // too, so that the copies' contacts are shadowed by their like copies.
    std::string text = "pot n n 12\n0.0 -100.0\n0.6 -50.0\n1.5 0.0\nend\n";
    const char* elements[] = {"zn", "n", "c", "h"};
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j)
        text += std::string("pot ") + elements[i] + " " + elements[j] + "\n2.0 3.0\n3.2 -0.4\n4.5 -0.1\n6.0 0.0\nend\n";
    const std::string potfile = scratchpath("zifshadows.pot");
    std::ofstream(potfile) << text;
    ASSERT_TRUE(mcpotentialsetup(quiet.log, potfile, s, 3.0, p)) << quiet.str();
  }
  PackedGrid g;
  packedbuild(g, s, p);
  listbuild(g, s, pairlistskin);
  ASSERT_TRUE(g.pairs.anyvirtual);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  int shadowed = 0;
  for (std::size_t c = 0; c < s.clusters.size(); ++c) {
    const std::vector<int> moving = s.clusters[c].members;
    const auto both = [&](const char* what) {
      allowtermlanes(true);
      const double on = listmovingenergy(g, moving, s, p);
      allowtermlanes(false);
      const double off = listmovingenergy(g, moving, s, p);
      allowtermlanes(true);
      ASSERT_TRUE(samebits(on, off)) << what << ", cluster " << c << ": " << std::setprecision(17) << on << " and "
                                     << off;
      EXPECT_TRUE(agrees(on, mc_moving_energy(moving, s, p))) << what << ", cluster " << c;
    };
    both("before");
    // Half the moves small, half onto the place of another cluster's first atom.
    const Atom& first = s.atoms[static_cast<std::size_t>(moving.front())];
    const Atom& other = s.atoms[static_cast<std::size_t>(s.clusters[(c + 7) % s.clusters.size()].members.front())];
    const Vector shift = c % 2 == 0 ? Vector(0.02 * u(rng), 0.02 * u(rng), 0.02 * u(rng)) : other.frac - first.frac;
    std::vector<Vector> saved;
    for (int m : moving) {
      saved.push_back(s.atoms[static_cast<std::size_t>(m)].frac);
      putatom(s, g, m, s.atoms[static_cast<std::size_t>(m)].frac + shift);
    }
    both("after");
    for (std::size_t k = 0; k < moving.size(); ++k) putatom(s, g, moving[k], saved[k]);
    for (int m : moving) shadowed += s.atoms[static_cast<std::size_t>(m)].role == rolereactivevirtual;
  }
  // Tetrahedra were among the moving clusters, with their copies as owners.
  EXPECT_GT(shadowed, 0);
}

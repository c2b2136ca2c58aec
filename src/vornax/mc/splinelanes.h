// The terms of one owner evaluated together: the squared separations and
// their splines gathered first, then every square root, interval and cubic
// found in one loop (four lanes at a time where the processor has AVX2), so
// that the sums add the values afterwards in their own order. Each lane does
// the scalar operations in the same order, so each value is the same double
// as splineterm gives.
#pragma once

#include <cstddef>
#include <vector>

#include "potentials.h"
#include "splines.h"

namespace vornax {

// Every spline's index laid out for the lanes: per potential its range and
// bins side by side (first, last, binscale, bins) and its offsets (into
// binstart, the last bin, into table, its last keypoint), with every
// spline's bins and rows one after another. A spline the lanes cannot take
// (not usable, or needing the keypoint search) has an empty range, so every
// distance falls outside it and takes the scalar form. The first bin and row
// are ones that any lane outside its spline may read.
struct SplineLanes {
  std::vector<double> range;   // 4 per potential
  std::vector<int> offsets;    // 4 per potential
  std::vector<int> binstart;
  std::vector<double> table;
};

SplineLanes splinelanes(const std::vector<PackedSpline>& splines);

// A batch of terms: per term its squared separation, the index of its
// potential (its spline in splines, the potential it was made from in pots)
// and (after termbatch) its value.
struct TermBatch {
  std::vector<double> d2;
  std::vector<int> which;
  std::vector<double> value;
  const PackedSpline* splines = nullptr;
  const MCPot* pots = nullptr;
  const SplineLanes* lanes = nullptr;  // the splines' index for the lanes
};

// Room for at least n terms; the arrays keep their storage from sum to sum.
void termroom(TermBatch& batch, std::size_t n);

// value[k] = splineterm(splines[which[k]], pots[which[k]], sqrt(d2[k])) for
// k below n, in lanes where the processor has them.
void termbatch(TermBatch& batch, std::size_t n);
// The same, one term at a time: the reference form.
void termbatchplain(TermBatch& batch, std::size_t n);
// The same in AVX2 lanes; only where termlanes() is true.
void termbatchlanes(TermBatch& batch, std::size_t n);
// True when the processor has AVX2 and the lanes are allowed: termbatch and
// the lists' gather on a cell with right angles take them, and there the
// moving sums' shadow tests read the owner's own candidates.
bool termlanes();
// Allows or forbids the lanes (allowed from the start), so that the tests
// can compare the sums with and without them.
void allowtermlanes(bool allowed);

}  // namespace vornax

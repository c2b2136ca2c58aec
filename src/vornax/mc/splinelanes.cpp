// The batch of terms: the reference loop and the AVX2 lanes, chosen once
// by what the processor has. The lanes are built without fused multiply-add,
// so each product and sum is rounded as the scalar one is.
#include "splinelanes.h"

#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORNAX_TERM_LANES 1
#endif

namespace vornax {

void termroom(TermBatch& b, std::size_t n)
{
  if (b.d2.size() >= n) return;
  const std::size_t room = 2 * n + 8;
  b.d2.resize(room);
  b.which.resize(room);
  b.value.resize(room);
}

void termbatchplain(TermBatch& b, std::size_t n)
{
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = static_cast<std::size_t>(b.which[k]);
    b.value[k] = splineterm(b.splines[j], b.pots[j], std::sqrt(b.d2[k]));
  }
}

SplineLanes splinelanes(const std::vector<PackedSpline>& splines)
{
  SplineLanes l;
  // What a lane outside its spline reads: bin 0 naming interval 0, whose row
  // (finite, with a width of 1) and the next keypoint lie in the table.
  l.binstart = {0};
  l.table = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (const PackedSpline& sp : splines) {
    const bool taken = sp.usable && sp.onestep && sp.table.size() + l.table.size() < (1u << 30) &&
                       sp.binstart.size() + l.binstart.size() < (1u << 30);
    if (!taken) {
      l.range.insert(l.range.end(), {HUGE_VAL, -HUGE_VAL, 0.0, 0.0});
      l.offsets.insert(l.offsets.end(), {0, 0, 0, 0});
      continue;
    }
    l.range.insert(l.range.end(), {sp.first, sp.last, sp.binscale, sp.bins});
    l.offsets.insert(l.offsets.end(), {static_cast<int>(l.binstart.size()), static_cast<int>(sp.binstart.size()) - 1,
                                       static_cast<int>(l.table.size()), static_cast<int>(sp.top)});
    l.binstart.insert(l.binstart.end(), sp.binstart.begin(), sp.binstart.end());
    l.table.insert(l.table.end(), sp.table.begin(), sp.table.end());
  }
  return l;
}

#if defined(VORNAX_TERM_LANES)

namespace {

// Four records of four doubles, one per lane, turned into four vectors of
// one field each.
__attribute__((target("avx2"))) inline void transpose4(const double* p0, const double* p1, const double* p2,
                                                       const double* p3, __m256d& f0, __m256d& f1, __m256d& f2,
                                                       __m256d& f3)
{
  const __m256d r0 = _mm256_loadu_pd(p0), r1 = _mm256_loadu_pd(p1);
  const __m256d r2 = _mm256_loadu_pd(p2), r3 = _mm256_loadu_pd(p3);
  const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
  const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
  f0 = _mm256_permute2f128_pd(lo01, lo23, 0x20);
  f1 = _mm256_permute2f128_pd(hi01, hi23, 0x20);
  f2 = _mm256_permute2f128_pd(lo01, lo23, 0x31);
  f3 = _mm256_permute2f128_pd(hi01, hi23, 0x31);
}

// A compare's four 64-bit lanes as four 32-bit ones.
__attribute__((target("avx2"))) inline __m128i narrowmask(__m256d m)
{
  const __m256i picked = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(picked);
}

}  // namespace

// Each lane finds its interval as splineinterval does (its bin, the bin's
// interval, a step up and then a step down) and evaluates the cubic as
// splineinner does; the lanes outside their splines, and the spline the
// lanes do not take, are found afresh by the scalar form.
__attribute__((target("avx2"))) void termbatchlanes(TermBatch& b, std::size_t n)
{
  const double* d2 = b.d2.data();
  const int* which = b.which.data();
  const PackedSpline* splines = b.splines;
  double* value = b.value.data();
  const double* range = b.lanes->range.data();
  const int* offsets = b.lanes->offsets.data();
  const int* binstart = b.lanes->binstart.data();
  const double* table = b.lanes->table.data();
  const __m128i one = _mm_set1_epi32(1), zero = _mm_setzero_si128(), six = _mm_set1_epi32(6);
  // The gathers' masks take every lane (the masked forms start from defined values).
  const __m128i every = _mm_set1_epi32(-1);
  const __m256d everywide = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), nothing = _mm256_setzero_pd();
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d r = _mm256_sqrt_pd(_mm256_loadu_pd(d2 + k));
    const std::size_t j0 = static_cast<std::size_t>(which[k]), j1 = static_cast<std::size_t>(which[k + 1]);
    const std::size_t j2 = static_cast<std::size_t>(which[k + 2]), j3 = static_cast<std::size_t>(which[k + 3]);
    __m256d first, last, scale, bins;
    transpose4(range + 4 * j0, range + 4 * j1, range + 4 * j2, range + 4 * j3, first, last, scale, bins);
    __m128 o0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 4 * j0)));
    __m128 o1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 4 * j1)));
    __m128 o2 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 4 * j2)));
    __m128 o3 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 4 * j3)));
    _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
    const __m128i binbase = _mm_castps_si128(o0), binmax = _mm_castps_si128(o1);
    const __m128i tablebase = _mm_castps_si128(o2), top = _mm_castps_si128(o3);
    // splineinside: first <= r < last, false for NaN.
    const __m256d insidewide = _mm256_and_pd(_mm256_cmp_pd(r, first, _CMP_GE_OQ), _mm256_cmp_pd(r, last, _CMP_LT_OQ));
    const __m128i inside = narrowmask(insidewide);
    // The bin: below bins its own, else the last; a lane outside reads bin 0 of row 0.
    const __m256d binpos = _mm256_mul_pd(_mm256_sub_pd(r, first), scale);
    const __m128i below = narrowmask(_mm256_cmp_pd(binpos, bins, _CMP_LT_OQ));
    __m128i bin = _mm_blendv_epi8(binmax, _mm256_cvttpd_epi32(binpos), below);
    bin = _mm_and_si128(bin, inside);
    __m128i at = _mm_mask_i32gather_epi32(zero, binstart, _mm_and_si128(_mm_add_epi32(binbase, bin), inside), every, 4);
    const __m128i base = _mm_and_si128(tablebase, inside);
    // A step up where the next keypoint is at or below r and is not the last.
    const __m128i nextrow = _mm_add_epi32(base, _mm_mullo_epi32(_mm_add_epi32(at, one), six));
    const __m256d next = _mm256_mask_i32gather_pd(nothing, table, nextrow, everywide, 8);
    const __m128i up = _mm_and_si128(_mm_cmplt_epi32(_mm_add_epi32(at, one), top),
                                     narrowmask(_mm256_cmp_pd(next, r, _CMP_LE_OQ)));
    at = _mm_sub_epi32(at, up);  // up is -1 where true
    // A step down where this keypoint lies above r and is not the first.
    const __m128i thisrow = _mm_add_epi32(base, _mm_mullo_epi32(at, six));
    const __m256d here = _mm256_mask_i32gather_pd(nothing, table, thisrow, everywide, 8);
    const __m128i down = _mm_and_si128(_mm_cmpgt_epi32(at, zero), narrowmask(_mm256_cmp_pd(here, r, _CMP_GT_OQ)));
    at = _mm_add_epi32(at, down);
    const __m128i rowat = _mm_and_si128(_mm_add_epi32(base, _mm_mullo_epi32(at, six)), inside);
    alignas(16) int rows[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), rowat);
    const double* p0 = table + rows[0];
    const double* p1 = table + rows[1];
    const double* p2 = table + rows[2];
    const double* p3 = table + rows[3];
    __m256d h0, h1, h2, h3;
    transpose4(p0, p1, p2, p3, h0, h1, h2, h3);
    const __m128d q0 = _mm_loadu_pd(p0 + 4), q1 = _mm_loadu_pd(p1 + 4);
    const __m128d q2 = _mm_loadu_pd(p2 + 4), q3 = _mm_loadu_pd(p3 + 4);
    const __m256d h4 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(q0, q1)), _mm_unpacklo_pd(q2, q3), 1);
    const __m256d h5 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpackhi_pd(q0, q1)), _mm_unpackhi_pd(q2, q3), 1);
    // h[2] + h[3] * t + h[4] * t * t + h[5] * t * t * t, in that order.
    const __m256d t = _mm256_div_pd(_mm256_sub_pd(r, h0), h1);
    const __m256d a = _mm256_add_pd(h2, _mm256_mul_pd(h3, t));
    const __m256d c = _mm256_add_pd(a, _mm256_mul_pd(_mm256_mul_pd(h4, t), t));
    _mm256_storeu_pd(value + k, _mm256_add_pd(c, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(h5, t), t), t)));
    const int outside = ~_mm256_movemask_pd(insidewide) & 15;
    if (outside == 0) continue;
    for (int l = 0; l < 4; ++l) {
      if (!(outside & (1 << l))) continue;
      const std::size_t m = k + static_cast<std::size_t>(l);
      const std::size_t j = static_cast<std::size_t>(which[m]);
      value[m] = splineterm(splines[j], b.pots[j], std::sqrt(d2[m]));
    }
  }
  for (; k < n; ++k) {
    const std::size_t j = static_cast<std::size_t>(which[k]);
    value[k] = splineterm(splines[j], b.pots[j], std::sqrt(d2[k]));
  }
}

namespace {
bool lanesallowed = true;
}  // namespace

bool termlanes()
{
  static const bool has = __builtin_cpu_supports("avx2");
  return has && lanesallowed;
}

void allowtermlanes(bool allowed) { lanesallowed = allowed; }

#else

void termbatchlanes(TermBatch& b, std::size_t n) { termbatchplain(b, n); }

bool termlanes() { return false; }

void allowtermlanes(bool) {}

#endif

void termbatch(TermBatch& b, std::size_t n)
{
  if (termlanes()) termbatchlanes(b, n);
  else termbatchplain(b, n);
}

}  // namespace vornax

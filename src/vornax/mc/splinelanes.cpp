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

#if defined(VORNAX_TERM_LANES)

namespace {

// The coefficients a lane outside its spline reads: any finite values do,
// since its value is found afresh.
const double idlerow[splinestride] = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0};

}  // namespace

__attribute__((target("avx2"))) void termbatchlanes(TermBatch& b, std::size_t n)
{
  const double* d2 = b.d2.data();
  const int* which = b.which.data();
  const PackedSpline* splines = b.splines;
  double* value = b.value.data();
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d r = _mm256_sqrt_pd(_mm256_loadu_pd(d2 + k));
    alignas(32) double rs[4];
    _mm256_store_pd(rs, r);
    // Each lane's interval found as splineinterval finds it; its row read
    // whole and the four rows turned into the coefficients' lanes.
    const double* row[4];
    bool inside = true;
    for (int l = 0; l < 4; ++l) {
      const PackedSpline& sp = splines[which[k + static_cast<std::size_t>(l)]];
      const bool in = splineinside(sp, rs[l]);
      row[l] = in ? sp.table.data() + splinestride * splineinterval(sp, rs[l]) : idlerow;
      inside = inside && in;
    }
    const __m256d r0 = _mm256_loadu_pd(row[0]), r1 = _mm256_loadu_pd(row[1]);
    const __m256d r2 = _mm256_loadu_pd(row[2]), r3 = _mm256_loadu_pd(row[3]);
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
    const __m256d h0 = _mm256_permute2f128_pd(lo01, lo23, 0x20), h1 = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    const __m256d h2 = _mm256_permute2f128_pd(lo01, lo23, 0x31), h3 = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    const __m128d q0 = _mm_loadu_pd(row[0] + 4), q1 = _mm_loadu_pd(row[1] + 4);
    const __m128d q2 = _mm_loadu_pd(row[2] + 4), q3 = _mm_loadu_pd(row[3] + 4);
    const __m256d h4 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(q0, q1)), _mm_unpacklo_pd(q2, q3), 1);
    const __m256d h5 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpackhi_pd(q0, q1)), _mm_unpackhi_pd(q2, q3), 1);
    // h[2] + h[3] * t + h[4] * t * t + h[5] * t * t * t, in that order.
    const __m256d t = _mm256_div_pd(_mm256_sub_pd(r, h0), h1);
    const __m256d a = _mm256_add_pd(h2, _mm256_mul_pd(h3, t));
    const __m256d c = _mm256_add_pd(a, _mm256_mul_pd(_mm256_mul_pd(h4, t), t));
    const __m256d v = _mm256_add_pd(c, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(h5, t), t), t));
    _mm256_storeu_pd(value + k, v);
    if (inside) continue;
    for (std::size_t l = k; l < k + 4; ++l) {
      const std::size_t j = static_cast<std::size_t>(which[l]);
      if (!splineinside(splines[j], rs[l - k])) value[l] = splineat(splines[j], b.pots[j], rs[l - k]);
    }
  }
  for (; k < n; ++k) {
    const std::size_t j = static_cast<std::size_t>(which[k]);
    value[k] = splineterm(splines[j], b.pots[j], std::sqrt(d2[k]));
  }
}

bool termlanes()
{
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#else

void termbatchlanes(TermBatch& b, std::size_t n) { termbatchplain(b, n); }

bool termlanes() { return false; }

#endif

void termbatch(TermBatch& b, std::size_t n)
{
  if (termlanes()) termbatchlanes(b, n);
  else termbatchplain(b, n);
}

}  // namespace vornax

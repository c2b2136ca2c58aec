// The squared periodic separation of two atoms as the searches and sums
// find it, sq(Cell::wrapcartdel(d)), with the cell's vectors held in a record
// of their own (so that loops keep them in registers), and the same for two
// separations at once in SSE2 lanes, each lane the scalar operations in the
// same order and so the same double.
#pragma once

#include <cmath>

#include "../core/Vectors.h"
#include "Structure.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The lanes below are a few instructions each; a call would cost more than they do.
#if defined(__GNUC__) || defined(__clang__)
#define VORNAX_LANES_INLINE inline __attribute__((always_inline))
#else
#define VORNAX_LANES_INLINE inline
#endif

namespace vornax {

// The cell's vectors held apart from the structure, so that the loops that
// use them keep them in registers: stores into scratch lists cannot alias them.
struct ImageFrame {
  Vector avec, bvec, cvec, astar, bstar, cstar;
  explicit ImageFrame(const Cell& c) : avec(c.avec), bvec(c.bvec), cvec(c.cvec), astar(c.astar), bstar(c.bstar), cstar(c.cstar) {}

  // sq(Cell::wrapcartdel(d)), the same operations in the same order.
  double image2(const Vector& d) const
  {
    const Vector f = wrapfracdel(Vector(dot(d, astar), dot(d, bstar), dot(d, cstar)));
    return sq(f.x * avec + f.y * bvec + f.z * cvec);
  }
};

// The separations of a cell whose axes are at right angles, from the diagonal
// of its vectors alone. A cell made from angles of 90 degrees keeps off-diagonal
// parts of about 1e-15 A (the cosine of 90 degrees in doubles is not 0), which
// ImageFrame::image2 carries through nine products each way; this frame drops
// them, so its squared lengths differ from ImageFrame's by rounding (the
// wrapped image is the same, the shortest one). Only for cells that pass
// orthoframefits.
struct OrthoFrame {
  double a = 0.0, b = 0.0, c = 0.0;     // avec.x, bvec.y, cvec.z
  double ia = 0.0, ib = 0.0, ic = 0.0;  // astar.x, bstar.y, cstar.z
  explicit OrthoFrame(const Cell& cell)
      : a(cell.avec.x), b(cell.bvec.y), c(cell.cvec.z), ia(cell.astar.x), ib(cell.bstar.y), ic(cell.cstar.z)
  {
  }

  double image2(const Vector& d) const
  {
    const double x = wrapfracdelcomponent(d.x * ia) * a;
    const double y = wrapfracdelcomponent(d.y * ib) * b;
    const double z = wrapfracdelcomponent(d.z * ic) * c;
    return x * x + y * y + z * z;
  }
};

// True when every off-diagonal part of the cell's vectors and reciprocal
// vectors is below 1e-14 of its row's diagonal, so that OrthoFrame's lengths
// agree with ImageFrame's to about 1e-14 relative (they agree to rounding for
// angles of 90 degrees).
inline bool orthoframefits(const Cell& cell)
{
  const auto small = [](double diag, double o1, double o2) {
    const double bound = 1e-14 * std::fabs(diag);
    return std::isfinite(diag) && diag > 0.0 && std::fabs(o1) <= bound && std::fabs(o2) <= bound;
  };
  return small(cell.avec.x, cell.avec.y, cell.avec.z) && small(cell.bvec.y, cell.bvec.x, cell.bvec.z) &&
         small(cell.cvec.z, cell.cvec.x, cell.cvec.y) && small(cell.astar.x, cell.astar.y, cell.astar.z) &&
         small(cell.bstar.y, cell.bstar.x, cell.bstar.z) && small(cell.cstar.z, cell.cstar.x, cell.cstar.y);
}

#if defined(__SSE2__)
// Two separations at once: each lane takes exactly the operations of
// ImageFrame::image2 in the same order (IEEE sums, products and the exact
// wrap), so each lane's result is the scalar one bit for bit. False when a fractional
// component lies beyond 2^51 in either lane (or is NaN): the scalar form,
// which steps such components, takes the pair.
struct ImageLanes {
  __m128d v;
};
inline ImageLanes operator+(ImageLanes a, ImageLanes b) { return {_mm_add_pd(a.v, b.v)}; }
inline ImageLanes operator-(ImageLanes a, ImageLanes b) { return {_mm_sub_pd(a.v, b.v)}; }
inline ImageLanes operator*(ImageLanes a, ImageLanes b) { return {_mm_mul_pd(a.v, b.v)}; }
inline ImageLanes imagelanes(double x) { return {_mm_set1_pd(x)}; }

VORNAX_LANES_INLINE bool wrapimagelanes(ImageLanes& c)
{
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), c.v);
  const bool near = _mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2251799813685248.0))) == 3;
  const ImageLanes rounder = imagelanes(6755399441055744.0);
  ImageLanes r = c - ((c + rounder) - rounder);
  r = r - ImageLanes{_mm_and_pd(_mm_cmpge_pd(r.v, _mm_set1_pd(0.5)), _mm_set1_pd(1.0))};
  c = r;
  return near;
}

// The separations of the two lanes of the difference (dx, dy, dz); false when
// the scalar form must take them.
VORNAX_LANES_INLINE bool image2pair(const ImageFrame& f, const ImageLanes dx, const ImageLanes dy, const ImageLanes dz, double& d0, double& d1)
{
  ImageLanes u = dx * imagelanes(f.astar.x) + dy * imagelanes(f.astar.y) + dz * imagelanes(f.astar.z);
  ImageLanes v = dx * imagelanes(f.bstar.x) + dy * imagelanes(f.bstar.y) + dz * imagelanes(f.bstar.z);
  ImageLanes w = dx * imagelanes(f.cstar.x) + dy * imagelanes(f.cstar.y) + dz * imagelanes(f.cstar.z);
  const bool near = wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w);
  const ImageLanes x = u * imagelanes(f.avec.x) + v * imagelanes(f.bvec.x) + w * imagelanes(f.cvec.x);
  const ImageLanes y = u * imagelanes(f.avec.y) + v * imagelanes(f.bvec.y) + w * imagelanes(f.cvec.y);
  const ImageLanes z = u * imagelanes(f.avec.z) + v * imagelanes(f.bvec.z) + w * imagelanes(f.cvec.z);
  const ImageLanes d2 = x * x + y * y + z * z;
  _mm_storel_pd(&d0, d2.v);
  _mm_storeh_pd(&d1, d2.v);
  return near;
}

// OrthoFrame::image2 of the two lanes, each bit for bit; false when the
// scalar form must take them.
VORNAX_LANES_INLINE bool image2pair(const OrthoFrame& f, const ImageLanes dx, const ImageLanes dy, const ImageLanes dz, double& d0, double& d1)
{
  ImageLanes u = dx * imagelanes(f.ia), v = dy * imagelanes(f.ib), w = dz * imagelanes(f.ic);
  const bool near = wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w);
  const ImageLanes x = u * imagelanes(f.a), y = v * imagelanes(f.b), z = w * imagelanes(f.c);
  const ImageLanes d2 = x * x + y * y + z * z;
  _mm_storel_pd(&d0, d2.v);
  _mm_storeh_pd(&d1, d2.v);
  return near;
}
#endif

// The loops below take their separations two at a time through these; each
// pair comes out as the scalar form gives it, with or without the lanes, so
// a loop's results do not depend on the processor it runs on.

// frame.image2(p0 - from) and frame.image2(p1 - from).
template <class Frame>
VORNAX_LANES_INLINE void image2towards(const Frame& frame, const Vector& from, const Vector& p0, const Vector& p1,
                                       double& d0, double& d1)
{
#if defined(__SSE2__)
  const ImageLanes dx{_mm_sub_pd(_mm_set_pd(p1.x, p0.x), _mm_set1_pd(from.x))};
  const ImageLanes dy{_mm_sub_pd(_mm_set_pd(p1.y, p0.y), _mm_set1_pd(from.y))};
  const ImageLanes dz{_mm_sub_pd(_mm_set_pd(p1.z, p0.z), _mm_set1_pd(from.z))};
  if (image2pair(frame, dx, dy, dz, d0, d1)) return;
#endif
  d0 = frame.image2(p0 - from);
  d1 = frame.image2(p1 - from);
}

// frame.image2(from - p0) and frame.image2(from - p1).
template <class Frame>
VORNAX_LANES_INLINE void image2away(const Frame& frame, const Vector& from, const Vector& p0, const Vector& p1,
                                    double& d0, double& d1)
{
#if defined(__SSE2__)
  const ImageLanes dx{_mm_sub_pd(_mm_set1_pd(from.x), _mm_set_pd(p1.x, p0.x))};
  const ImageLanes dy{_mm_sub_pd(_mm_set1_pd(from.y), _mm_set_pd(p1.y, p0.y))};
  const ImageLanes dz{_mm_sub_pd(_mm_set1_pd(from.z), _mm_set_pd(p1.z, p0.z))};
  if (image2pair(frame, dx, dy, dz, d0, d1)) return;
#endif
  d0 = frame.image2(from - p0);
  d1 = frame.image2(from - p1);
}

// The squared separation of two fractional positions as the neighbour search
// finds it: the wrapped difference d taken to cartesian by the cell's vectors.
struct FracFrame {
  Vector avec, bvec, cvec;
  explicit FracFrame(const Cell& c) : avec(c.avec), bvec(c.bvec), cvec(c.cvec) {}

  double image2(const Vector& d) const
  {
    const Vector f = wrapfracdel(d);
    return sq(f.x * avec + f.y * bvec + f.z * cvec);
  }
};

// Which of frame.image2(from - p0) and frame.image2(from - p1) lie below r2:
// bit 0 for p0, bit 1 for p1 (the comparison made in the lanes).
VORNAX_LANES_INLINE int withinaway(const FracFrame& frame, const Vector& from, const Vector& p0, const Vector& p1,
                                   double r2)
{
#if defined(__SSE2__)
  ImageLanes u{_mm_sub_pd(_mm_set1_pd(from.x), _mm_set_pd(p1.x, p0.x))};
  ImageLanes v{_mm_sub_pd(_mm_set1_pd(from.y), _mm_set_pd(p1.y, p0.y))};
  ImageLanes w{_mm_sub_pd(_mm_set1_pd(from.z), _mm_set_pd(p1.z, p0.z))};
  if (wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w)) {
    const ImageLanes x = u * imagelanes(frame.avec.x) + v * imagelanes(frame.bvec.x) + w * imagelanes(frame.cvec.x);
    const ImageLanes y = u * imagelanes(frame.avec.y) + v * imagelanes(frame.bvec.y) + w * imagelanes(frame.cvec.y);
    const ImageLanes z = u * imagelanes(frame.avec.z) + v * imagelanes(frame.bvec.z) + w * imagelanes(frame.cvec.z);
    const ImageLanes d2 = x * x + y * y + z * z;
    return _mm_movemask_pd(_mm_cmplt_pd(d2.v, _mm_set1_pd(r2)));
  }
#endif
  // A component beyond the lanes' wrap (or NaN): the scalar form.
  return static_cast<int>(frame.image2(from - p0) < r2) | static_cast<int>(frame.image2(from - p1) < r2) << 1;
}

// image2away for a count that cares which end a separation is taken from:
// true when both separations are those of the other end too (the wrap meets
// no component of exactly -0.5, where the two ends pick different images),
// false when the caller must take each pair from the end it wants. The
// separations are set only when true.
VORNAX_LANES_INLINE bool image2eitherend(const ImageFrame& frame, const Vector& from, const Vector& p0,
                                         const Vector& p1, double& d0, double& d1)
{
#if defined(__SSE2__)
  const ImageLanes dx{_mm_sub_pd(_mm_set1_pd(from.x), _mm_set_pd(p1.x, p0.x))};
  const ImageLanes dy{_mm_sub_pd(_mm_set1_pd(from.y), _mm_set_pd(p1.y, p0.y))};
  const ImageLanes dz{_mm_sub_pd(_mm_set1_pd(from.z), _mm_set_pd(p1.z, p0.z))};
  ImageLanes u = dx * imagelanes(frame.astar.x) + dy * imagelanes(frame.astar.y) + dz * imagelanes(frame.astar.z);
  ImageLanes v = dx * imagelanes(frame.bstar.x) + dy * imagelanes(frame.bstar.y) + dz * imagelanes(frame.bstar.z);
  ImageLanes w = dx * imagelanes(frame.cstar.x) + dy * imagelanes(frame.cstar.y) + dz * imagelanes(frame.cstar.z);
  const bool near = wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w);
  const __m128d half = _mm_set1_pd(-0.5);
  const __m128d halves = _mm_or_pd(_mm_or_pd(_mm_cmpeq_pd(u.v, half), _mm_cmpeq_pd(v.v, half)),
                                   _mm_cmpeq_pd(w.v, half));
  if (!near || _mm_movemask_pd(halves) != 0) return false;
  const ImageLanes x = u * imagelanes(frame.avec.x) + v * imagelanes(frame.bvec.x) + w * imagelanes(frame.cvec.x);
  const ImageLanes y = u * imagelanes(frame.avec.y) + v * imagelanes(frame.bvec.y) + w * imagelanes(frame.cvec.y);
  const ImageLanes z = u * imagelanes(frame.avec.z) + v * imagelanes(frame.bvec.z) + w * imagelanes(frame.cvec.z);
  const ImageLanes d2 = x * x + y * y + z * z;
  _mm_storel_pd(&d0, d2.v);
  _mm_storeh_pd(&d1, d2.v);
  return true;
#else
  (void)frame, (void)from, (void)p0, (void)p1, (void)d0, (void)d1;
  return false;
#endif
}

// A frame's vectors made into lanes once, for a loop that takes many pairs:
// made inside the loop, each pair would spread 18 numbers over the lanes
// again (the loop's stores could be taken to change the frame's copy).
struct ImageFrameLanes {
  ImageFrame frame;
#if defined(__SSE2__)
  ImageLanes astar[3], bstar[3], cstar[3], avec[3], bvec[3], cvec[3];
#endif
  explicit ImageFrameLanes(const Cell& c) : frame(c)
  {
#if defined(__SSE2__)
    const Vector* from[6] = {&frame.astar, &frame.bstar, &frame.cstar, &frame.avec, &frame.bvec, &frame.cvec};
    ImageLanes* to[6] = {astar, bstar, cstar, avec, bvec, cvec};
    for (int k = 0; k < 6; ++k) {
      to[k][0] = imagelanes(from[k]->x);
      to[k][1] = imagelanes(from[k]->y);
      to[k][2] = imagelanes(from[k]->z);
    }
#endif
  }
};

// image2eitherend with the comparison made in the lanes: the bits of the
// separations below r2 (bit 0 for p0, bit 1 for p1) with both separations
// set, or -1 where image2eitherend gives false (neither set).
VORNAX_LANES_INLINE int withineitherend(const ImageFrameLanes& f, const Vector& from, const Vector& p0,
                                        const Vector& p1, double r2, double& d0, double& d1)
{
#if defined(__SSE2__)
  const ImageLanes dx{_mm_sub_pd(_mm_set1_pd(from.x), _mm_set_pd(p1.x, p0.x))};
  const ImageLanes dy{_mm_sub_pd(_mm_set1_pd(from.y), _mm_set_pd(p1.y, p0.y))};
  const ImageLanes dz{_mm_sub_pd(_mm_set1_pd(from.z), _mm_set_pd(p1.z, p0.z))};
  ImageLanes u = dx * f.astar[0] + dy * f.astar[1] + dz * f.astar[2];
  ImageLanes v = dx * f.bstar[0] + dy * f.bstar[1] + dz * f.bstar[2];
  ImageLanes w = dx * f.cstar[0] + dy * f.cstar[1] + dz * f.cstar[2];
  const bool near = wrapimagelanes(u) & wrapimagelanes(v) & wrapimagelanes(w);
  const __m128d half = _mm_set1_pd(-0.5);
  const __m128d halves = _mm_or_pd(_mm_or_pd(_mm_cmpeq_pd(u.v, half), _mm_cmpeq_pd(v.v, half)),
                                   _mm_cmpeq_pd(w.v, half));
  if (!near || _mm_movemask_pd(halves) != 0) return -1;
  const ImageLanes x = u * f.avec[0] + v * f.bvec[0] + w * f.cvec[0];
  const ImageLanes y = u * f.avec[1] + v * f.bvec[1] + w * f.cvec[1];
  const ImageLanes z = u * f.avec[2] + v * f.bvec[2] + w * f.cvec[2];
  const ImageLanes d2 = x * x + y * y + z * z;
  _mm_storel_pd(&d0, d2.v);
  _mm_storeh_pd(&d1, d2.v);
  return _mm_movemask_pd(_mm_cmplt_pd(d2.v, _mm_set1_pd(r2)));
#else
  (void)f, (void)from, (void)p0, (void)p1, (void)r2, (void)d0, (void)d1;
  return -1;
#endif
}

}  // namespace vornax

// The box shapes of the packed grid.
#include "packedboxes.h"

namespace vornax {

GridShape fittedshape(const Cell& cell, double range, const double (&perrange)[3], const int (&most)[3])
{
  const Vector stars[3] = {cell.astar, cell.bstar, cell.cstar};
  int counts[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double inverse = std::sqrt(sq(stars[axis]));  // 1 / width
    const double fit = perrange[axis] / (range * inverse);
    // A width of 20 with range 6 and perrange 2 fits 6.67, so 6 boxes. The negated test sends NaN
    // to 1, and the cap comes before the cast, which a huge fit would overflow.
    counts[axis] = !(fit >= 1.0) ? 1 : fit >= most[axis] ? most[axis] : static_cast<int>(fit);
  }
  return GridShape{counts[0], counts[1], counts[2]};
}

int axisbox(double u, int n)
{
  const double t = wrapfracposcomponent(u) * n;
  if (!(t >= 0.0) || t >= n) return 0;
  return static_cast<int>(t);
}

}  // namespace vornax

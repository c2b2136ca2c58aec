// Structure-wide small operations.
#include "Structure.h"

namespace vornax {

double Structure::maxrad() const
{
  double largest = 0.0;
  for (const Element& e : elements)
    if (e.radius > largest) largest = e.radius;
  return largest;
}

}  // namespace vornax

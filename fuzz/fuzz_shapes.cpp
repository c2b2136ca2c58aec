// Arbitrary polyhedra through the ideal-shape builder and the rotor fit:
// any offsets (distorted, degenerate, huge, NaN) and any rotor.
#include <cstdint>
#include <cstring>
#include <vector>

#include <vornax/bonding/polyhedra.h>
#include <vornax/bonding/records.h>
#include <vornax/core/random.h>
#include <vornax/shapes/Rotors.h>
#include <vornax/shapes/ghosts.h>

using namespace vornax;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool raw = false;  // raw doubles (any bit pattern) or small scaled values

  double next()
  {
    if (raw) {
      double d = 0.0;
      if (at + sizeof d <= size) std::memcpy(&d, data + at, sizeof d);
      at += sizeof d;
      return d;
    }
    int16_t v = 0;
    if (at + sizeof v <= size) std::memcpy(&v, data + at, sizeof v);
    at += sizeof v;
    return v / 3000.0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2) return 0;
  Reader in{data + 2, size - 2};
  in.raw = (data[0] & 0x80) != 0;
  Poly p;
  p.type = data[0] % 7;
  const size_t members = data[1] % 9;
  p.length = in.next();
  for (size_t i = 0; i < members; ++i) {
    p.members.push_back(static_cast<int>(i));
    const double x = in.next(), y = in.next(), z = in.next();
    p.shape.push_back({x, y, z});
  }
  Cluster real = clusterfrompoly(p);
  perfectghost(p);
  if (p.shape.size() != members) __builtin_trap();
  Cluster ghost = clusterfrompoly(p);
  Vector accumulated;
  fitrotor(real, ghost, accumulated);
  fitrotor(ghost, real, accumulated);
  const Vector b(in.next(), in.next(), in.next());
  rotate(ghost, b);
  (void)Xval(b);
  for (const Vector& s : real.shape) (void)deps2dbx(s, b, b);
  Poly built;
  built.type = p.type;
  built.length = p.length;
  Random random;  // a fresh generator per input, so an input replays alike
  buildghost(random, built);
  return 0;
}

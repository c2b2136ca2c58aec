// Wrapping and number conversion on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vornax/core/Vectors.h>
#include <vornax/core/numbers.h>

using namespace vornax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string word(reinterpret_cast<const char*>(data), size);
  const double d = leadingdouble(word);
  (void)leadingint(word);
  const Vector v = wrapfracpos(Vector(d, -d, d * 0.5));
  const Vector w = wrapfracdel(v);
  // Finite input must land inside the unit ranges.
  if (v.x == v.x && (v.x < 0.0 || v.x > 1.0)) __builtin_trap();
  if (w.x == w.x && (w.x < -0.5 || w.x >= 0.5)) __builtin_trap();
  return 0;
}

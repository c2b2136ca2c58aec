// The one closeness check for vectors that the tests share.
#pragma once

#include <gtest/gtest.h>

#include <vornax/core/Vectors.h>

using namespace vornax;

// Each component of a within tol of that of b.
inline void expectnear(const Vector& a, const Vector& b, double tol = 1e-9)
{
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

#include <gtest/gtest.h>
#include "kelvor/kelvor.hpp"
TEST(Smoke, Order2) {
  auto p = kelvor::GLPair(2, 1);
  EXPECT_EQ(p.theta, 0.9553166181245093);
}

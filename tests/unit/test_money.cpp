// Sums of amounts: exact to the cent however many amounts are added, rounded once at the end.
#include <gtest/gtest.h>

#include "suite/core/money.h"

namespace zade {
namespace {

TEST(Money, ThousandsOfCentAmountsSumToTheCent) {
  MoneySum s;
  double plain = 0;
  for (int i = 0; i < 100000; ++i) {
    s += 0.10;
    plain += 0.10;
  }
  EXPECT_EQ(s.value(), 10000.0);
  EXPECT_NE(plain, 10000.0) << "the plain double sum drifts; the helper must not";
}

TEST(Money, CasesOfAddAndRound) {
  struct Case {
    double a, b, sum;
  } cases[] = {
      {0.1, 0.2, 0.3},
      {123456789012.34, 0.01, 123456789012.35},
      {-2424.0, 2424.0, 0.0},
      {5218811.0, 6815.0, 5225626.0},
  };
  for (const auto& c : cases) EXPECT_EQ(addAmounts(c.a, c.b), c.sum) << c.a << " + " << c.b;

  MoneySum s;
  s += 10.005;  // a computed figure finer than a cent is kept apart
  s += 0.30;
  EXPECT_DOUBLE_EQ(s.value(), 10.305);
  EXPECT_EQ(s.rounded(2), 10.31);
  EXPECT_EQ(s.rounded(), 10.0);
  s -= 10.305;
  EXPECT_EQ(s.rounded(2), 0.0);
}

}  // namespace
}  // namespace zade

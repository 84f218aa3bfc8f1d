// Numbers written into SQL text and numeric settings keep every digit of the value.
#include <cstdlib>

#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class NumberLiterals : public ZadeTest {};

TEST_F(NumberLiterals, LargeAmountsAndFractionsKeepEveryDigit) {
  const double values[] = {1234567890.5, 98765432109.25, 0.1, -4500000000.75, 12345678901234567.0, 1e-7};
  for (double v : values) {
    std::string lit = FNSQLFMT(v);
    EXPECT_EQ(std::strtod(lit.c_str(), nullptr), v) << lit;
  }
  EXPECT_EQ(FNSQLFMT(1234567890.5), "1234567890.5");
  EXPECT_EQ(FNSQLFMT(0.1), "0.1");
  EXPECT_EQ(FNSQLFMT(9876543210.0), "9876543210");
  // A numeric setting comes back as the number it holds.
  saveSetting("Test:Monto", "Numerica", "Monto", "2500000000.35");
  EXPECT_EQ(LEERVSV("Test:Monto", 0, "Monto", "Numerica", ""), "2500000000.35");
  saveSetting("Test:Monto", "Numerica", "Monto", "1.0");
  EXPECT_EQ(LEERVSV("Test:Monto", 0, "Monto", "Numerica", ""), "1");
}

}  // namespace
}  // namespace zade::test

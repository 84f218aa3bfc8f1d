// Amounts of nine and twelve digits with cents through the plan list and the plan form: the
// list's cells carry them whole, and a plan opened from the list and saved keeps them.
#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

class RegisterAmounts : public RegisterTest {};

TEST_F(RegisterAmounts, ListCellsAndFormSaveKeepEveryDigit) {
  struct Case {
    const char* number;
    double instalment, balance;
    const char *instalmentText, *balanceText;  // as stored
    const char *instalmentCell, *balanceCell;  // through the list's @n10 and @n12
  };
  const Case cases[] = {
      {"202400000001", 123456789.13, 123456789012.34, "123456789.13", "123456789012.34", "##########", "############"},
      // Rounded once, from every digit: 123456789.46 is 123,456,789, not 123456789.5 rounded up.
      {"202400000002", 1234567.49, 123456789.46, "1234567.49", "123456789.46", "1,234,567", "123,456,789"},
  };
  company();
  for (const auto& c : cases) addPlan({c.number, "E1", "AH01", "C1", c.balance, c.instalment});
  ui().start("TNHE:BRWAHE");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ListModel& l = listOf();
    ASSERT_EQ(l.rows.size(), std::size(cases));
    EXPECT_EQ(l.rows[i][3], c.number);
    EXPECT_EQ(l.rows[i][5], c.instalmentCell);  // Valor Cuota
    EXPECT_EQ(l.rows[i][6], c.balanceCell);     // Acumulado
    // Opened from the list, changed elsewhere and saved: the amounts are written back as read.
    ui().choose("?List", static_cast<long long>(i));
    ui().press("?Change");
    ui().type("?AHE:PORC_INTERES", "2.25");
    ui().press("?OK");
    EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE")) << ui().dialogCaption();
    EXPECT_EQ(planValue(c.number, "VR_CUOTA"), c.instalmentText);
    EXPECT_EQ(planValue(c.number, "ACUMULADO"), c.balanceText);
    EXPECT_EQ(planValue(c.number, "PORC_INTERES"), "2.25");
  }
}

}  // namespace
}  // namespace zade::test

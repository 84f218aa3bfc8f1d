// Amounts of nine and twelve digits with cents through the plan list and the plan form: the
// list's cells carry them whole, and a plan opened from the list and saved keeps them. A small
// form with pictures that hold cents shows what is typed and saved, and reads it back.
#include "procedures/register_fixture.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/window_manager.h"

namespace zade::test {
namespace {

class RegisterAmounts : public RegisterTest {};

// A plan's instalment as a record field and a balance as a window value, both with cents; OK
// writes the plan (inserted, or changed when it exists).
double gBalance = 0;
class AmountForm : public WindowManager {
 public:
  AmountForm() {
    window.procedure = "TEST:MONTOS";
    Control& c = window.add(ControlKind::Entry, "?AHE:VR_CUOTA");
    c.picture = "@n-20.2";
    bindField(c, AHE.def(), "VR_CUOTA");
    entry("?LOC:SALDO", "@n-20.2", gBalance);
    button("?OK", "Aceptar");
  }
  Level takeAccepted(Control& c) override {
    if (c.name != "?OK") return Level::Benign;
    AHE.ACUMULADO = gBalance;
    if (exists) fm(AHE).update();
    else fm(AHE).insert();
    postClose();
    return Level::Benign;
  }
  bool exists = false;
};
ProcedureRegistration rAmounts("TEST:MONTOS", [](const std::vector<std::string>&) {
  fm(AHE).clear();
  AHE.N_AHORRO = "202400000009";
  AmountForm f;
  f.exists = fm(AHE).fetch();
  if (f.exists) gBalance = AHE.ACUMULADO;
  f.run();
});

TEST_F(RegisterAmounts, TypedAmountsAreSavedAndShownBackWithTheirCents) {
  struct Case {
    const char *typed, *stored, *shown;
  };
  const Case cases[] = {
      {"123,456,789.13", "123456789.13", "123,456,789.13"},
      {"123456789012.34", "123456789012.34", "123,456,789,012.34"},
      {"-999,999,999,999.99", "-999999999999.99", "-999,999,999,999.99"},
  };
  for (const auto& c : cases) {
    ui().start("TEST:MONTOS");
    ui().type("?AHE:VR_CUOTA", c.typed);
    ui().type("?LOC:SALDO", c.typed);
    EXPECT_EQ(trim(ui().value("?AHE:VR_CUOTA")), c.shown);
    EXPECT_EQ(trim(ui().value("?LOC:SALDO")), c.shown);
    ui().press("?OK");
    ASSERT_FALSE(ui().isOpen("TEST:MONTOS"));
    EXPECT_EQ(planValue("202400000009", "VR_CUOTA"), c.stored);
    EXPECT_EQ(planValue("202400000009", "ACUMULADO"), c.stored);
    // Opened again on the saved plan: both show what was typed.
    ui().start("TEST:MONTOS");
    EXPECT_EQ(trim(ui().value("?AHE:VR_CUOTA")), c.shown);
    EXPECT_EQ(trim(ui().value("?LOC:SALDO")), c.shown);
    ui().closeAll();
  }
}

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

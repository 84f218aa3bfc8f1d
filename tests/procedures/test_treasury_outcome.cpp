// How a refund run ends: the bank file header's control total in either accounting mode, the
// closing summary in the window and in the run log, and a value the bank file cannot hold,
// which stops the run before anything is written.
#include "module/module_vars.h"
#include "procedures/treasury_fixture.h"

namespace zade::test {
namespace {

class TreasuryOutcome : public TreasuryTest {
 protected:
  void SetUp() override {
    TreasuryTest::SetUp();
    addEmployee({"E1", "PEREZ", "JUAN", "CC1", "80123456", "1234567", "A"});
    addEmployee({"E2", "GOMEZ", "MARIA", "CC1", "52123456", "987654", "C"});
  }
  int progressShown() { return ui().top()["?Progress"].progress; }

 public:
  // For the cases' own set-ups.
  using TreasuryTest::addEmployee;
  using TreasuryTest::addPlan;
};

TEST_F(TreasuryOutcome, TheHeaderTotalAndTheSummaryInEitherMode) {
  struct Case {
    const char* mode;
    const char* total;  // header positions 72 to 83
    const char* summary;
  };
  // Mode "C" groups E1 and E2 by their cost centre (2501.2 rounds to 2501); the other mode
  // makes a group of each plan (1501 + 1001), and the plan without employee is a group of
  // its own in both (2001).
  const Case cases[] = {
      {"C", "000000004502", "Se pagaron 3 ahorros por un total de 4,502 en 1 movimiento bancario. Archivo del banco: Ach.txt"},
      {"B", "000000004503",
       "Se pagaron 3 ahorros por un total de 4,503 en 3 movimientos bancarios. Archivo del banco: Ach.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    execute("DELETE FROM MBCD");
    execute("DELETE FROM MBC");
    execute("DELETE FROM AHE");
    addPlan("202400000001", "E1", dateOf(2024, 3, 5), 1500.6);
    addPlan("202400000002", "E2", dateOf(2024, 3, 10), 1000.6);
    addPlan("202400000003", "E3", dateOf(2024, 3, 31), 2000.5);
    generate("05.03.2024", "31.03.2024", c.mode);
    std::vector<std::string> r = records(bankFile());
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].substr(71, 12), c.total);
    EXPECT_EQ(ui().top()["?Resumen"].text, c.summary);
    EXPECT_NE(runLog().find(std::string(" Resumen: ") + c.summary + "\r\n"), std::string::npos) << runLog();
    EXPECT_EQ(progressShown(), 100);
    EXPECT_EQ(GLO.TREG.get(), 0);
    ui().close();
  }
}

// Before paying, the clerk sees how many plans the range holds, their total and the account
// they are paid from; "No" pays nothing, and a second "Generar" meets the first run's movements.
TEST_F(TreasuryOutcome, GenerarShowsWhatItWillPayFirst) {
  addPlan("202400000001", "E1", dateOf(2024, 3, 5), 1500.25);
  addPlan("202400000002", "E2", dateOf(2024, 3, 10), 1000.5);
  addPlan("202400000003", "E2", dateOf(2024, 4, 1), 99);  // outside the range
  openWindow(ui(), "05.03.2024", "31.03.2024");
  ui().press("?Button4");
  EXPECT_EQ(ui().dialogCaption(), "Devoluciones a Tesoreria");
  ui().expectMessage("Se pagaran 2 ahorros por un total de 2,501 del 05.03.2024 al 31.03.2024|desde la cuenta "
                     "123456789012345 (sucursal 001) del banco 07 BANCO 07.|¿Continuar?",
                     Button::No);
  EXPECT_FALSE(ui().hasDialog());
  EXPECT_EQ(balance("202400000001"), 1500.25);
  EXPECT_EQ(count("MBC"), 0);
  EXPECT_EQ(ui().top()["?Resumen"].text, "");

  generar(ui());
  EXPECT_EQ(balance("202400000001"), 0);
  EXPECT_EQ(ui().top()["?Resumen"].text,
            "Se pagaron 2 ahorros por un total de 2,501 en 1 movimiento bancario. Archivo del banco: Ach.txt");
  // Nothing left to pay: no payment question, but the earlier run's.
  ui().press("?Button4");
  EXPECT_EQ(ui().dialogCaption(), "Devoluciones ya Existen");
  ui().expectMessage("Borrar las Devoluciones de Ahorros", Button::No);
  ui().expectMessage("No Borro las Devoluciones de Ahorros");
  EXPECT_EQ(count("MBC"), 1);
}

TEST_F(TreasuryOutcome, ARunThatPaysNothingSaysSo) {
  addPlan("202400000001", "E1", dateOf(2024, 3, 5), 1500);
  generate("01.01.2023", "31.01.2023");
  EXPECT_EQ(ui().top()["?Resumen"].text, "No hay ahorros por devolver del 01.01.2023 al 31.01.2023");
  EXPECT_EQ(progressShown(), 0);
}

TEST_F(TreasuryOutcome, AValueTheBankFileCannotHoldStopsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(TreasuryOutcome&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"pago", [](TreasuryOutcome& t) { t.addPlan("202400000009", "E1", dateOf(2024, 3, 6), 12345678901.4); },
       "El ahorro 202400000009 del empleado E1: el valor 12,345,678,901 no cabe en los 10 digitos del archivo del banco"},
      {"identificacion",
       [](TreasuryOutcome& t) {
         t.addEmployee({"E7", "LARGO", "ID", "CC1", "1234567890123456", "1", "A"});
         t.addPlan("202400000009", "E7", dateOf(2024, 3, 6), 100);
       },
       "El ahorro 202400000009 del empleado E7: la identificacion 1234567890123456 no cabe en los 15 digitos del "
       "archivo del banco"},
      {"cuenta",
       [](TreasuryOutcome& t) {
         t.addEmployee({"E7", "LARGO", "CTA", "CC1", "7", "123456789012345678", "A"});
         t.addPlan("202400000009", "E7", dateOf(2024, 3, 6), 100);
       },
       "El ahorro 202400000009 del empleado E7: la cuenta 123456789012345678 no cabe en los 17 digitos del archivo "
       "del banco"},
      {"total",
       [](TreasuryOutcome& t) {
         Transaction tr;
         for (int i = 0; i < 101; ++i) t.addPlan("2024" + zeroFill(100 + i, 8), "E2", dateOf(2024, 3, 6), 9999999999);
         tr.commit();
       },
       "La generacion de 102 ahorros: el total 1,010,000,001,399 no cabe en los 12 digitos del encabezado del "
       "archivo del banco"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    execute("DELETE FROM AHE");
    execute("DELETE FROM EMP WHERE EMPLEADO = 'E7'");
    addPlan("202400000001", "E1", dateOf(2024, 3, 5), 1500);
    c.make(*this);
    { std::ofstream(bankFilePath(), std::ios::binary) << "PREVIO\r\n"; }
    openWindow(ui(), "05.03.2024", "31.03.2024");
    generar(ui());
    std::string text = ui().expectMessage("La generacion de Devoluciones de Ahorros no se completo y no se grabo ningun cambio.");
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_NE(runLog().find(c.said), std::string::npos);
    // Nothing was paid: balances, treasury and the previous bank file stand as they were.
    EXPECT_EQ(balance("202400000001"), 1500);
    EXPECT_EQ(count("MBC"), 0);
    EXPECT_EQ(count("MBCD"), 0);
    EXPECT_EQ(bankFile(), "PREVIO\r\n");
    EXPECT_EQ(ui().top()["?Resumen"].text, "La generacion no se completo; no se grabo ningun cambio");
    ui().close();
  }
}

}  // namespace
}  // namespace zade::test

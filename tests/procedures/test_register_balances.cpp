// Initial balances, refunds and suspensions: the two plan lists and their one-field forms.
#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

// The two plans differ where the tests need it. The first has no balance and a blank reference,
// the second a balance of 500 and its own reference. With both admitted they are rows 0 and 1 of
// either list.
class RegisterBalancesTest : public RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    company();
    addPlan({"202400000001", "E1", "AH01", "C1", 0, 100, "A", ""});
    addPlan({"202400000002", "E2", "AH02", "C2", 500, 80, "A", "PROPIA"});
  }
};

TEST_F(RegisterBalancesTest, InitialBalanceChangesOnlyTheBalance) {
  enableLog("AHE");
  ui().start("TNHE:BRWAHEINI");
  EXPECT_EQ(ui().top().caption, "Saldos Iniciales");
  EXPECT_EQ(listOf("?LIST").rows[0][1], "Ana Maria Perez Gomez");
  ui().press("?Insert");  // the list offers no insertion
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHEINI"));
  ui().choose("?LIST", 1);
  ui().press("?Button4");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHEINI"));
  EXPECT_EQ(ui().top().status, "Record will be Changed");
  ui().press("?OK");  // unchanged: no log
  EXPECT_EQ(logCount(), 0);
  ui().press("?Button4");
  ui().type("?AHE:ACUMULADO", "1,500");
  ui().press("?OK");
  // Compared as numbers, so the check does not depend on how the database writes decimals: 1500
  // and 1500.00 both pass.
  EXPECT_EQ(std::atof(planValue("202400000002", "ACUMULADO").c_str()), 1500);
  EXPECT_EQ(std::atof(planValue("202400000002", "VR_CUOTA").c_str()), 80);
  EXPECT_EQ(planValue("202400000002", "ESTADO"), "A");
  // One changed save adds two log rows, while the unchanged save before it added none.
  EXPECT_EQ(logCount(), 2);
  EXPECT_EQ(trim(listOf("?LIST").rows[1][6]), "1,500");
  // The field's history recalls the balance last saved through the form.
  ui().choose("?LIST", 0);
  // The first plan's balance is 0, so the 1,500 that the history key brings in can only come from
  // the save of the other plan.
  ui().press("?Button4");
  EXPECT_EQ(trim(ui().value("?AHE:ACUMULADO")), "0");
  ui().key("Ctrl+H");
  EXPECT_EQ(trim(ui().value("?AHE:ACUMULADO")), "1,500");
  ui().press("?Cancel");
  // The recalled value was only on the screen: Cancel leaves the stored balance and the log as
  // they were.
  EXPECT_EQ(std::atof(planValue("202400000001", "ACUMULADO").c_str()), 0);
  EXPECT_EQ(logCount(), 2);
}

TEST_F(RegisterBalancesTest, ViewOnlyUserSeesTheBalanceOnly) {
  addUser("ana", "", false);
  // Both procedures get the same grant, since the list and the form it opens are covered by
  // separate rights.
  for (const char* p : {"TNHE:BRWAHEINI", "TNHE:FRMAHEINI"})
    grantRight("NOMINA", "ana", false, p, true, false, false, false, true);
  signIn("ana", "");
  ui().start("TNHE:BRWAHEINI");
  EXPECT_FALSE(ui().top()["?Insert"].visible);
  ui().press("?Button4");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHEINI"));
  EXPECT_EQ(ui().top().status, "View Record");
  // The form opens, but an edit posted straight to the balance field is refused, so view mode does
  // not rest on hidden buttons alone.
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:ACUMULADO", "99"}));
}

TEST_F(RegisterBalancesTest, RefundNeedsABalanceAndTheLabelFollowsTheState) {
  enableLog("AHE");
  ui().start("TNHE:BRWAHEDEV");
  EXPECT_EQ(ui().top().caption, "Devoluciones y/o Suspensiones del Ahorro");
  EXPECT_EQ(listOf("?LIST").rows[1][7], "DV01");  // the class's refund concept
  ui().press("?Delete");  // the list offers no deletion
  EXPECT_EQ(count("AHE"), 2);
  ui().choose("?LIST", 0);
  ui().press("?Button4");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHEDEV"));
  EXPECT_EQ(ui().top().caption, "Cambiar Estado");
  EXPECT_EQ(ui().top()["?AHE:F_DEPOSITO:PROMPT"].text, "Fecha del Depósito:");
  ui().type("?AHE:ESTADO", "D");
  EXPECT_EQ(ui().top()["?AHE:F_DEPOSITO:PROMPT"].text, "Fecha Devolucion  :");
  // The field accepts D and the label changes at once; the balance is tested on saving. This plan
  // has 0, so the save is refused, the form stays open with the cursor on the state, and the
  // stored state is still A.
  ui().press("?OK");
  EXPECT_EQ(ui().dialogCaption(), "Atencion");
  EXPECT_EQ(dialogIcon(), Icon::Exclamation);
  ui().expectMessage("No existe acumulado para hacer una devolucion");
  EXPECT_TRUE(ui().isOpen("TNHE:FRMAHEDEV"));
  EXPECT_EQ(ui().top().focus, "?AHE:ESTADO");
  EXPECT_EQ(planValue("202400000001", "ESTADO"), "A");
  // The same plan suspended saves, and takes the employee's reference on the way.
  ui().type("?AHE:ESTADO", "S");
  EXPECT_EQ(ui().top()["?AHE:F_DEPOSITO:PROMPT"].text, "Fecha Suspension  :");
  ui().press("?Button3");
  ASSERT_TRUE(ui().isOpen("O_CALENDAR"));
  ui().type("?Fecha", "15.03.2024");
  ui().press("?OK");
  EXPECT_EQ(ui().value("?AHE:F_DEPOSITO"), "15.03.2024");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHEDEV"));
  EXPECT_EQ(planValue("202400000001", "ESTADO"), "S");
  // The plan was added with a blank reference, which the save fills from the employee. The second
  // plan below keeps PROPIA, because a reference already present is not replaced.
  EXPECT_EQ(planValue("202400000001", "REFERENCIA"), "REF-E1");
  EXPECT_EQ(logCount(), 2);
  EXPECT_EQ(listOf("?LIST").rows[0][4], "S");
  EXPECT_EQ(listOf("?LIST").rows[0][3], "15.03.2024");
  // A plan with a balance may be marked for refund; cancelling writes nothing.
  ui().choose("?LIST", 1);
  ui().press("?Button4");
  ui().type("?AHE:ESTADO", "D");
  ui().press("?Cancel");
  // Still the two rows from the suspension, so the cancelled D left no trace in the log.
  EXPECT_EQ(logCount(), 2);
  ui().press("?Button4");
  ui().type("?AHE:ESTADO", "D");
  ui().press("?OK");
  EXPECT_EQ(planValue("202400000002", "ESTADO"), "D");
  EXPECT_EQ(planValue("202400000002", "REFERENCIA"), "PROPIA");
  ui().press("?Button5");
  EXPECT_TRUE(ui().isOpen("CO2:SLCEMP"));
}

TEST_F(RegisterBalancesTest, RejectedRowsNeverListed) {
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', '', 'AH02')");
  for (const char* p : {"TNHE:BRWAHEINI", "TNHE:BRWAHEDEV"}) {
    ui().start(p);
    ASSERT_EQ(listOf("?LIST").rows.size(), 1u) << p;
    // E1's plan is under AH01, outside the selection. Locating it must not bring it in: the list
    // still shows E2 alone.
    ui().type("?AHE:EMPLEADO", "E1");
    ASSERT_EQ(listOf("?LIST").rows.size(), 1u) << p;
    EXPECT_EQ(listOf("?LIST").rows[0][0], "E2") << p;
    ui().close();
  }
}

// The lists page through the database: numbering from a located row, scrolling both ways.
TEST_F(RegisterBalancesTest, PagingFarFromTheStart) {
  {
    // One transaction around all 1300 inserts, committed together.
    Transaction tr;
    for (int i = 0; i < 1300; ++i) {
      char e[16], n[16];
      // Zero padding makes text order equal numeric order, which the row arithmetic below relies
      // on.
      std::snprintf(e, sizeof e, "X%05d", i);
      std::snprintf(n, sizeof n, "2023%08d", i);
      // Even numbers get AH01 and odd ones AH02, so under the selection the employee codes rise in
      // steps of two.
      addPlan({n, e, i % 2 ? "AH02" : "AH01", "C1"});
    }
    tr.commit();
  }
  // Half the rows are outside the user's selection.
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', '', 'AH01')");
  ui().start("TNHE:BRWAHEINI");
  // The reference is kept across the scrolls and searches below, so it must keep denoting the open
  // window's list. Its rows hold just the loaded page, hence selected minus first to index them.
  ListModel& l = listOf("?LIST");
  ui().type("?AHE:EMPLEADO", "X01200");
  EXPECT_EQ(l.rows[l.selected - l.first][0], "X01200");
  long long at = l.first;
  // The located row was first on its page, so starting three rows earlier puts X01200 at index 3
  // and X01194, three steps of two back, at index 0.
  ui().scroll("?LIST", at - 3);
  ASSERT_EQ(l.rows.size(), 15u);
  EXPECT_EQ(l.rows[0][0], "X01194");
  EXPECT_EQ(l.rows[3][0], "X01200");
  // Twenty rows on is forty in the code: X01194 becomes X01234.
  ui().scroll("?LIST", l.first + 20);
  EXPECT_EQ(l.rows[0][0], "X01234");
  // choose takes a position in the whole list, not in the page: two rows below X01234 is X01238.
  ui().choose("?LIST", l.first + 2);
  EXPECT_EQ(l.rows[l.selected - l.first][0], "X01238");
  ui().scroll("?LIST", 0);
  // E1's plan is under AH01 and sorts before the X codes, so it heads the list; E2's, under AH02,
  // is left out.
  EXPECT_EQ(l.rows[0][0], "E1");
  EXPECT_EQ(l.first, 0);
  ui().type("?AHE:EMPLEADO", "Y");  // past the last row: the last page
  // X01299 is odd and so not admitted, which makes X01298 the last row.
  EXPECT_EQ(l.rows.back()[0], "X01298");
  EXPECT_FALSE(l.more);
}

// A locate that finds no row beginning with the code typed shows the next one and says so in
// the footer; one that finds it, or a row chosen, says nothing more.
TEST_F(RegisterBalancesTest, ALocateThatMissesSaysSo) {
  ui().start("TNHE:BRWAHEINI");
  ListModel& l = listOf("?LIST");
  struct Case {
    const char* typed;
    const char* shown;
    const char* note;
  };
  const Case cases[] = {
      {"E15", "E2", "No hay ningún registro con E15; se muestra el siguiente"},
      {"E1", "E1", ""},
      {"Z9", "E1", "No hay ningún registro con Z9; se muestra el final de la lista"},
  };
  for (const auto& c : cases) {
    ui().type("?AHE:EMPLEADO", c.typed);
    EXPECT_EQ(trim(l.rows.at(static_cast<size_t>(l.selected - l.first))[0]), c.shown) << c.typed;
    EXPECT_EQ(l.note, c.note) << c.typed;
  }
  ui().choose("?LIST", 0);
  EXPECT_EQ(l.note, "");
}

// The wheel and the scroll bar move the view only: the highlight stays on the plan chosen,
// and "Saldo Inicial" opens that plan, shown again first.
TEST_F(RegisterBalancesTest, ScrollingKeepsTheHighlightOnThePlanChosen) {
  {
    Transaction tr;
    for (int i = 0; i < 60; ++i) {
      char e[16], n[16];
      std::snprintf(e, sizeof e, "X%05d", i);
      std::snprintf(n, sizeof n, "2023%08d", i);
      addPlan({n, e, "AH01", "C1"});
    }
    tr.commit();
  }
  ui().start("TNHE:BRWAHEINI");
  ListModel& l = listOf("?LIST");
  ui().choose("?LIST", 1);
  std::string chosen = l.rows[1][0];
  for (long long to : {5LL, 30LL, 45LL}) {
    ui().scroll("?LIST", to);
    EXPECT_EQ(l.first, to);
    EXPECT_EQ(l.selected, 1) << to;
  }
  ui().press("?Button4");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHEINI"));
  EXPECT_EQ(chosen, "E2");
  EXPECT_EQ(trim(ui().value("?AHE:ACUMULADO")), "500");  // E2's plan, not one of the rows shown
  ui().press("?Cancel");
  ASSERT_GE(l.selected, l.first);
  EXPECT_EQ(l.rows.at(static_cast<size_t>(l.selected - l.first))[0], chosen);
  // Choosing another row moves the highlight as before.
  ui().choose("?LIST", l.first + 2);
  EXPECT_EQ(l.selected, l.first + 2);
}

}  // namespace
}  // namespace zade::test

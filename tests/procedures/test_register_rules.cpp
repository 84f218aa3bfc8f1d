// The register's rules as a user meets them: one plan per employee and concept whatever the
// order the fields are filled in, amounts the field cannot hold, classes that plans still use,
// plans deleted by someone else while open, and the locator of a list ordered by another column.
#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

class RegisterRulesTest : public RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    company();
  }
  void uniqueConcept(const std::string& code) {
    execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES (:c, 'AheCtlUnico', 'S', '')", {code});
  }
  void expectDuplicate(const std::string& employee) {
    EXPECT_EQ(ui().dialogCaption(), "AHorro Unico");
    ui().expectMessage("Ahorro Del empleado " + employee + "Por el Concepto AH01 Ya Existe ");
    EXPECT_FALSE(ui().top()["?OK"].enabled);
  }
};

TEST_F(RegisterRulesTest, OnePlanPerConceptWhateverTheOrderOfTheFields) {
  uniqueConcept("AH01");
  addEmployee("E3", "Bernal", "Eva");
  addPlan({"202400000001", "E1", "AH01", "C1"});
  ui().start("TNHE:BRWAHE");

  // The class first, then an employee who already has a plan of its concept.
  ui().press("?Insert");
  ui().type("?AHE:CLASE_AHE", "C1");
  EXPECT_FALSE(ui().hasDialog());
  ui().type("?AHE:EMPLEADO", "E1");
  expectDuplicate("E1");
  // Another employee, with no such plan, may have it.
  ui().type("?AHE:EMPLEADO", "E3");
  EXPECT_FALSE(ui().hasDialog());
  EXPECT_TRUE(ui().top()["?OK"].enabled);
  ui().type("?AHE:VR_CUOTA", "10");
  // Someone saves a plan of that concept for E3 meanwhile: the save itself refuses the second.
  addPlan({"202400000002", "E3", "AH01", "C1"});
  ui().press("?OK");
  expectDuplicate("E3");
  EXPECT_TRUE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(count("AHE", "EMPLEADO = 'E3'"), 1);
  ui().press("?Cancel");

  // A plan moved to an employee who has that concept already; its own row is no duplicate.
  addPlan({"202400000003", "E2", "AH01", "C1"});
  execute("DELETE FROM AHE WHERE N_AHORRO = '202400000002'");
  ui().close();
  ui().start("TNHE:BRWAHE");
  ui().type("?AHE:EMPLEADO", "E2");
  ui().press("?Change");
  ASSERT_EQ(ui().value("?AHE:N_AHORRO"), "202400000003");
  ui().type("?AHE:EMPLEADO", "E1");
  expectDuplicate("E1");
  ui().type("?AHE:EMPLEADO", "E2");
  EXPECT_TRUE(ui().top()["?OK"].enabled);
  ui().type("?AHE:PORC_INTERES", "2");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(std::atof(planValue("202400000003", "PORC_INTERES").c_str()), 2);
}

// What the field cannot hold is refused when typed, stays shown for correction, and is
// refused again by "Aceptar"; nothing of it reaches the plan.
TEST_F(RegisterRulesTest, AmountsTheFieldCannotHold) {
  addPlan({"202400000001", "E1", "AH01", "C1", 700, 100});
  struct Case {
    const char *list, *button, *control, *typed, *error, *column;
  };
  const Case cases[] = {
      {"TNHE:BRWAHE", "?Change", "?AHE:VR_CUOTA", "-5", "El campo no admite valores negativos", "VR_CUOTA"},
      {"TNHE:BRWAHE", "?Change", "?AHE:VR_CUOTA", "doce", "Valor numérico no válido", "VR_CUOTA"},
      {"TNHE:BRWAHE", "?Change", "?AHE:PORC_INTERES", "1.2345", "El campo admite 2 decimales. Escriba 1.23",
       "PORC_INTERES"},
      {"TNHE:BRWAHEINI", "?Button4", "?AHE:ACUMULADO", "-250000", "El campo no admite valores negativos", "ACUMULADO"},
      {"TNHE:BRWAHEINI", "?Button4", "?AHE:ACUMULADO", "150.000",
       "El campo no admite decimales. Escriba 150000 o 150,000", "ACUMULADO"},
      {"TNHE:BRWAHEDEV", "?Button4", "?AHE:VR_CUOTA", "-5", "El campo no admite valores negativos", "VR_CUOTA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.control + " " + c.typed);
    std::string before = planValue("202400000001", c.column);
    ui().start(c.list);
    ui().press(c.button);
    ui().type(c.control, c.typed);
    EXPECT_EQ(ui().dialogCaption(), "Revise");
    ui().expectMessage(c.error);
    EXPECT_EQ(ui().value(c.control), c.typed);
    EXPECT_EQ(ui().top().focus, c.control);
    ui().press("?OK");
    EXPECT_EQ(ui().expectMessage(c.error), c.error);
    EXPECT_EQ(ui().value(c.control), c.typed);
    EXPECT_EQ(planValue("202400000001", c.column), before);
    ui().closeAll();
  }
  // The field's own grouping is how the amount is written.
  ui().start("TNHE:BRWAHEINI");
  ui().press("?Button4");
  ui().type("?AHE:ACUMULADO", "150.000");
  ui().expectMessage("Escriba");
  ui().type("?AHE:ACUMULADO", "150,000");
  EXPECT_EQ(trim(ui().value("?AHE:ACUMULADO")), "150,000");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHEINI"));
  EXPECT_EQ(std::atof(planValue("202400000001", "ACUMULADO").c_str()), 150000);
}

TEST_F(RegisterRulesTest, ClassesThatPlansUseAreNotDeleted) {
  addPlan({"202400000001", "E1", "AH01", "C1"});
  addPlan({"202400000002", "E2", "AH01", "C1"});
  ui().start("TNHE:BRWCHE");
  ui().choose("?List", 0);
  ui().press("?Delete");
  EXPECT_EQ(ui().expectMessage("no se puede borrar"),
            "La clase de ahorro C1 (Ahorro navideño) tiene 2 ahorros; no se puede borrar.");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMCHE"));
  EXPECT_EQ(count("CHE", "CLASE_AHE = 'C1'"), 1);
  // A class no plan uses: shown read-only, deleted once confirmed, unless a plan took it
  // meanwhile.
  ui().choose("?List", 1);
  ui().press("?Delete");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMCHE"));
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?CHE:DESCRIPCION", "Otra"}));
  EXPECT_FALSE(ui().top()["?CallLookup"].enabled);
  addPlan({"202400000003", "E2", "AH02", "C2"});
  ui().press("?OK");
  ui().expectMessage("¿Desea borrar la clase de ahorro C2 (Ahorro vivienda)?", Button::Yes);
  ui().expectMessage("La clase de ahorro C2 (Ahorro vivienda) tiene 1 ahorro; no se puede borrar.");
  EXPECT_EQ(count("CHE", "CLASE_AHE = 'C2'"), 1);
  ui().press("?Cancel");
  execute("DELETE FROM AHE WHERE CLASE_AHE = 'C2'");
  ui().choose("?List", 1);
  ui().press("?Delete");
  ui().press("?OK");
  ui().expectMessage("¿Desea borrar la clase de ahorro C2", Button::Yes);
  EXPECT_FALSE(ui().isOpen("TNHE:FRMCHE"));
  EXPECT_EQ(count("CHE", "CLASE_AHE = 'C2'"), 0);
  EXPECT_EQ(listOf().rows.size(), 1u);
}

// Another user deletes the plan: the form says so once and closes, whatever it was doing.
TEST_F(RegisterRulesTest, PlanDeletedByAnotherUserClosesItsForm) {
  struct Case {
    const char *list, *button, *form, *field;
  };
  const Case cases[] = {
      {"TNHE:BRWAHE", "?Change", "TNHE:FRMAHE", "?AHE:VR_CUOTA"},
      {"TNHE:BRWAHEINI", "?Button4", "TNHE:FRMAHEINI", "?AHE:ACUMULADO"},
      {"TNHE:BRWAHEDEV", "?Button4", "TNHE:FRMAHEDEV", "?AHE:VR_CUOTA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    addPlan({"202400000001", "E1", "AH01", "C1", 0, 100});
    ui().start(c.list);
    ui().press(c.button);
    ASSERT_TRUE(ui().isOpen(c.form));
    ui().type(c.field, "200");
    execute("DELETE FROM AHE");
    ui().press("?OK");
    EXPECT_EQ(ui().expectMessage("Otro usuario"),
              std::string("Otro usuario borró el ahorro 202400000001") +
                  (std::string(c.form) == "TNHE:FRMAHE" ? " del empleado E1 (Ana Maria Perez Gomez)" : "") +
                  " mientras se editaba; el cambio no se grabó.");
    EXPECT_FALSE(ui().isOpen(c.form));
    EXPECT_EQ(count("AHE"), 0);
    EXPECT_TRUE(listOf(std::string(c.list) == "TNHE:BRWAHE" ? "?List" : "?LIST").rows.empty());
    ui().closeAll();
  }
  // Deleted before the form opened, or before its own delete was confirmed.
  addPlan({"202400000001", "E1", "AH01", "C1", 0, 100});
  ui().start("TNHE:BRWAHE");
  execute("DELETE FROM AHE");
  ui().press("?Change");
  EXPECT_EQ(ui().expectMessage("Otro usuario"), "Otro usuario borró el ahorro 202400000001 del empleado E1; ya no existe.");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  addPlan({"202400000002", "E2", "AH02", "C2", 0, 100});
  ui().close();
  ui().start("TNHE:BRWAHE");
  ui().press("?Delete");
  execute("DELETE FROM AHE");
  ui().press("?OK");
  ui().expectMessage("¿Desea borrar", Button::Yes);
  EXPECT_EQ(ui().expectMessage("Otro usuario"), "Otro usuario borró el ahorro 202400000002 del empleado E2 (Luis Alvarez).");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
}

// Ordered by another column the locator would find rows by that column while showing an
// employee code: it is off until the list is ordered by employee again.
TEST_F(RegisterRulesTest, LocatorOnlyInItsOwnOrder) {
  addEmployee("E3", "Bernal", "Eva");
  addPlan({"202400000001", "E1", "AH01", "C1", 900});
  addPlan({"202400000002", "E2", "AH02", "C2", 100});
  addPlan({"202400000003", "E3", "AH01", "C1", 500});
  ui().start("TNHE:BRWAHE");
  ui().type("?AHE:EMPLEADO", "E3");
  ListModel& l = listOf();
  EXPECT_EQ(l.rows[l.selected - l.first][0], "E3");
  ui().header("?List", 6);  // Acumulado
  EXPECT_EQ(l.rows[0][0], "E2");
  EXPECT_FALSE(ui().top()["?AHE:EMPLEADO"].enabled);
  EXPECT_FALSE(ui().top()["?AHE:EMPLEADO:Prompt"].enabled);
  EXPECT_EQ(trim(ui().value("?AHE:EMPLEADO")), "");
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:EMPLEADO", "E1"}));
  EXPECT_EQ(l.rows[l.selected - l.first][0], "E2");
  ui().header("?List", 0);  // Empleado: the locator's own order
  EXPECT_TRUE(ui().top()["?AHE:EMPLEADO"].enabled);
  ui().type("?AHE:EMPLEADO", "E2");
  EXPECT_EQ(l.rows[l.selected - l.first][0], "E2");
  ui().close();
  // The same in every list with a locator.
  ui().start("TNHE:BRWCHE");
  ui().header("?List", 1);  // Descripción
  EXPECT_FALSE(ui().top()["?CHE:CLASE_AHE"].enabled);
}

}  // namespace
}  // namespace zade::test

// The on-screen queries and the on-screen statement: which rows each list admits, how the
// lists below follow the highlight, positioning by a typed code and ordering by a heading.
#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

class QueriesTest : public RegisterTest {
 protected:
  // E1 has two plans in classes with different concepts, E2 one plan and one derived plan, E3
  // none. E1's payroll values cover both classes, a grouping concept and a foreign concept.
  void SetUp() override {
    RegisterTest::SetUp();
    addEmployee("E1", "Perez Gomez", "Ana Maria");
    addEmployee("E2", "Alvarez", "Luis");
    addEmployee("E3", "Zapata", "Eva");
    for (const char* c : {"AH01", "AH02", "AH04", "DV01", "DV02", "IN01", "GR99", "XX99"})
      addConcept(c, std::string("Concepto ") + c);
    addClass("C1", "Ahorro navideño", "AH01", "DV01", "IN01");
    addClass("C3", "Ahorro vivienda", "AH02", "DV02", "");
    addClass("C4", "Ahorro derivado", "AH04", "DV01", "");
    addPlan({"P1", "E1", "AH01", "C1", 500});
    addPlan({"P2", "E1", "AH02", "C3", 300});
    addPlan({"P3", "E2", "AH01", "C1", 900});
    addPlan({"P4", "E2", "AH04", "C4", 100});
    int n = 0;
    for (auto [c, v] : std::vector<std::pair<const char*, double>>{
             {"AH01", 100}, {"DV01", 50}, {"IN01", 5}, {"AH02", 70}, {"DV02", 20}, {"GR99", 30}, {"XX99", 999}})
      addValue(++n, "E1", c, v);
    addValue(++n, "E2", "AH01", 40);
    setVariable("AH04", "aheDerivado", " s ");
    setVariable("AH01", "AheAgrEq", "GR");
    execute("INSERT INTO CAD (AGRUPACION, CONCEPTO, DESCRIPCION) VALUES ('GR', 'GR99', 'Equivalente')");
  }
  void addValue(int serial, const std::string& emp, const std::string& cpto, double v) {
    execute("INSERT INTO ACU (CNSACU, EMPLEADO, CONCEPTO, ANO, MES, PERIODO, F_P, F_P_DATE, VALOR) "
            "VALUES (:n, :e, :c, '2026', '01', '01', :f, :d, :v)",
            {std::to_string(serial), emp, cpto, std::to_string(dateOf(2026, 1, 31)),
             database().dialect().dateValue(dateOf(2026, 1, 31)), FNSQLFMT(v)});
  }
  void setVariable(const std::string& cpto, const std::string& id, const std::string& v) {
    execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES (:c, :i, :v, '')", {cpto, id, v});
  }
  void selectOnly(const std::string& employees, const std::string& concepts) {
    execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', :e, :c)",
            {employees, concepts});
  }
  // One column of the rows a list shows.
  std::vector<std::string> column(const std::string& list, int c) {
    std::vector<std::string> out;
    for (const auto& r : ui().top()[list].list->rows) out.push_back(r[c]);
    return out;
  }
  using Rows = std::vector<std::string>;
};

TEST_F(QueriesTest, EmployeePlansFollowTheHighlightAndTheSelection) {
  selectOnly("E1,E3", "AH02");
  ui().start("AHE800");
  EXPECT_EQ(ui().top().caption, "Ahorro por Empleado");
  // E2 fails the selection; E1's plan under AH01 does, although E1 is shown.
  EXPECT_EQ(column("?List", 0), (Rows{"E1", "E3"}));
  EXPECT_EQ(column("?List:2", 0), (Rows{"AH02"}));
  EXPECT_EQ(column("?List:2", 1), (Rows{"P2"}));
  ui().choose("?List", 1);
  EXPECT_TRUE(ui().top()["?List:2"].list->rows.empty());
  ui().type("?EMP:EMPLEADO", "E0");
  EXPECT_EQ(ui().top()["?List"].list->selected, 0);
  EXPECT_EQ(column("?List:2", 1), (Rows{"P2"}));
}

TEST_F(QueriesTest, EmployeePlansPositionByTypedConcept) {
  ui().start("AHE800");
  EXPECT_EQ(column("?List:2", 0), (Rows{"AH01", "AH02"}));
  ui().type("?List:2", "AH02");
  Control& plans = ui().top()["?List:2"];
  EXPECT_EQ(plans.list->rows[plans.list->selected - plans.list->first][1], "P2");
  ui().type("?EMP:EMPLEADO", "E2");
  EXPECT_EQ(column("?List:2", 1), (Rows{"P3", "P4"}));
  // The list's buttons do nothing here: nothing is inserted, changed or deleted.
  ui().key("Enter");
  ui().key("Insert");
  EXPECT_EQ(ui().top().procedure, "AHE800");
  EXPECT_EQ(count("AHE"), 4);
}

TEST_F(QueriesTest, ConceptListPositionsOnTheNextConcept) {
  ui().start("AHE810");
  EXPECT_EQ(column("?List", 3), (Rows{"P1", "P3", "P2", "P4"}));
  EXPECT_EQ(column("?List", 1)[0], "Ana Maria Perez Gomez");
  ui().type("?AHE:CPTO", "AH03");  // no plan has it
  Control& l = ui().top()["?List"];
  EXPECT_EQ(l.list->rows[l.list->selected - l.list->first][2], "AH04");
  ui().press("?Button3");
  EXPECT_EQ(ui().top().procedure, "CO2:SLCCPT");
  ui().close();
  EXPECT_EQ(ui().top().procedure, "AHE810");
}

TEST_F(QueriesTest, EachPlanShowsTheValuesOfItsOwnClass) {
  ui().start("ZADE:SLCAHEACU");
  EXPECT_EQ(ui().top().caption, "Detalles de Ahorro por Empleados ");
  EXPECT_EQ(column("?List", 10), (Rows{"P1", "P2", "P3", "P4"}));
  EXPECT_EQ(column("?List", 1)[0], "Perez Gomez  Ana Maria");
  // C1: its three concepts; neither E1's AH02 nor the foreign concept.
  EXPECT_EQ(column("?List:2", 0), (Rows{"AH01", "DV01", "IN01"}));
  EXPECT_EQ(column("?List:2", 3), (Rows{"100", "50", "5"}));
  ui().choose("?List", 1);
  EXPECT_EQ(column("?List:2", 0), (Rows{"AH02", "DV02"}));
  ui().choose("?List", 2);
  EXPECT_EQ(ui().value("?AHE:EMPLEADO"), "E2");
  EXPECT_EQ(column("?List:2", 4), (Rows{"E2"}));
}

TEST_F(QueriesTest, HeadingsOrderThePlansByTheirColumn) {
  ui().start("ZADE:SLCAHEACU");
  struct Case {
    int column;
    Rows plans;
  } cases[] = {
      {8, {"P4", "P2", "P1", "P3"}},   // Acumulado
      {1, {"P3", "P4", "P1", "P2"}},   // Nombres y Apellidos: by surname
      {2, {"P1", "P3", "P2", "P4"}},   // Clase
      {3, {"P4", "P1", "P3", "P2"}},   // the class's Descripcion, from CHE
      {6, {"P1", "P3", "P4", "P2"}},   // Devolucion, from CHE
  };
  for (const auto& c : cases) {
    ui().header("?List", c.column);
    EXPECT_EQ(column("?List", 10), c.plans) << "columna " << c.column;
  }
  // The values follow the highlighted plan of the new order.
  EXPECT_EQ(column("?List:2", 0), (Rows{"AH01", "DV01", "IN01"}));
  // The locator finds an employee whatever the order.
  ui().type("?AHE:EMPLEADO", "E2");
  Control& l = ui().top()["?List"];
  EXPECT_EQ(l.list->rows[l.list->selected - l.list->first][10], "P3");
}

TEST_F(QueriesTest, StatementLeavesDerivedPlansOutAndSplitsDebitsAndCredits) {
  ui().start("ZADE:SLCEXTRACTO");
  EXPECT_EQ(ui().top().caption, "Detalles de Ahorro por Empleados ");
  EXPECT_EQ(column("?LIST", 10), (Rows{"P1", "P2", "P3"}));
  EXPECT_EQ(ui().top()["?LIST"].list->count, 3) << "the footer counts the plans shown, the derived one left out";
  // C1 with its grouping GR: the three concepts and the grouped one, a refund as a credit.
  EXPECT_EQ(column("?LIST:2", 0), (Rows{"AH01", "DV01", "GR99", "IN01"}));
  EXPECT_EQ(column("?LIST:2", 3), (Rows{"100.00", "0.00", "30.00", "5.00"}));
  EXPECT_EQ(column("?LIST:2", 4), (Rows{"0.00", "50.00", "0.00", "0.00"}));
  EXPECT_EQ(column("?LIST:2", 2)[0], "31.01.2026");
  // AH02 has no grouping: its class's concepts alone.
  ui().choose("?LIST", 1);
  EXPECT_EQ(column("?LIST:2", 0), (Rows{"AH02", "DV02"}));
  EXPECT_EQ(column("?LIST:2", 4), (Rows{"0.00", "20.00"}));
  ui().header("?LIST", 1);
  EXPECT_EQ(column("?LIST", 10), (Rows{"P3", "P1", "P2"}));
  EXPECT_EQ(ui().value("?AHE:EMPLEADO"), "E2");
  ui().press("?BUTTON2");
  EXPECT_EQ(ui().top().procedure, "CO2:SLCEMP");
  ui().close();
  EXPECT_EQ(column("?LIST", 10), (Rows{"P3", "P1", "P2"}));
  ui().press("?CLOSE");
  EXPECT_FALSE(ui().isOpen("ZADE:SLCEXTRACTO"));
}

TEST_F(QueriesTest, UnreadableGroupingSaysSoAndShowsTheClassConcepts) {
  execute("DROP TABLE CAD");
  ui().start("ZADE:SLCEXTRACTO");
  std::string text = ui().expectMessage(" CAD ");
  EXPECT_EQ(text.rfind(" CAD ", 0), 0u) << text;
  EXPECT_EQ(column("?LIST:2", 0), (Rows{"AH01", "DV01", "IN01"}));
}

}  // namespace
}  // namespace zade::test

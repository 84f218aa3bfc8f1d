// Collective programming: the ranges, the candidates the search finds, and the runs that
// create and delete plans for them.
#include <algorithm>

#include "collective/collective.h"
#include "procedures/collective_fixture.h"

namespace zade::test {
namespace {

// The candidate rules: a first plan, a plan of the same date without balance, an employee who
// already saves, one outside the range and one retired.
TEST_F(CollectiveTest, CandidatesOfAnAreaRange) {
  setup();
  employee("M1", "Arango", "A1");                  // no plan of the class: a new plan
  employee("M2", "Bedoya", "A1");                  // same date, no balance: that plan
  employee("M3", "Cano", "A2");                    // a balance: already saving
  employee("M4", "Duque", "A2");                   // another date: already saving
  employee("M5", "Escobar", "B1");                 // outside the range
  employee("M6", "Franco", "A1", "G1", "R");       // retired
  employee("M7", "Gomez", "A2");                   // a plan of another class only: a new plan
  plan("202600000001", "M2", deposit, 0, 1234.5);
  plan("202600000002", "M3", deposit, 10, 100);
  plan("202600000003", "M4", deposit - 1, 0, 100);
  plan("202600000004", "M7", deposit, 0, 100, "C2");

  openProgramming();
  EXPECT_EQ(ui().top().caption, "Seleccion Para Ahorros Colectivos");
  EXPECT_EQ(ui().value("?GLO:TIPO_CUOTA"), "P");
  giveRange("Area", "1", "A1", "A2");
  EXPECT_EQ(cell(listOf("?LIST1"), 2, 1), "Area");  // the range with a priority sorts after the unused ones
  ui().press("?Button3");
  ASSERT_EQ(ui().top().procedure, "ZADE:WINSLCEMP");
  EXPECT_EQ(ui().top().caption, "Empleados A Ahorros Colectivos");
  EXPECT_EQ(GLO.FILTRADO.get(), "EMP.ESTADO = ' ' And EMP.AREA  >= 'A1' AND EMP.AREA <= 'A2'");
  EXPECT_EQ(GLO.ORDEN.get(), "EMP.AREA,EMP.EMPLEADO");
  ListModel& l = listOf("?LIST1");
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(cell(l, 0, 0), "M1");
  EXPECT_EQ(cell(l, 0, 1), "Arango Nombre M1");
  EXPECT_EQ(cell(l, 0, 2), "0");
  EXPECT_EQ(cell(l, 0, 3), "25,000.00");
  EXPECT_EQ(cell(l, 0, 4), "0.00");
  EXPECT_EQ(cell(l, 0, 5), "");
  EXPECT_EQ(cell(l, 1, 0), "M2");
  EXPECT_EQ(cell(l, 1, 4), "1,234.50");
  EXPECT_EQ(cell(l, 1, 5), "202600000001");
  EXPECT_EQ(cell(l, 2, 0), "M7");
  // Back in the programming window the search's variables are emptied.
  ui().press("?Cancel");
  EXPECT_EQ(ui().top().procedure, "ZADE:WINCOLECTIVAS");
  EXPECT_EQ(GLO.ORDEN.get(), "");
  EXPECT_EQ(GLO.FILTRADO.get(), "");
  EXPECT_EQ(GLO.TREG.get(), 0);
}

TEST_F(CollectiveTest, TwoRangesOrderByPriorityAndGroupIsEmpGrupo) {
  setup();
  employee("M1", "Arango", "A2", "G1");
  employee("M2", "Bedoya", "A1", "G2");
  employee("M3", "Cano", "A1", "G1");
  employee("M4", "Duque", "B1", "G1");
  openProgramming();
  giveRange("Area", "2", "A1", "A2");
  giveRange("Grupo", "1", "G1", "G2");
  ui().press("?Button3");
  ASSERT_EQ(ui().top().procedure, "ZADE:WINSLCEMP");
  EXPECT_EQ(GLO.ORDEN.get(), "EMP.GRUPO,EMP.AREA,EMP.EMPLEADO");
  EXPECT_EQ(GLO.FILTRADO.get(),
            "EMP.ESTADO = ' ' And EMP.GRUPO  >= 'G1' AND EMP.GRUPO <= 'G2' And EMP.AREA  >= 'A1' AND EMP.AREA <= 'A2'");
  ListModel& l = listOf("?LIST1");
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(cell(l, 0, 0), "M3");  // G1 A1
  EXPECT_EQ(cell(l, 1, 0), "M1");  // G1 A2
  EXPECT_EQ(cell(l, 2, 0), "M2");  // G2 A1
}

// Only the classification definitions put columns into the condition; values are literals.
TEST_F(CollectiveTest, ConditionTakesColumnsOnlyFromTheDefinitions) {
  setup();
  std::vector<QclEntry> q(3);
  q[0].CNS = 1;
  q[0].CAMPO = "Emp:Area) OR (1=1";
  q[0].DESDE = "A";
  q[0].HASTA = "Z";
  q[1].CNS = 2;
  q[1].CAMPO = "Emp:Sueldo";  // a real column, but no classification
  q[2].CNS = 3;
  q[2].CAMPO = "Emp:Grupo";
  q[2].DESDE = "G1' OR '1'='1";
  q[2].HASTA = "G2";
  collective::buildCondition(q);
  EXPECT_EQ(GLO.ORDEN.get(), "EMP.GRUPO,EMP.EMPLEADO");
  EXPECT_EQ(GLO.FILTRADO.get(),
            "EMP.ESTADO = ' ' And EMP.GRUPO  >= 'G1'' OR ''1''=''1' AND EMP.GRUPO <= 'G2'");
  // A priority of 0 leaves a range out even with values.
  q = std::vector<QclEntry>(1);
  q[0].CAMPO = "Emp:Area";
  q[0].DESDE = q[0].HASTA = "A1";
  EXPECT_TRUE(collective::noClassification(q));
  collective::buildCondition(q);
  EXPECT_EQ(GLO.ORDEN.get(), "EMP.EMPLEADO");
  EXPECT_EQ(GLO.FILTRADO.get(), "EMP.ESTADO = ' '");
}

TEST_F(CollectiveTest, ValidationsAndWarnings) {
  setup();
  // An unknown class is told first, even with the instalment missing too.
  ui().start("ZADE:WINCOLECTIVAS");
  ui().type("?GLO:CLASEAHE", "ZZ");
  ASSERT_EQ(ui().top().procedure, "TNHE:BRWCHE");  // the class list offered for the unknown code
  ui().press("?Close");
  EXPECT_EQ(ui().top().focus, "?GLO:CLASEAHE");
  ui().press("?Button3");
  EXPECT_EQ(ui().dialogCaption(), "Revise");
  ui().expectMessage("Clase de Ahorro No Encontrado ");
  EXPECT_EQ(ui().top().focus, "?GLO:CLASEAHE");
  ui().type("?GLO:CLASEAHE", "C1");
  ui().press("?Button3");
  ui().expectMessage("Diligencie campos ");
  // No range: warned, and the search goes on over every active employee; none here.
  ui().type("?GLO:VALORAHE", "100");
  ui().press("?Button3");
  EXPECT_EQ(ui().dialogCaption(), "Continue");
  ui().expectMessage("No Indico Clasificacion");
  EXPECT_EQ(ui().dialogCaption(), "Revise");
  EXPECT_EQ(dialogIcon(), Icon::Hand);
  ui().expectMessage("No hay Registros Para Programacion Colectiva");
  employee("M1", "Arango", "A1");
  ui().press("?Button3");
  ui().expectMessage("No Indico Clasificacion");
  EXPECT_EQ(ui().top().procedure, "ZADE:WINSLCEMP");
  EXPECT_EQ(listOf("?LIST1").count, 1);
}

// The range window: values checked against the classification's values, the lists, the order.
TEST_F(CollectiveTest, RangeValuesAndTheirOrder) {
  setup();
  ui().start("ZADE:WINCOLECTIVAS");
  ui().choose("?LIST1", rangeRow("Area"));
  ui().press("?Button2");
  ASSERT_EQ(ui().top().caption, "Asignar Clasificacion");
  EXPECT_EQ(ui().value("?QCL:CLASIFICA"), "Area");
  EXPECT_EQ(ui().value("?QCL:CAMPO"), "Emp:Area");
  EXPECT_TRUE(ui().control("?QCL:CAMPO").readOnly);
  ui().type("?QCL:HASTA", "A1");  // known: no list
  EXPECT_EQ(ui().top().procedure, "ZADE:FRMQCL");
  // "Desde" after "Hasta": the range becomes one value.
  ui().type("?QCL:DESDE", "B1");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "B1");
  // An unknown value opens the list on the classification's values; cancelled, the cursor stays.
  ui().type("?QCL:DESDE", "A");
  ASSERT_EQ(ui().top().procedure, "ERLC0:BRWDTS");
  ASSERT_EQ(listOf().rows.size(), 3u);
  EXPECT_EQ(trim(listOf().rows[0][0]), "A1");
  ui().press("?Close");
  EXPECT_EQ(ui().top().focus, "?QCL:DESDE");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "B1");
  // Chosen from the list with the button: "Hasta" stays when it is not lower.
  ui().press("?Button3");
  ASSERT_EQ(ui().top().procedure, "ERLC0:BRWDTS");
  ui().choose("?List", 1);
  ui().press("?Select");
  EXPECT_EQ(ui().value("?QCL:DESDE"), "A2");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "B1");
  ui().type("?QCL:CNS", "3");
  // "Cancelar" keeps the queue as it was.
  ui().press("?Cancel");
  EXPECT_EQ(cell(listOf("?LIST1"), static_cast<size_t>(rangeRow("Area")), 0), "0");
  // Values per company: only the user's company's, through their own list.
  ui().choose("?LIST1", rangeRow("Proyecto"));
  ui().press("?Button2");
  ui().type("?QCL:DESDE", "P2");
  ASSERT_EQ(ui().top().procedure, "ERLC0:BRWDTX");
  ASSERT_EQ(listOf().rows.size(), 1u);
  EXPECT_EQ(trim(listOf().rows[0][0]), "P1");
  ui().press("?Select");
  EXPECT_EQ(ui().value("?QCL:DESDE"), "P1");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "P1");
  ui().type("?QCL:CNS", "1");
  ui().press("?Button2");
  std::vector<QclEntry> q = GLO.QCL.get();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q.back().CLASIFICA, "Proyecto");
  EXPECT_EQ(q.back().ORDEN, 1);
  EXPECT_EQ(q.back().DESDE, "P1");
}

// A "Hasta" typed, chosen or left below "Desde" takes "Desde": the range never comes out
// backwards, which would select nobody.
TEST_F(CollectiveTest, AHastaBelowDesdeTakesDesde) {
  setup();
  ui().start("ZADE:WINCOLECTIVAS");
  ui().choose("?LIST1", rangeRow("Area"));
  ui().press("?Button2");
  ui().type("?QCL:DESDE", "B1");
  ui().type("?QCL:HASTA", "A2");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "B1");
  ui().press("?Button4");
  ui().choose("?List", 0);  // A1
  ui().press("?Select");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "B1");
  ui().type("?QCL:CNS", "1");
  ui().press("?Button2");
  std::vector<QclEntry> q = GLO.QCL.get();
  auto area = std::find_if(q.begin(), q.end(), [](const QclEntry& e) { return e.CLASIFICA == "Area"; });
  ASSERT_NE(area, q.end());
  EXPECT_EQ(area->DESDE, "B1");
  EXPECT_EQ(area->HASTA, "B1");
}

// The selection window over a queue the test gives it.
class CollectiveRunTest : public CollectiveTest {
 protected:
  void queue(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<QaheEntry> q;
    for (const auto& [emp, number] : entries) {
      QaheEntry e;
      e.EMPLEADO = emp;
      e.NOMBRE = "Empleado " + emp;
      e.VALOR = 5000;
      e.N_AHORRO = number;
      e.VALORO = number.empty() ? 0 : 100;
      q.push_back(e);
    }
    ZGLO.QAHE = q;
    ZGLO.CLASEAHE = "C1";
    ZGLO.TIPO_CUOTA = "E";
    GLO.F_I = deposit;
  }
  void open() {
    ui().start("ZADE:WINSLCEMP");
    ASSERT_EQ(ui().top().caption, "Empleados A Ahorros Colectivos");
  }
  void mark(long long row) {
    ui().choose("?LIST1", row);
    ui().press("?LIST1");
  }
  std::vector<int> marks() {
    std::vector<int> m;
    for (const auto& e : ZGLO.QAHE.get()) m.push_back(e.MARCA);
    return m;
  }
  long long plansOf(const std::string& employee) { return count("AHE", "EMPLEADO = '" + employee + "'"); }
};

TEST_F(CollectiveRunTest, MarkedOnlyCreatesOnceWithConsecutiveNumbers) {
  setup();
  for (const char* e : {"M1", "M2", "M3"}) employee(e, "Apellido", "A1");
  setConsecutive(41);
  queue({{"M1", ""}, {"M2", ""}, {"M3", ""}});
  open();
  ui().press("?Button5");  // nothing marked
  ui().expectMessage("No hay empleados marcados sin ahorro creado en esta ventana.");
  EXPECT_EQ(count("AHE"), 0);
  mark(0);
  mark(2);
  mark(1);
  mark(1);  // a second click takes the mark off again
  EXPECT_EQ(marks(), (std::vector<int>{1, 0, 1}));
  ui().choose("?LIST1", 1);
  ui().key("Space");  // Space marks as the click does
  EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1}));
  ui().key("Space");
  EXPECT_EQ(marks(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(cell(listOf("?LIST1"), 0, 2), "1");
  ui().press("?Button5");
  ui().expectMessage("¿Crear 2 ahorros de la clase C1, cuota 5,000?", Button::Yes);
  ui().expectMessage("Se crearon 2 ahorros de la clase C1.");
  EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
  ui().press("?Button5");  // the marks were cleared: nothing more
  ui().expectMessage("No hay empleados marcados");
  EXPECT_EQ(count("AHE"), 2);
  std::string first = year() + "00000042", second = year() + "00000043";
  EXPECT_EQ(planValue(first, "EMPLEADO"), "M1");
  EXPECT_EQ(planValue(second, "EMPLEADO"), "M3");
  EXPECT_EQ(planValue(first, "CPTO"), "AH01");
  EXPECT_EQ(planValue(first, "CLASE_AHE"), "C1");
  EXPECT_EQ(planValue(first, "TIPO_CUOTA"), "E");
  EXPECT_EQ(planValue(first, "ESTADO"), "A");
  EXPECT_EQ(planValue(first, "REFERENCIA"), "REF-M1");
  EXPECT_EQ(std::atof(planValue(first, "VR_CUOTA").c_str()), 5000);
  EXPECT_EQ(std::atof(planValue(first, "ACUMULADO").c_str()), 0);
  fm(AHE).clear();
  AHE.N_AHORRO = first;
  ASSERT_TRUE(fm(AHE).fetch());
  EXPECT_EQ(AHE.F_DEPOSITO, deposit);
  EXPECT_EQ(AHE.F_ULT_AHOR, 0);
  EXPECT_EQ(trim(AHE.CPTO_ASOC), "");
  std::vector<std::string> r;
  queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE'", {}, r);
  EXPECT_EQ(r.at(0), "43");  // the counter holds the last number given
  // The entries stay after their plans are created.
  EXPECT_EQ(ZGLO.QAHE.get().size(), 3u);
  EXPECT_TRUE(ui().isOpen("ZADE:WINSLCEMP"));
}

TEST_F(CollectiveRunTest, DeleteEarlierPlansThenAll) {
  setup();
  for (const char* e : {"M1", "M2", "M3", "M4", "M5"}) employee(e, "Apellido", "A1");
  plan("202600000011", "M4", deposit, 0, 100);
  plan("202600000012", "M2", deposit, 0, 100);
  plan("202600000013", "M5", deposit, 0, 100);
  plan("202600000014", "M5", deposit, 0, 100);
  // Out of employee order, so the removal's new order shows.
  queue({{"M5", "202600000013"}, {"M3", ""}, {"M4", "202600000011"}, {"M1", ""}, {"M2", "202600000012"}});
  open();
  ui().press("?Button7");
  ui().expectMessage("¿Borrar 3 ahorros anteriores de la clase C1?", Button::Yes);
  ui().expectMessage("Se borraron 3 ahorros anteriores.");
  EXPECT_EQ(count("AHE"), 1);  // only the plan no entry showed
  std::vector<QaheEntry> q = ZGLO.QAHE.get();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].EMPLEADO, "M1");
  EXPECT_EQ(q[1].EMPLEADO, "M3");
  EXPECT_EQ(listOf("?LIST1").count, 2);
  // "Todos" creates for every entry and closes.
  ui().press("?Button6");
  ui().expectMessage("¿Crear 2 ahorros de la clase C1, cuota 5,000?", Button::Yes);
  ui().expectMessage("Se crearon 2 ahorros");
  EXPECT_FALSE(ui().isOpen("ZADE:WINSLCEMP"));
  EXPECT_EQ(plansOf("M1"), 1);
  EXPECT_EQ(plansOf("M3"), 1);
  EXPECT_EQ(count("AHE"), 3);
}

TEST_F(CollectiveRunTest, AllOnAnEarlierPlanCreatesASecondAndMissingPlansAreTold) {
  setup();
  employee("M1", "Apellido", "A1");
  employee("M2", "Apellido", "A1");
  plan("202600000021", "M1", deposit, 0, 100);
  queue({{"M1", "202600000021"}, {"M2", "202600009999"}});
  open();
  ui().press("?Button7");
  ui().expectMessage("¿Borrar 2 ahorros anteriores de la clase C1?", Button::Yes);
  EXPECT_EQ(ui().dialogCaption(), "REVISE");
  EXPECT_EQ(dialogIcon(), Icon::Hand);
  ui().expectMessage("NO UBICADO");
  ui().expectMessage("Se borró 1 ahorro anterior.");
  EXPECT_EQ(count("AHE"), 0);
  EXPECT_EQ(ZGLO.QAHE.get().size(), 1u);  // the missing plan's entry stays
  // An entry that shows an earlier plan gets a second one of the same class and date.
  plan("202600000022", "M2", deposit, 0, 100);
  ui().press("?Button6");
  ui().expectMessage("¿Crear 1 ahorro de la clase C1, cuota 5,000?", Button::Yes);
  ui().expectMessage("Se creó 1 ahorro de la clase C1.");
  EXPECT_EQ(plansOf("M2"), 2);
  EXPECT_EQ(count("AHE", "EMPLEADO = 'M2' AND CLASE_AHE = 'C1'"), 2);
}

// A run that fails in the middle writes nothing and leaves the marks and the queue as they were.
TEST_F(CollectiveRunTest, AFailingRunWritesNothing) {
  setup();
  for (const char* e : {"M1", "M2", "M3"}) employee(e, "Apellido", "A1");
  setConsecutive(0);
  // The second plan's number is taken already.
  plan(year() + "00000002", "M9", deposit, 0, 1);
  queue({{"M1", ""}, {"M2", ""}, {"M3", ""}});
  open();
  mark(0);
  mark(1);
  mark(2);
  ui().press("?Button5");
  ui().expectMessage("¿Crear 3 ahorros", Button::Yes);
  EXPECT_EQ(ui().dialogCaption(), "Atencion");
  ui().answer(Button::Ok);
  EXPECT_EQ(count("AHE"), 1);
  EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1}));
  std::vector<std::string> r;
  queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE'", {}, r);
  EXPECT_EQ(r.at(0), "0");
  EXPECT_TRUE(ui().isOpen("ZADE:WINSLCEMP"));
}

// An entry given its plan shows it and is never given a second one by the same window: "Todos"
// after "Procesar Marcados" asks for the rest only, and a "No" writes nothing.
TEST_F(CollectiveRunTest, AnEntryProcessedShowsItsPlanAndIsNotProcessedAgain) {
  setup();
  for (const char* e : {"M1", "M2", "M3", "M4"}) employee(e, "Apellido", "A1");
  setConsecutive(0);
  queue({{"M1", ""}, {"M2", ""}, {"M3", ""}, {"M4", ""}});
  open();
  mark(1);
  mark(3);
  ui().press("?Button5");
  ui().expectMessage("¿Crear 2 ahorros", Button::Yes);
  ui().expectMessage("Se crearon 2 ahorros");
  ListModel& l = listOf("?LIST1");
  EXPECT_EQ(cell(l, 1, 5), year() + "00000001");
  EXPECT_EQ(cell(l, 1, 4), "5,000.00");
  EXPECT_EQ(cell(l, 0, 5), "");
  // "Cambiar Valor" makes the instalments differ: the question says so.
  ui().choose("?LIST1", 0);
  ui().press("?Button2");
  ui().type("?QAHE:VALOR", "7500.5");
  ui().press("?Button2");
  ui().press("?Button6");
  ui().expectMessage("¿Crear 2 ahorros de la clase C1, cuotas de 5,000 a 7,500.50?", Button::No);
  EXPECT_EQ(count("AHE"), 2);
  EXPECT_TRUE(ui().isOpen("ZADE:WINSLCEMP"));
  ui().press("?Button6");
  ui().expectMessage("¿Crear 2 ahorros", Button::Yes);
  ui().expectMessage("Se crearon 2 ahorros");
  for (const char* e : {"M1", "M2", "M3", "M4"}) EXPECT_EQ(plansOf(e), 1) << e;
}

TEST_F(CollectiveRunTest, ChangeValue) {
  setup();
  employee("M1", "Apellido", "A1");
  queue({{"M1", ""}});
  open();
  ui().choose("?LIST1", 0);
  ui().press("?Button2");
  ASSERT_EQ(ui().top().caption, "Cambiar Valor");
  EXPECT_EQ(trim(ui().value("?LOC:VALOR")), "5,000.00");
  ui().type("?QAHE:VALOR", "777");
  ui().press("?Cancel");
  EXPECT_EQ(ZGLO.QAHE.get()[0].VALOR, 5000);
  ui().press("?Button2");
  ui().type("?QAHE:VALOR", "777.5");
  ui().press("?Button2");
  EXPECT_EQ(ZGLO.QAHE.get()[0].VALOR, 777.5);
  EXPECT_EQ(cell(listOf("?LIST1"), 0, 3), "777.50");
}

}  // namespace
}  // namespace zade::test

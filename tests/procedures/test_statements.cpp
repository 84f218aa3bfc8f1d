// The savings statements: the selection window, the plan statement with its opening balance,
// movements and running balance, and the statements set against the employee's loans, on a
// small company whose accumulations and loan deductions are known to the cent.
#include "module/module_vars.h"
#include "reports_fixture.h"
#include "suite/payroll/payroll.h"
#include "support/scoped_procedure.h"

namespace zade::test {
namespace {

const Date D1 = dateOf(2024, 1, 15), D2 = dateOf(2024, 2, 15), D3 = dateOf(2024, 3, 15);

class Statements : public ReportsTest {
 protected:
  template <class R>
  void add(R& buffer, const std::function<void()>& fill) {
    fm(buffer).clear();
    fill();
    fm(buffer).insert();
  }
  void acu(const std::string& emp, const std::string& cpto, const std::string& ano, const std::string& mes,
           Date fp, double valor) {
    static long n = 0;
    add(ACU, [&] {
      ACU.CNSACU = ++n;
      ACU.EMPLEADO = emp;
      ACU.CONCEPTO = cpto;
      ACU.ANO = ano;
      ACU.MES = mes;
      ACU.PERIODO = "01";
      ACU.F_P = fp;
      ACU.F_P_DATE = fp;
      ACU.VALOR = valor;
    });
  }
  void savingsClass(const std::string& code, const std::string& c, const std::string& dev, const std::string& in) {
    add(CHE, [&] {
      CHE.CLASE_AHE = code;
      CHE.DESCRIPCION = "Clase " + code;
      CHE.CONCEPTO = c;
      CHE.CPTO_DEV = dev;
      CHE.CPTO_INT = in;
    });
  }
  void variable(const std::string& cpto, const std::string& id, const std::string& value) {
    add(CVR, [&] {
      CVR.CONCEPTO = cpto;
      CVR.IDVARIABLE = id;
      CVR.VALOR = value;
    });
  }
  void classedPlan(const std::string& number, const std::string& emp, const std::string& cpto,
                   const std::string& clase) {
    plan(number, emp, cpto, 1000, 5000);
    execute("UPDATE AHE SET CLASE_AHE = :c WHERE N_AHORRO = :n", {clase, number});
  }

  // Classes A1 (savings 0010, refund 0011, interest 0012, grouping GR with 0015) and A2
  // (savings 0020, refund 0021, the same interest 0012); A3 is derived, ZZ does not exist.
  void company() {
    Transaction tr;
    employee("E001", "Gomez", "Ana");
    employee("E002", "Lopez", "Luis");
    employee("E003", "Munoz", "Eva");
    employee("E004", "Perez", "Juan");
    employee("E0000000001234", "Zuluaga", "Rosa");
    for (auto [c, d] : {std::pair{"0010", "Ahorro"}, {"0011", "Devolucion"}, {"0012", "Intereses"},
                        {"0015", "Aporte empresa"}, {"0020", "Ahorro vivienda"}, {"0021", "Devol vivienda"},
                        {"0030", "Ahorro derivado"}})
      addConcept(c, d);
    savingsClass("A1", "0010", "0011", "0012");
    savingsClass("A2", "0020", "0021", "0012");
    savingsClass("A3", "0030", "0031", "0032");
    variable("0010", "AheAgrEq", "gr");
    variable("0030", "aheDerivado", "s");
    add(CAD, [] { CAD.AGRUPACION = "GR", CAD.CONCEPTO = "0015"; });
    add(CAD, [] { CAD.AGRUPACION = "XX", CAD.CONCEPTO = "0021"; });
    classedPlan("202400000001", "E001", "0010", "A1");
    classedPlan("202400000002", "E001", "0020", "A2");
    classedPlan("202400000003", "E002", "0010", "A1");
    classedPlan("202400000004", "E003", "0010", "ZZ");
    classedPlan("202400000005", "E004", "0030", "A3");
    classedPlan("202400000006", "E0000000001234", "0010", "A1");
    // E001: the first savings row (by year, month, period) on D1, with an interest row that
    // day; two savings rows on D2; a refund, an interest and a grouping row on D3.
    acu("E001", "0010", "2024", "01", D1, 100);
    acu("E001", "0012", "2024", "01", D1, 5);
    acu("E001", "0010", "2024", "02", D2, 100.10);
    acu("E001", "0010", "2024", "02", D2, 0.20);
    acu("E001", "0011", "2024", "03", D3, 50.25);
    acu("E001", "0012", "2024", "03", D3, 1.05);
    acu("E001", "0015", "2024", "03", D3, 10);
    acu("E001", "0099", "2024", "03", D3, 999);  // not a concept of the plan
    // E002: one savings row, no movement after it.
    acu("E002", "0010", "2024", "01", D1, 30);
    acu("E003", "0010", "2024", "01", D1, 77);
    acu("E004", "0030", "2024", "01", D1, 66);
    tr.commit();
    drivingRow();
  }

  void statement(bool ranged, const std::string& destination = "Impresora") {
    ZGLO.RANGOF = ranged ? 1 : 0;
    GLO.F_I = D2;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    ui().start("ZADE:RPTEXTAHE");
    setUp(destination);
    ASSERT_TRUE(run.ran);
  }
  std::vector<std::string> body() {
    std::vector<std::string> out;
    bool started = false;
    for (auto& p : run.pages)
      for (auto& l : p) {
        if (l.rfind("Empleado|", 0) == 0) {
          started = true;
          continue;
        }
        if (started && l.rfind("Pagina", 0) != 0) out.push_back(l);
      }
    return out;
  }
};

// ---- The plan statement -----------------------------------------------------------------------

TEST_F(Statements, OpeningBalanceMovementsAndRunningBalanceWithoutDateRange) {
  company();
  statement(false, "Archivo");
  EXPECT_EQ(run.query,
            " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  ORDER BY EMP.APELLIDO,EMP.NOMBRE");
  std::vector<std::string> expected = {
      "",  // the group caption of the empty grouping
      "E001|GOMEZ ANA|202400000001|15.01.2024|30.06.2024|1,000|5,000",
      "Fecha|Saldo Inicial|Debito|Credito|Saldo Final|Concepto",
      // 100 opens on D1 alone; the interest row of D1 is that day's movement; the two rows of
      // D2 are one line.
      "15.01.2024|100|5|0|105|0012|Intereses",
      "15.02.2024|105|100|0|205|0010|Ahorro",
      "15.03.2024|205|0|50|155|0011|Devolucion",
      "15.03.2024|155|1|0|156|0012|Intereses",
      "15.03.2024|156|10|0|166|0015|Aporte empresa",
      // The second plan has no savings row: it starts from zero and lists D1 too.
      "E001|GOMEZ ANA|202400000002|15.01.2024|30.06.2024|1,000|5,000",
      "Fecha|Saldo Inicial|Debito|Credito|Saldo Final|Concepto",
      "15.01.2024|0|5|0|5|0012|Intereses",
      "15.03.2024|5|1|0|6|0012|Intereses",
      // No movement after the opening row: one line at the opening date.
      "E002|LOPEZ LUIS|202400000003|15.01.2024|30.06.2024|1,000|5,000",
      "Fecha|Saldo Inicial|Debito|Credito|Saldo Final|Concepto",
      "15.01.2024|30|0|0|30",
      // No rows at all: heading and separator.
      "E0000000001234|ZULUAGA ROSA|202400000006|15.01.2024|30.06.2024|1,000|5,000",
      "Fecha|Saldo Inicial|Debito|Credito|Saldo Final|Concepto",
      // The missing class and the derived plan are skipped; the count is of printed plans.
      "Total de empleados en general:|4",
  };
  std::vector<std::string> got = body();
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  // The export row and the text line carry the last line with its cents.
  ASSERT_EQ(run.qdat.size(), 2u);  // the plans with movements
  const auto& last = run.qdat[0].C;
  EXPECT_EQ(std::vector<std::string>(last.begin() + 8, last.end()),
            (std::vector<std::string>{"15.03.2024", "166.1", "10", "0", "166.1", "0015", "0015"}));
  EXPECT_EQ(run.qdat[1].C[9], "6.05");
  ui().press("?Close");  // the preview; the text file is complete once it closes
  std::string text = slurp(out("salida.syt"));
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "E001,GOMEZ ANA,202400000001,15.01.2024,30.06.2024,000000000001000,35,36,37,38,40,15.03.2024,"
            "000000000000166,000000000000010,000000000000000,000000000000166,");
}

// Classified by area in surname order the groups interleave: each plan's group caption is
// its own area's, described again whenever the area changes from the plan before.
TEST_F(Statements, ClassifiedPlansTakeTheirOwnGroupsCaptionWhereGroupsInterleave) {
  company();
  {
    Transaction tr;
    add(ARE, [] { ARE.AREA = "01", ARE.DESCRIPCION = "Administracion"; });
    add(ARE, [] { ARE.AREA = "02", ARE.DESCRIPCION = "Produccion"; });
    execute("UPDATE EMP SET AREA = '01' WHERE EMPLEADO IN ('E001', 'E0000000001234')");
    execute("UPDATE EMP SET AREA = '02' WHERE EMPLEADO = 'E002'");
    tr.commit();
  }
  QclEntry area;
  area.CNS = 1;
  area.ORDEN = 1;
  area.CLASIFICA = "Area";
  area.CAMPO = "Emp:Area";
  area.DESDE = "01";
  area.HASTA = "02";
  GLO.QCL = std::vector<QclEntry>{area};
  statement(false);
  std::vector<std::string> captions;
  for (const auto& l : body())
    if (l.rfind("EMP:AREA", 0) == 0) captions.push_back(l);
  EXPECT_EQ(captions, (std::vector<std::string>{"EMP:AREA  01  ADMINISTRACION", "EMP:AREA  02  PRODUCCION",
                                                "EMP:AREA  01  ADMINISTRACION"}));
}

// Without date range the lines account for every row from the opening on: a second deposit
// and a refund on the opening date are movements of that date; a row dated before the first
// savings row is not part of the statement, which opens there.
TEST_F(Statements, WithoutDateRangeTheOtherRowsOfTheOpeningDateAreMovements) {
  company();
  {
    Transaction tr;
    acu("E002", "0010", "2024", "01", D1, 20);
    acu("E002", "0011", "2024", "01", D1, 12);
    acu("E002", "0012", "2023", "12", dateOf(2023, 12, 15), 3);
    tr.commit();
  }
  statement(false);
  std::vector<std::string> got = body();
  auto at = std::find(got.begin(), got.end(), "E002|LOPEZ LUIS|202400000003|15.01.2024|30.06.2024|1,000|5,000");
  ASSERT_NE(at, got.end()) << ::testing::PrintToString(got);
  ASSERT_GE(got.end() - at, 4);
  EXPECT_EQ(std::vector<std::string>(at + 2, at + 4),
            (std::vector<std::string>{"15.01.2024|30|20|0|50|0010|Ahorro", "15.01.2024|50|0|12|38|0011|Devolucion"}));
  EXPECT_EQ(at[4].rfind("E0000000001234|", 0), 0u) << at[4];  // the plan's lines end there
}

TEST_F(Statements, DateRangeOpensWithEveryRowUpToTheDate) {
  company();
  statement(true);
  std::vector<std::string> got = body();
  std::vector<std::string> expected = {
      // 100 + 5 + 100.10 + 0.20 up to D2; the refund after it is a credit.
      "15.03.2024|205|0|50|155|0011|Devolucion",
      "15.03.2024|155|1|0|156|0012|Intereses",
      "15.03.2024|156|10|0|166|0015|Aporte empresa",
      "15.03.2024|5|1|0|6|0012|Intereses",
      "30|0|0|30",  // with date range the opening line has no date
  };
  std::vector<std::string> lines;
  for (auto& l : got)
    if (l.find("|0|") != std::string::npos) lines.push_back(l);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(run.qdat[0].C[9], "166.1");
  bool caption = false;
  for (auto& l : run.pages[0]) caption = caption || l.find("Al 15.02.2024") != std::string::npos;
  EXPECT_TRUE(caption);
}

// A refund before the first savings row lowers nothing in the opening; a refund among the
// opening rows with date range is subtracted.
TEST_F(Statements, RefundsSubtractFromTheRangedOpening) {
  company();
  {
    Transaction tr;
    acu("E002", "0011", "2024", "01", D1, 12);
    tr.commit();
  }
  statement(true);
  std::vector<std::string> got = body();
  EXPECT_NE(std::find(got.begin(), got.end(), "18|0|0|18"), got.end()) << ::testing::PrintToString(got);
}

// ---- The selection window ---------------------------------------------------------------------

TEST_F(Statements, WindowBuildsTheSelectionAndStartsTheChosenStatement) {
  company();
  {
    Transaction tr;
    add(CMP, [] { CMP.CLASE_PRE = "L1", CMP.DESCRIPCION = "Vivienda"; });
    add(CMP, [] { CMP.CLASE_PRE = "L'2", CMP.DESCRIPCION = "Calamidad"; });
    tr.commit();
  }
  std::vector<std::string> calls;
  auto record = [&calls](const std::string& name) {
    return [&calls, name](const std::vector<std::string>& args) {
      calls.push_back(name + "|" + GLO.FILTRADO.get() + "|" + GLO.ORDEN.get() + "|" + (args.empty() ? "" : args[0]) +
                      "|" + std::to_string(ZGLO.RANGOF.get()));
    };
  };
  ScopedProcedure a("ZADE:RPTEXTAHE", record("plain"));
  ScopedProcedure b("ZADE:RPTEXTAHE_MSP", record("msp"));
  ScopedProcedure c("ZADE:RPTEXTAHE_TIPO_NOM", record("tiponom"));
  ZGLO.RANGOF = 0;
  ui().start("ZADE:WINEXTAHORRO");
  ASSERT_TRUE(ui().isOpen("ZADE:WINEXTAHORRO"));
  EXPECT_EQ(ui().top().caption, "Seleccion de Campos Para Extractos Ahorros");
  EXPECT_FALSE(ui().control("?GLO:F_I").visible);
  EXPECT_FALSE(ui().control("?LOC:RESUMIDO").visible);
  ui().check("?GLO:RANGOF", true);
  EXPECT_TRUE(ui().control("?GLO:F_I").visible);
  EXPECT_TRUE(ui().control("?BUTTON4").visible);

  // No priority: the message, and the statement over every plan.
  ui().press("?PROCESAR");
  ui().expectMessage("No Indico Clasificacion");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "plain||Emp:Apellido,Emp:Nombre||1");
  EXPECT_EQ(GLO.ORDEN.get(), "");

  // A priority on the plan number: the capture form edits the row under the cursor.
  ui().choose("?LIST1", 10);
  ui().press("?BUTTON2");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMQCLCAP"));
  ui().type("?QCL:CNS", "1");
  ui().type("?QCL:DESDE", "01");
  ui().type("?QCL:HASTA", "05");
  ui().press("?Button2");
  // Loans: marking and unmarking a class leaves it out; the quoted list goes to the report.
  ui().check("?LOC:INC_MSP", true);
  EXPECT_TRUE(ui().control("?LOC:RESUMIDO").visible);
  // Space marks as Enter does.
  auto accept = [this](long long row, const char* key) {
    ui().choose("?LISTCMP", row);
    Event e;
    e.type = EventType::Key;
    e.key = key;
    e.control = "?LISTCMP";
    ASSERT_TRUE(ui().post(e));
  };
  accept(0, "Enter");
  accept(1, "Space");
  accept(0, "Space");
  ui().press("?PROCESAR");
  ui().check("?LOC:RESUMIDO", true);
  ui().press("?PROCESAR");
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[1], "msp|ahe:n_ahorro >= '01' AND ahe:n_ahorro <= '05'|ahe:n_ahorro,Emp:Apellido,Emp:Nombre|'L''2'|1");
  EXPECT_EQ(calls[2], "tiponom|ahe:n_ahorro >= '01' AND ahe:n_ahorro <= '05'|ahe:n_ahorro,Emp:Apellido,Emp:Nombre|'L''2'|1");
  ui().press("?CANCELAR");
  EXPECT_FALSE(ui().isOpen("ZADE:WINEXTAHORRO"));
}

// ---- Statements with loans --------------------------------------------------------------------

class LoanStatements : public Statements {
 protected:
  void period(const std::string& mes, Date start) {
    add(CPR, [&] {
      CPR.TIPO_NOM = "01";
      CPR.CLASE_NOM = "01";
      CPR.ANO = "2024";
      CPR.MES = mes;
      CPR.PERIODO = "01";
      CPR.F_INI = start;
    });
  }
  void loan(const std::string& clase, const std::string& number, const std::string& emp) {
    add(MSP, [&] {
      MSP.CLASE_PRE = clase;
      MSP.N_PRESTAMO = number;
      MSP.EMPLEADO = emp;
    });
  }
  void deduction(const std::string& clase, const std::string& number, const std::string& mes, double before,
                 double debit, double credit) {
    add(PCD, [&] {
      PCD.CLASE_PRE = clase;
      PCD.N_PRESTAMO = number;
      PCD.EMPLEADO = "E001";
      PCD.ANO_PRO = "2024";
      PCD.MES_PRO = mes;
      PCD.PERIODO = "01";
      PCD.TIPO_NOM = "01";
      PCD.CLASE_NOM = "01";
      PCD.DESCRIPCION = "Cuota " + number;
      PCD.SALDO_ANT = before;
      PCD.VR_DEBITO = debit;
      PCD.VR_CREDITO = credit;
    });
  }
  // E001's loans: two of L1 (one with deductions after 15.02.2024, one only before it), one
  // of L2 whose deductions after the date end at 0, and one in each of L3, L4 and L5.
  void loans() {
    company();
    Transaction tr;
    for (auto [c, d] : {std::pair{"L1", "Vivienda"}, {"L2", "Calamidad"}, {"L3", "Vehiculo"}, {"L4", "Estudio"},
                        {"L5", "Otros"}})
      add(CMP, [&] { CMP.CLASE_PRE = c, CMP.DESCRIPCION = d; });
    period("02", dateOf(2024, 2, 1));
    period("03", dateOf(2024, 3, 1));
    period("04", dateOf(2024, 4, 1));
    loan("L1", "N1", "E001");
    loan("L1", "N2", "E001");
    loan("L2", "N3", "E001");
    loan("L3", "N4", "E001");
    loan("L4", "N5", "E001");
    loan("L5", "N6", "E001");
    deduction("L1", "N1", "02", 1000, 0, 100);
    deduction("L1", "N1", "03", 900, 0, 100.5);
    deduction("L1", "N1", "04", 799.5, 0, 100);
    deduction("L1", "N2", "02", 500, 0, 50);
    deduction("L2", "N3", "02", 300, 0, 100);
    deduction("L2", "N3", "03", 200, 0, 200);
    deduction("L3", "N4", "02", 100, 0, 0);
    deduction("L4", "N5", "02", 40, 0, 0);
    deduction("L5", "N6", "02", 7, 0, 0);
    tr.commit();
  }
  void loanStatement(const std::string& procedure, const std::string& classes) {
    ZGLO.RANGOF = 1;
    GLO.F_I = D2;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    ui().start(procedure, {classes});
    setUp("Impresora");
    ASSERT_TRUE(run.ran);
  }
};

TEST_F(LoanStatements, DetailedFormSetsEveryPlanAgainstEveryLoan) {
  loans();
  loanStatement("ZADE:RPTEXTAHE_MSP", "'L5','L1','L2','L3','L4'");
  std::vector<std::string> got = body();
  auto has = [&](const std::string& l) { return std::find(got.begin(), got.end(), l) != got.end(); };
  // Two loans of L1: two headings with their lines; N2 has only a deduction before the date.
  EXPECT_TRUE(has("2024 03 01|900|0|101|800|Cuota N1")) << ::testing::PrintToString(got);
  EXPECT_TRUE(has("2024 04 01|800|0|100|700|Cuota N1"));
  EXPECT_TRUE(has("2024 02 01|500|0|50|450|Cuota N2"));
  // N3 ends at 0 after the date: it takes the last deduction before it.
  auto n3 = std::find(got.begin(), got.end(), "2024 03 01|200|0|200|0|Cuota N3");
  ASSERT_NE(n3, got.end());
  EXPECT_EQ(*(n3 + 1), "2024 02 01|300|0|100|200|Cuota N3");
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("Clase de Préstamo :", 0) == 0; }),
            6);
  // Savings 166.10 + 6.05; loans 699.50 + 450 + 200 + 100 + 40 + 7, all five classes.
  EXPECT_TRUE(has("Total Ahorro|172.15"));
  EXPECT_TRUE(has("Total Préstamos|1,496.50"));
  EXPECT_TRUE(has("Total Disponible|-1,324.35"));
  // Employees without a line (a missing class, a derived plan, no rows): savings 0, not the
  // previous employee's.
  EXPECT_EQ(std::count(got.begin(), got.end(), "Total Ahorro|0.00"), 3);
  EXPECT_TRUE(has("Total Ahorro|30.00"));
}

TEST_F(LoanStatements, SummarisedFormShowsFourClassColumnsAndGroupTotals) {
  loans();
  loanStatement("ZADE:RPTEXTAHE_TIPO_NOM", "'L5','L1','L2','L3','L4'");
  std::vector<std::string> lines;
  for (auto& p : run.pages)
    for (auto& l : p)
      if (l.rfind("E0", 0) == 0 || l.rfind("TOTAL", 0) == 0 || l.rfind("Empleado", 0) == 0) lines.push_back(l);
  std::vector<std::string> expected = {
      "Empleado|Apellidos          Nombre|Ahorros|Vivienda|Calamidad|Vehiculo|Estudio|Total Disponible",
      // Two loans of L1 in its column (699.50 + 450); L5, the fifth class, has none and does
      // not count.
      "E001|Gomez Ana|172.15|1,150|200|100|40|-1,317.35",
      "E002|Lopez Luis|30.00|||||30.00",
      "E003|Munoz Eva|0.00|||||0.00",
      "E004|Perez Juan|0.00|||||0.00",
      // The code cut to ten characters.
      "E000000000|Zuluaga Rosa|0.00|||||0.00",
      "TOTAL|202.15|1,150|200|100|40|-1,287.35",
  };
  EXPECT_EQ(lines, expected);
}

// "Cancel" pressed while the first plan prints: every statement stops before the next plan or
// employee, the loan statements too while they print their employees after the plans are read.
TEST_F(LoanStatements, CancelStopsEveryStatementAtTheNextPlanOrEmployee) {
  struct Case {
    const char* procedure;
    std::string printed, notPrinted;  // starts of lines
  };
  const Case cases[] = {
      {"ZADE:RPTEXTAHE", "E001|GOMEZ ANA|202400000001|", "E001|GOMEZ ANA|202400000002|"},
      {"ZADE:RPTEXTAHE_MSP", "Total Ahorro|172.15", "Total Ahorro|30.00"},
      {"ZADE:RPTEXTAHE_TIPO_NOM", "E001|Gomez Ana|172.15|", "E002|"},
  };
  loans();
  ProcedureFn grouping = procedureNamed("TNHE:DISRMPTOAHORROS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    bool pressed = false;
    // The user's click, as it reaches the progress window while the first plan prints.
    ScopedProcedure cancel("TNHE:DISRMPTOAHORROS", [&](const std::vector<std::string>& args) {
      grouping(args);
      if (pressed) return;
      pressed = true;
      int id = 0;
      session->desktop.withWindows([&](const std::vector<Window*>& ws) {
        for (Window* w : ws)
          if (w->caption == "Generando Reportes...") id = w->id();
      });
      Refusal refusal = Refusal::None;
      ASSERT_TRUE(session->desktop.post(id, Event{EventType::Accepted, "?Progress:Cancel"}, refusal, false));
    });
    run = RunCapture{};
    ZGLO.RANGOF = 1;
    GLO.F_I = D2;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    ui().start(c.procedure, {"'L5','L1','L2','L3','L4'"});
    setUp("Impresora");
    ASSERT_TRUE(run.ran);
    EXPECT_FALSE(run.completed);
    std::vector<std::string> got;
    for (auto& p : run.pages) got.insert(got.end(), p.begin(), p.end());
    auto starts = [&](const std::string& s) {
      return std::any_of(got.begin(), got.end(), [&](const std::string& l) { return l.rfind(s, 0) == 0; });
    };
    EXPECT_TRUE(starts(c.printed)) << ::testing::PrintToString(got);
    EXPECT_FALSE(starts(c.notPrinted)) << ::testing::PrintToString(got);
    EXPECT_FALSE(ui().isOpen("VISTAPREVIA"));
  }
}

TEST_F(LoanStatements, NoEmployeeEndsWithTheMessageAndNoOutput) {
  loans();
  ZGLO.RANGOF = 0;
  GLO.FILTRADO = "Emp:Empleado >= 'X'";
  GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
  ui().start("ZADE:RPTEXTAHE_TIPO_NOM", {"'L1'"});
  setUp("Impresora");
  ui().expectMessage("No hay Registros Para Procesar");
  ASSERT_TRUE(run.ran);
  EXPECT_FALSE(run.completed);
}

}  // namespace
}  // namespace zade::test

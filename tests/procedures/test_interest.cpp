// Interest on savings: each plan's interest for a payroll period on both methods, both kinds
// of rate and both day bases, figured by hand to the peso; the preview; the sending to the
// payroll, refused a second time, undone (not once the payroll accumulated it) and sent again;
// and the statement that shows the interest once the payroll accumulated it.
#include "interest/interest_run.h"
#include "interest/interest_send.h"
#include "module/module_vars.h"
#include "reports_fixture.h"
#include "suite/data/query.h"
#include "suite/services/audit.h"

namespace zade::test {
namespace {

using namespace interest;

class Interest : public ReportsTest {
 protected:
  void acu(const std::string& emp, const std::string& cpto, Date fp, double valor, const std::string& ano = "2024",
           const std::string& mes = "01", const std::string& periodo = "01") {
    static long n = 0;
    fm(ACU).clear();
    ACU.CNSACU = ++n;
    ACU.EMPLEADO = emp;
    ACU.CONCEPTO = cpto;
    ACU.ANO = ano;
    ACU.MES = mes;
    ACU.PERIODO = periodo;
    ACU.F_P = fp;
    ACU.F_P_DATE = fp;
    ACU.VALOR = valor;
    ACU.TIPO_NOM = "NM";
    ACU.CLASE_NOM = "01";
    fm(ACU).insert();
  }
  void period(const std::string& mes, Date from, Date to) {
    fm(CPR).clear();
    CPR.TIPO_NOM = "NM";
    CPR.CLASE_NOM = "01";
    CPR.ANO = "2024";
    CPR.MES = mes;
    CPR.PERIODO = "01";
    CPR.F_INI = from;
    CPR.F_FIN = to;
    fm(CPR).insert();
  }
  // A class paid on its own terms; every class saves in 0010, refunds in 0011, pays interest in 0012.
  void terms(const std::string& code, const char* method, const char* kind, long base, double ret = 0,
             double from = 0) {
    fm(CHE).clear();
    CHE.CLASE_AHE = code;
    CHE.DESCRIPCION = "Clase " + code;
    CHE.CONCEPTO = "0010";
    CHE.CPTO_DEV = "0011";
    CHE.CPTO_INT = "0012";
    fm(CHE).insert();
    fm(CHI).clear();
    CHI.CLASE_AHE = code;
    CHI.METODO = method;
    CHI.TASA = kind;
    CHI.BASE = base;
    if (ret > 0) {
      CHI.RET_PORC = ret;
      CHI.RET_TOPE = from;
      CHI.RET_CPTO = "0090";
    }
    fm(CHI).insert();
  }
  void savingsPlan(const std::string& emp, const std::string& clase, double percent, const std::string& state = "A",
                   const std::string& payroll = "01") {
    employee(emp, "Apellido " + emp, "Nombre");
    execute("UPDATE EMP SET TIPO_NOM = 'NM', CLASE_NOM = :c WHERE EMPLEADO = :e", {payroll, emp});
    plan("2024" + emp.substr(1) + "0000", emp, "0010", 100, 0);
    execute("UPDATE AHE SET CLASE_AHE = :c, PORC_INTERES = :p, ESTADO = :s WHERE EMPLEADO = :e",
            {clase, std::to_string(percent), state, emp});
  }

  // The plans of the examples below. March 2024 has 31 days (30 on the commercial year);
  // February 2024 has 29 (30 on the commercial year).
  void company() {
    Transaction tr;
    terms("MEA5", "M", "E", 365, 7, 5000);  // withholds 7% of interest from 5,000
    terms("MNO5", "M", "N", 365);
    terms("DEA5", "D", "E", 365);
    terms("DNO5", "D", "N", 365);
    terms("DNO0", "D", "N", 360);
    terms("MEA0", "M", "E", 360);
    period("02", dateOf(2024, 2, 1), dateOf(2024, 2, 29));
    period("03", dateOf(2024, 3, 1), dateOf(2024, 3, 31));
    // No movement in the period: savings and earlier interest make 1,000,000.50.
    for (auto [e, c] : {std::pair{"E001", "MEA5"}, {"E002", "MNO5"}}) {
      savingsPlan(e, c, 12);
      acu(e, "0010", dateOf(2024, 1, 15), 995000.25);
      acu(e, "0012", dateOf(2024, 2, 15), 5000.25);
      acu(e, "0099", dateOf(2024, 2, 20), 777777);  // not one of the plan's concepts
    }
    // A deposit mid-period: 500,000 from the 1st to the 15th, 700,000.75 from the 16th.
    for (auto [e, c] : {std::pair{"E003", "MNO5"}, {"E004", "DEA5"}}) {
      savingsPlan(e, c, 10);
      acu(e, "0010", dateOf(2024, 2, 1), 500000);
      acu(e, "0010", dateOf(2024, 3, 16), 200000.75);
      acu(e, "0010", dateOf(2024, 4, 2), 90000);  // after the period
    }
    // Refunded on the 10th: held 800,000.40 for 9 days.
    for (auto [e, c] : {std::pair{"E005", "MEA5"}, {"E006", "DNO5"}}) {
      savingsPlan(e, c, 12);
      acu(e, "0010", dateOf(2024, 1, 10), 800000.40);
      acu(e, "0011", dateOf(2024, 3, 10), 800000.40);
    }
    // Opened on the 21st with 300,000.30: 11 days, 10 on the commercial year.
    for (auto [e, c] : {std::pair{"E007", "MEA5"}, {"E008", "DNO0"}}) {
      savingsPlan(e, c, 12);
      acu(e, "0010", dateOf(2024, 3, 21), 300000.30);
    }
    // Overdrawn: -50,000.10 all month.
    savingsPlan("E009", "DNO5", 12);
    acu("E009", "0010", dateOf(2024, 1, 5), 100000);
    acu("E009", "0011", dateOf(2024, 2, 5), 150000.10);
    // No rate.
    savingsPlan("E010", "MEA5", 0);
    acu("E010", "0010", dateOf(2024, 1, 5), 100000);
    // February on the commercial year: 1,200,000.60 the whole month; and 1,000,000 with a
    // deposit of 100,000 on the 29th, which counts for the 29th and the 30th.
    for (auto [e, c] : {std::pair{"E011", "DNO0"}, {"E012", "MEA0"}}) {
      savingsPlan(e, c, 9);
      acu(e, "0010", dateOf(2024, 1, 20), 1200000.60);
    }
    savingsPlan("E013", "DNO0", 12);
    acu("E013", "0010", dateOf(2024, 1, 20), 1000000);
    acu("E013", "0010", dateOf(2024, 2, 29), 100000);
    // Left out by the selection: a plan to be refunded, an employee of another payroll.
    savingsPlan("E014", "MEA5", 12, "D");
    acu("E014", "0010", dateOf(2024, 1, 5), 100000);
    savingsPlan("E015", "MEA5", 12, "A", "02");
    acu("E015", "0010", dateOf(2024, 1, 5), 100000);
    tr.commit();
    drivingRow();
  }

  Selection selection(const std::string& mes) {
    Selection s;
    s.period = {"NM", "01", "2024", mes, "01"};
    EXPECT_TRUE(readPeriod(s.period));
    return s;
  }
  std::map<std::string, PlanLine> lines(const Selection& s) {
    std::map<std::string, PlanLine> out;
    Computation c(s, Settings::read(), [&out](const PlanLine& l) { out[l.empleado] = l; });
    c.runAll();
    return out;
  }
};

TEST_F(Interest, EachPlansInterestToThePeso) {
  company();
  struct Case {
    const char* what;
    const char* mes;
    const char* emp;
    double interest;
    int days;
    double balance;
    double withholding;
    Reason reason;
  } cases[] = {
      // 1,000,000.50 x (1.12^(31/365) - 1) = 9,671.65; 7% of 9,672 = 677.04
      {"sin movimiento, minimo E.A. 365", "03", "E001", 9672, 31, 1000000.50, 677, Reason::None},
      // 1,000,000.50 x 0.12 x 31/365 = 10,191.79
      {"sin movimiento, minimo nominal 365", "03", "E002", 10192, 31, 1000000.50, 0, Reason::None},
      // 500,000 x 0.10 x 31/365 = 4,246.58
      {"deposito a mitad, minimo nominal", "03", "E003", 4247, 31, 500000, 0, Reason::None},
      // (500,000 x 15 + 700,000.75 x 16) x (1.10^(1/365) - 1) = 18,700,012 x 0.000261158 = 4,883.66
      {"deposito a mitad, diario E.A.", "03", "E004", 4884, 31, 603226.19, 0, Reason::None},
      {"devuelto a mitad, minimo", "03", "E005", 0, 9, 0, 0, Reason::Refunded},
      // 800,000.40 x 9 x 0.12/365 = 2,367.12
      {"devuelto a mitad, diario nominal", "03", "E006", 2367, 9, 800000.40, 0, Reason::None},
      // 300,000.30 x (1.12^(11/365) - 1) = 1,026.37; under 5,000: nothing withheld
      {"abierto a mitad, minimo E.A.", "03", "E007", 1026, 11, 300000.30, 0, Reason::None},
      // 300,000.30 x 10 x 0.12/360 = 1,000.00
      {"abierto a mitad, diario nominal 360", "03", "E008", 1000, 10, 300000.30, 0, Reason::None},
      {"saldo negativo", "03", "E009", 0, 0, 0, 0, Reason::NoBalance},
      // 1,200,000.60 x 30 x 0.09/360 = 9,000.00
      {"febrero 360, diario nominal", "02", "E011", 9000, 30, 1200000.60, 0, Reason::None},
      // 1,200,000.60 x (1.09^(30/360) - 1) = 8,648.79
      {"febrero 360, minimo E.A.", "02", "E012", 8649, 30, 1200000.60, 0, Reason::None},
      // (1,000,000 x 28 + 1,100,000 x 2) x 0.12/360 = 10,066.67
      {"febrero 360, deposito el 29", "02", "E013", 10067, 30, 1006666.67, 0, Reason::None},
  };
  std::map<std::string, std::map<std::string, PlanLine>> byPeriod;
  for (const char* mes : {"02", "03"}) byPeriod[mes] = lines(selection(mes));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& got = byPeriod[c.mes];
    ASSERT_TRUE(got.count(c.emp));
    const PlanLine& l = got[c.emp];
    EXPECT_EQ(l.result.interest, c.interest);
    EXPECT_EQ(l.result.days, c.days);
    EXPECT_DOUBLE_EQ(l.result.balance, c.balance);
    EXPECT_EQ(l.result.withholding, c.withholding);
    EXPECT_EQ(l.result.reason, c.reason);
  }
  // No rate: reported, left out; refund-state plans and other payrolls are not the period's.
  auto& march = byPeriod["03"];
  ASSERT_TRUE(march.count("E010"));
  EXPECT_TRUE(march["E010"].leftOut());
  EXPECT_FALSE(march.count("E014"));
  EXPECT_FALSE(march.count("E015"));
}

TEST_F(Interest, SelectionByClassAndEmployeeRange) {
  company();
  Selection s = selection("03");
  s.classes = {"MEA5", "DNO0"};
  s.employeeFrom = "E005";
  s.employeeTo = "E008";
  std::vector<std::string> got;
  for (auto& [e, l] : lines(s)) got.push_back(e);
  EXPECT_EQ(got, (std::vector<std::string>{"E005", "E007", "E008"}));
}

TEST_F(Interest, PreviewPrintsPlansClassTotalsAndThoseLeftOut) {
  company();
  currentSelection() = selection("03");
  ui().start("ZADE:RPTINTERESES");
  setUp("Impresora");
  ASSERT_TRUE(run.ran);
  std::vector<std::string> all;
  for (auto& p : run.pages)
    for (auto& l : p) all.push_back(l);
  auto has = [&](const std::string& start) {
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("E001|APELLIDO E001 NOMBRE|20240010000|MEA5|12.00|31|1,000,000.50|9,672|677"));
  EXPECT_TRUE(has("Clase MEA5  Clase MEA5  -  Saldo mínimo, E.A. 365 días"));
  // MEA5 pays E001 and E007: 9,672 + 1,026.
  EXPECT_TRUE(has("Total clase MEA5: 2 ahorros|10,698|677"));
  // The ten plans that earn: 9,672 + 10,192 + 4,247 + 4,884 + 2,367 + 1,026 + 1,000 of the
  // examples, and the February ones in March (9,000 + 8,649 + 1,100,000 x 30 x 0.12/360 = 11,000).
  EXPECT_TRUE(has("Total general: 10 ahorros|62,037|677"));
  EXPECT_TRUE(has("Ahorros sin interés: 3 (Devuelto en el periodo: 1, Sin saldo: 1, Tasa en cero: 1)"));
  EXPECT_EQ(run.qdat.size(), 10u);
}

TEST_F(Interest, SendRefuseUndoAndSendAgain) {
  company();
  Selection s = selection("03");
  Settings set = Settings::read();
  Totals expected = computeTotals(s, set);
  EXPECT_EQ(expected, (Totals{10, 62037, 677}));

  Totals sent;
  ASSERT_EQ(sendToPayroll(s, set, expected, sent), SendOutcome::Sent);
  EXPECT_TRUE(periodSent(s.period, set.sending));
  // One novelty per plan in the interest concept, and the withholding beside it.
  auto rows = queryRows("SELECT EMPLEADO, CONCEPTO, VALOR, N_AHORRO FROM NIN WHERE MES = '03' ORDER BY EMPLEADO, "
                        "CONCEPTO", {});
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"E001", "0012", "9672", "20240010000"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"E001", "0090", "677", "20240010000"}));
  auto audit = queryRows("SELECT ACCION, DETALLE FROM ZSYAUD ORDER BY ACCION", {});
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0][0], audit::kInterestSend);
  EXPECT_NE(audit[0][1].find("total=62037"), std::string::npos) << audit[0][1];

  // A second sending of the period is refused and writes nothing.
  EXPECT_EQ(sendToPayroll(s, set, expected, sent), SendOutcome::AlreadySent);
  EXPECT_EQ(queryRows("SELECT N_AHORRO FROM NIN", {}).size(), 11u);

  // Figures that changed since the question: nothing written.
  long removed = 0;
  ASSERT_EQ(undoSending(s.period, set, removed), UndoOutcome::Undone);
  EXPECT_EQ(removed, 11);
  EXPECT_FALSE(periodSent(s.period, set.sending));
  EXPECT_EQ(sendToPayroll(s, set, Totals{10, 62000, 677}, sent), SendOutcome::Changed);
  EXPECT_FALSE(periodSent(s.period, set.sending));
  EXPECT_TRUE(queryRows("SELECT N_AHORRO FROM NIN", {}).empty());

  ASSERT_EQ(sendToPayroll(s, set, expected, sent), SendOutcome::Sent);
  // Once the payroll accumulated the interest of the period, the sending stays.
  acu("E001", "0012", dateOf(2024, 3, 31), 9672, "2024", "03", "01");
  EXPECT_EQ(undoSending(s.period, set, removed), UndoOutcome::Accumulated);
  EXPECT_TRUE(periodSent(s.period, set.sending));
  EXPECT_EQ(queryRows("SELECT N_AHORRO FROM NIN", {}).size(), 11u);
  audit = queryRows("SELECT ACCION FROM ZSYAUD ORDER BY MOMENTO, ACCION", {});
  EXPECT_EQ(audit.size(), 3u);  // send, undo, send
}

TEST_F(Interest, StatementShowsTheInterestOnceAccumulated) {
  company();
  acu("E001", "0012", dateOf(2024, 3, 31), 9672, "2024", "03", "01");
  addConcept("0012", "Intereses");
  ZGLO.RANGOF = 1;
  GLO.F_I = dateOf(2024, 3, 1);
  GLO.FILTRADO = "AHE:EMPLEADO = 'E001'";
  GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
  ui().start("ZADE:RPTEXTAHE");
  setUp("Impresora");
  ASSERT_TRUE(run.ran);
  bool shown = false;
  for (auto& p : run.pages)
    for (auto& l : p)
      shown = shown || l == "31.03.2024|1,000,001|9,672|0|1,009,673|0012|Intereses";
  EXPECT_TRUE(shown) << ::testing::PrintToString(run.pages);
}

}  // namespace
}  // namespace zade::test

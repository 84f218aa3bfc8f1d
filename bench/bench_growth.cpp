// Growth: each heavy path on the growth company of 1,000, 10,000 and 100,000 employees, timed
// per row it handles (a page of the register, a plan saved, a plan printed, refunded or given
// its statement, an employee searched). A path that pages, seeks by key or streams its rows
// costs the same per row at every size; one that sorts or reads a table whole per row grows.
// SQLite by default, PostgreSQL when ZADE_BENCH_PG names a server (bench_company.h).
//
// The reports are timed from their query to the last page's display list spooled; drawing the
// pages is per page whatever the company and is bench_reports.cpp's (the by-employee report
// drawn to its PDF on the growth company is bench_growth_pdf.cpp's).
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "bench_company.h"
#include "collective/collective.h"
#include "module/module_vars.h"
#include "records.h"
#include "register/lists.h"
#include "reports/classified_selection.h"
#include "reports/report_frame.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/scripted_display.h"
#include "suite/ui/paged_list.h"
#include "treasury/refund_run.h"

namespace zade {
void Tnhe_BrwAHE();
void (*volatile growthModuleLink)() = &Tnhe_BrwAHE;
namespace bench {
namespace {

long employeesOf(benchmark::State& state) { return static_cast<long>(state.range(0)); }

// ---- Register ------------------------------------------------------------------------------

// The register's list model: located on an employee a tenth of the way in, then 50 pages forward.
void BM_GrowthRegisterPaging(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  const int pages = 50;
  std::string target = employeeCode(c.employees / 10);
  for (auto _ : state) {
    PagedListModel m(planView());
    m.rowCheck = planPassesSelection;
    m.pageSize = 20;
    m.reset();
    m.locate(target);
    for (int p = 0; p < pages; ++p) m.scroll(m.first + m.pageSize);
    if (m.rows.size() != 20) state.SkipWithError("página incompleta");
  }
  releaseConnection();
  perRow(state, pages + 1, "páginas de 20 planes");
}
BENCHMARK(BM_GrowthRegisterPaging)->Apply(growthSizes);

// A plan saved through the form: Insert, employee, class, instalment, OK (lookups, the next
// number, the insert), on the open register.
void BM_GrowthRegisterForm(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  const int plans = 20;
  Session& s = useDatabase(*c.db);
  ScriptedDisplay ui(s);
  ui.start("TNHE:BRWAHE");
  long next = 0;
  for (auto _ : state) {
    for (int i = 0; i < plans; ++i) {
      ui.press("?Insert");
      ui.type("?AHE:EMPLEADO", employeeCode((next++ * 7919) % c.employees));
      ui.type("?AHE:CLASE_AHE", "C2");
      ui.type("?AHE:VR_CUOTA", "4321");
      ui.press("?OK");
    }
  }
  ui.closeAll();
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM AHE WHERE VR_CUOTA = 4321", {}, r);
  if (r.empty() || std::atol(r[0].c_str()) != static_cast<long>(plans * state.iterations()))
    state.SkipWithError("planes no guardados");
  execute("DELETE FROM AHE WHERE VR_CUOTA = 4321");
  releaseConnection();
  perRow(state, plans, "planes guardados");
}
BENCHMARK(BM_GrowthRegisterForm)->Apply(growthSizes);

// The same saves timed only from "OK" to the register's answer (the form closed, the list on
// the new plan), as the clerk waits for it; what the list counts after that, while the window
// waits, is left out (BM_GrowthRegisterForm includes it).
void BM_GrowthRegisterFormAnswer(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  Session& s = useDatabase(*c.db);
  ScriptedDisplay ui(s);
  ui.start("TNHE:BRWAHE");
  long next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui.press("?Insert");
    ui.type("?AHE:EMPLEADO", employeeCode((next++ * 7919) % c.employees));
    ui.type("?AHE:CLASE_AHE", "C2");
    ui.type("?AHE:VR_CUOTA", "4321");
    Event ok;
    ok.control = "?OK";
    Refusal refusal = Refusal::None;
    int form = ui.top().id();
    state.ResumeTiming();
    if (!s.desktop.post(form, ok, refusal, true, std::chrono::milliseconds(60000)))
      state.SkipWithError("OK rechazado");
    state.PauseTiming();
    ui.waitIdle();
    state.ResumeTiming();
  }
  ui.closeAll();
  execute("DELETE FROM AHE WHERE VR_CUOTA = 4321");
  releaseConnection();
  perRow(state, 1, "planes guardados, hasta la respuesta");
}
BENCHMARK(BM_GrowthRegisterFormAnswer)->Apply(growthSizes);

// ---- Fetch by key ---------------------------------------------------------------------------

// A plan read by its key through the file manager, against its floor: the same statement
// prepared once, the key bound by reference, the row read column by column as text. The plans
// are visited in a scattered order; on PostgreSQL each read is a round trip on both sides.
std::string scatteredPlan(long i, long employees) {
  long e = (i * 7919) % employees;
  return "2024" + zeroFill(static_cast<int>(e * 2 + 1), 8);
}

void BM_GrowthFetchByKey(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  useDatabase(*c.db);
  long i = 0;
  for (auto _ : state) {
    AHE.N_AHORRO = scatteredPlan(++i, c.employees);
    if (!fm(AHE).fetch()) state.SkipWithError("missing plan");
    benchmark::DoNotOptimize(AHE.ACUMULADO);
  }
  releaseConnection();
}
BENCHMARK(BM_GrowthFetchByKey)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GrowthPreparedOnceFetchByKey(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  useDatabase(*c.db);
  std::string cols;
  for (const auto& f : AHE.def().fields) cols += (cols.empty() ? "" : ",") + std::string(f.name);
  {
    std::string key;
    soci::row r;
    soci::statement st =
        (sql().prepare << database().dialect().firstRowOnly("SELECT " + cols + " FROM AHE WHERE N_AHORRO = :v0"),
         soci::use(key), soci::into(r));
    long i = 0;
    size_t chars = 0;
    for (auto _ : state) {
      key = scatteredPlan(++i, c.employees);
      if (!st.execute(true)) state.SkipWithError("missing plan");
      for (size_t k = 0; k < r.size(); ++k) chars += columnText(r, k).size();
    }
    benchmark::DoNotOptimize(chars);
  }
  releaseConnection();
}
BENCHMARK(BM_GrowthPreparedOnceFetchByKey)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Reports and statements ----------------------------------------------------------------

// Runs a report procedure to its last page with the printer as destination and no drawing, or
// to the file of an export destination ("Planilla", "Texto") named "exportacion".
long runReport(benchmark::State& state, Session& s, const char* procedure, const std::function<void()>& before,
               const std::vector<std::string>& args = {}, const std::string& destination = "Impresora") {
  registerProcedure("O_GETDEV", [destination](const std::vector<std::string>&) {
    KRF.DESTINO = destination;
    KRF.TMPFILE = "exportacion";
    KRF.NCOPIAS = 1;
    GLOBALREQUEST() = 0;
  });
  ReportFrame::drawPages = false;
  long pages = 0;
  bool done = false;
  // ZADE_BENCH_DUMP=file: the texts of the last run's pages there, outside the timing.
  const char* dump = std::getenv("ZADE_BENCH_DUMP");
  ReportFrame::afterRun = [&](ReportFrame& r) {
    pages = static_cast<long>(r.pageList.size());
    done = r.completed;
    if (!dump) return;
    state.PauseTiming();
    dumpPageTexts(r.pageList, dump);
    state.ResumeTiming();
  };
  ScriptedDisplay ui(s, 3600 * 1000);
  for (auto _ : state) {
    before();
    done = false;
    ui.start(procedure, args);
    ui.waitIdle();
    if (!done) state.SkipWithError("el informe no terminó");
    ui.closeAll();
  }
  ReportFrame::afterRun = nullptr;
  ReportFrame::drawPages = true;
  releaseConnection();
  state.counters["pages"] = static_cast<double>(pages);
  return pages;
}

void BM_GrowthReportByEmployee(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(state, useDatabase(*c.db), "TNHE:AHE600R", [] {
    GLO.E_D = "E";
    GLO.E_H = "E9999999";
  });
  perRow(state, c.plans, "planes (AHE600)");
}
BENCHMARK(BM_GrowthReportByEmployee)->Apply(growthSizes);

void BM_GrowthReportByConcept(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(state, useDatabase(*c.db), "TNHE:AHE610R", [] {
    ZGLO.CPTO_D = "AH01";
    ZGLO.CPTO_H = "AH02";
  });
  perRow(state, c.plans, "planes (AHE610)");
}
BENCHMARK(BM_GrowthReportByConcept)->Apply(growthSizes);

// The classification by area A0..A9 (every employee), as the user gives it in the window.
QclEntry everyArea() {
  QclEntry area;
  area.CNS = 1;
  area.ORDEN = 1;
  area.CLASIFICA = "Area";
  area.CAMPO = "Emp:Area";
  area.DESDE = "A0";
  area.HASTA = "A9";
  return area;
}

void chooseEveryArea() {
  GLO.QCL = std::vector<QclEntry>{everyArea()};
  buildClassifiedSelection();
}

// The classified report by area (A0..A9: every employee).
void BM_GrowthReportClassified(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(state, useDatabase(*c.db), "TNHE:RPTAHORROS", chooseEveryArea);
  perRow(state, c.plans, "planes (clasificado por área)");
}
BENCHMARK(BM_GrowthReportClassified)->Apply(growthSizes);

// The floors of the reports' rows: one SQL pass of the same rows in the same order, every
// column read as text, no engine. Each report's figure is set against its floor at the same
// size in the same run (`BM_GrowthReportByEmployee/N` against `BM_GrowthReportRowsFloor/N/0`).
long plainPass(const std::string& text) {
  long rows = 0;
  size_t chars = 0;
  soci::row r;
  soci::statement st = (sql().prepare << text, soci::into(r));
  st.execute(false);
  while (st.fetch()) {
    for (size_t i = 0; i < r.size(); ++i) chars += columnText(r, i).size();
    ++rows;
  }
  benchmark::DoNotOptimize(chars);
  return rows;
}

void BM_GrowthReportRowsFloor(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  useDatabase(*c.db);
  std::string text;
  switch (state.range(1)) {
    case 0:  // AHE600: the report's own statement
      text = "SELECT * FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.EMPLEADO >= 'E' AND "
             "AHE.EMPLEADO <= 'E9999999' ORDER BY EMP.APELLIDO";
      break;
    case 1:  // AHE610: the plans of the concepts with their employee and concept
      text = "SELECT * FROM AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO LEFT JOIN CPT ON CPT.CONCEPTO = "
             "AHE.CPTO WHERE AHE.CPTO >= 'AH01' AND AHE.CPTO <= 'AH02' ORDER BY AHE.CPTO, AHE.EMPLEADO, AHE.N_AHORRO";
      break;
    default:  // classified by area: the report's condition and order, with the plan's class
      chooseEveryArea();
      text = "SELECT * FROM AHE,EMP,CHE WHERE AHE.EMPLEADO = EMP.EMPLEADO AND CHE.CLASE_AHE = AHE.CLASE_AHE AND " +
             upper(replaceAll(GLO.FILTRADO.get(), ":", ".")) + " ORDER BY " + upper(replaceAll(GLO.ORDEN.get(), ":", "."));
  }
  long rows = 0;
  for (auto _ : state) rows = plainPass(text);
  releaseConnection();
  if (rows != c.plans) state.SkipWithError("the pass did not read every plan");
  perRow(state, c.plans, "planes (una pasada SQL)");
}
BENCHMARK(BM_GrowthReportRowsFloor)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The by-employee report's rows to a workbook (K = 0, "Planilla") or delimited text (K = 1,
// "Texto") through the set-up's export destinations: no page laid out.
void BM_GrowthReportExport(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(
      state, useDatabase(*c.db), "TNHE:AHE600R",
      [] {
        GLO.E_D = "E";
        GLO.E_H = "E9999999";
      },
      {}, state.range(1) == 0 ? "Planilla" : "Texto");
  perRow(state, c.plans, state.range(1) == 0 ? "planes (AHE600 a planilla)" : "planes (AHE600 a texto)");
}
BENCHMARK(BM_GrowthReportExport)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of the exports, the CSV route: one SQL pass of the report's own statement writing
// every column of every row, as the engine gives them, to a CSV file.
void BM_GrowthReportExportFloor(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  Session& s = useDatabase(*c.db);
  const std::string text =
      "SELECT * FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.EMPLEADO >= 'E' AND AHE.EMPLEADO <= "
      "'E9999999' ORDER BY EMP.APELLIDO";
  const std::string file = s.outputPath("floor.csv");
  long rows = 0;
  for (auto _ : state) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    rows = 0;
    soci::row r;
    soci::statement st = (sql().prepare << text, soci::into(r));
    st.execute(false);
    while (st.fetch()) {
      for (size_t i = 0; i < r.size(); ++i) out << (i ? ";" : "") << columnText(r, i);
      out << "\r\n";
      ++rows;
    }
  }
  releaseConnection();
  if (rows != c.plans) state.SkipWithError("the pass did not read every plan");
  perRow(state, c.plans, "planes (CSV en una pasada SQL)");
}
BENCHMARK(BM_GrowthReportExportFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every plan's statement, no date range, in surname order.
void BM_GrowthStatements(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(state, useDatabase(*c.db), "ZADE:RPTEXTAHE", [] {
    ZGLO.RANGOF = 0;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
  });
  perRow(state, c.plans, "planes (ZADE:RPTEXTAHE)");
}
BENCHMARK(BM_GrowthStatements)->Apply(growthSizes);

// The floor of the statements above: every plan's accumulation rows in one statement in the
// statements' order, gathered by date and concept and formatted as their lines (bench_company.h).
void BM_GrowthStatementsFloor(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  useDatabase(*c.db);
  long lines = 0;
  for (auto _ : state) lines = statementLinesPass();
  releaseConnection();
  state.counters["lines"] = static_cast<double>(lines);
  perRow(state, c.plans, "planes (una pasada SQL de acumulados, sus líneas formateadas)");
}
BENCHMARK(BM_GrowthStatementsFloor)->Apply(growthSizes);

// The statements set against the loans (ZADE:RPTEXTAHE_MSP, every class, the date in the
// middle of the deductions), against their floor: one SQL pass of the accumulation rows of every
// plan and one of every deduction of every loan, in employee order, every column read as text.
void loanStatementChoices() {
  ZGLO.RANGOF = 1;
  GLO.F_I = dateOf(2025, 7, 1);
  GLO.F_F = dateOf(2025, 12, 31);
  GLO.FILTRADO = "";
  GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
}

void BM_GrowthLoanStatements(benchmark::State& state) {
  GrowthCompany& c = growthCompanyWithLoans(employeesOf(state));
  runReport(state, useDatabase(*c.db), "ZADE:RPTEXTAHE_MSP", loanStatementChoices, {"'L1','L2','L3','L4','L5'"});
  perRow(state, c.plans, "planes (ZADE:RPTEXTAHE_MSP)");
}
BENCHMARK(BM_GrowthLoanStatements)->Apply(growthSizes);

void BM_GrowthLoanStatementsFloor(benchmark::State& state) {
  GrowthCompany& c = growthCompanyWithLoans(employeesOf(state));
  useDatabase(*c.db);
  for (auto _ : state) {
    plainPass("SELECT ACU.* FROM AHE JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO JOIN CHE ON CHE.CLASE_AHE = "
              "AHE.CLASE_AHE JOIN ACU ON ACU.EMPLEADO = AHE.EMPLEADO AND ACU.CONCEPTO IN (CHE.CONCEPTO, "
              "CHE.CPTO_DEV, CHE.CPTO_INT) ORDER BY EMP.APELLIDO, EMP.NOMBRE, AHE.EMPLEADO, AHE.N_AHORRO, ACU.F_P");
    plainPass("SELECT PCD.* FROM MSP JOIN EMP ON EMP.EMPLEADO = MSP.EMPLEADO JOIN PCD ON PCD.CLASE_PRE = "
              "MSP.CLASE_PRE AND PCD.N_PRESTAMO = MSP.N_PRESTAMO JOIN CPR ON CPR.ANO = PCD.ANO_PRO AND CPR.MES = "
              "PCD.MES_PRO AND CPR.PERIODO = PCD.PERIODO AND CPR.TIPO_NOM = PCD.TIPO_NOM AND CPR.CLASE_NOM = "
              "PCD.CLASE_NOM ORDER BY EMP.APELLIDO, EMP.NOMBRE, MSP.EMPLEADO, PCD.CLASE_PRE, PCD.N_PRESTAMO, CPR.F_INI");
  }
  releaseConnection();
  perRow(state, c.plans, "planes (una pasada SQL de acumulados y descuentos)");
}
BENCHMARK(BM_GrowthLoanStatementsFloor)->Apply(growthSizes);

// The statements of the first 1,000 employees only, on each company: the run is as long at every
// size, so what changes is the database. Against BM_GrowthStatements this tells a cost of the
// company's size from one of the run's length.
void BM_GrowthStatementsFirstThousand(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  runReport(state, useDatabase(*c.db), "ZADE:RPTEXTAHE", [] {
    ZGLO.RANGOF = 0;
    GLO.FILTRADO = "Emp:Empleado < 'E0001000'";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
  });
  // Employees 0..999: one plan each and a second for every third.
  perRow(state, 1000 + 334, "planes de los primeros 1.000 empleados");
}
BENCHMARK(BM_GrowthStatementsFirstThousand)->Apply(growthSizes);

// ---- Refund run ----------------------------------------------------------------------------

// "Generar" in ZADE:GENTESODEV over the plans in state "D" of March 2024: zeroed, the movement
// and its lines, the run log and the bank file, in one transaction. The balances are restored
// before each iteration, outside the timing.
void BM_GrowthRefundRun(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  Session& s = useDatabase(*c.db);
  GLO.EMPRESA = "Empresa de Pruebas S.A.";
  GLO.NIT = "900123456";
  GLO.CIAUSR = "01";
  GLO.IDSEDE = "S1";
  treasury::refundRunHook() = nullptr;
  ScriptedDisplay d(s, 3600 * 1000);
  d.start("ZADE:GENTESODEV");
  d.type("?GLO:F_I", "05.03.2024");
  d.type("?GLO:F_F", "31.03.2024");
  d.type("?loc:banco_cp", "07");
  d.type("?loc:sucursal_cp", "001");
  d.type("?loc:cta_bco_cp", "123456789012");
  for (auto _ : state) {
    state.PauseTiming();
    restoreRefunds(c);
    useDatabase(*c.db);
    state.ResumeTiming();
    d.press("?Button4");
    // The question that shows what the range pays.
    if (d.hasDialog()) d.answer(Button::Yes);
  }
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'D' AND ACUMULADO > 0", {}, r);
  if (r.empty() || std::atol(r[0].c_str()) != 0) state.SkipWithError("planes sin devolver");
  d.closeAll();
  restoreRefunds(c);
  perRow(state, c.refundPlans, "planes devueltos");
}
BENCHMARK(BM_GrowthRefundRun)->Apply(growthSizes);

// ---- Collective programming ----------------------------------------------------------------

// The employee search of the collective programming over every area, for class C2 (a plan
// of it for one employee in three).
void BM_GrowthCollectiveSearch(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  GLO.CIAUSR = "01";
  GLO.F_I = dateOf(2026, 3, 15);
  ZGLO.CLASEAHE = "C2";
  ZGLO.VALORAHE = 5000;
  ZGLO.TIPO_CUOTA = "P";
  collective::buildCondition({everyArea()});
  long found = 0;
  for (auto _ : state) found = collective::searchCandidates({});
  // Those without a plan of C2: two in three.
  if (found != c.employees - (c.employees + 2) / 3) state.SkipWithError("candidatos distintos");
  releaseConnection();
  perRow(state, c.employees, "empleados buscados");
}
BENCHMARK(BM_GrowthCollectiveSearch)->Apply(growthSizes);

}  // namespace
}  // namespace bench
}  // namespace zade

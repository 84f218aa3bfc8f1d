// Savings statements: ZADE:RPTEXTAHE over 10,000 plans (5,000 employees with two plans each)
// with two years of monthly payroll values, from its selection to the last page laid out,
// against one plain SQL pass that reads the same accumulation rows of the same plans and
// formats the same lines (date, opening, debit, credit, closing, concept) with no report
// engine. Drawing the pages is measured by bench_reports.cpp and left out of both.
//
// The company is generated once into an SQLite file under the temporary folder and reused by
// later runs; delete it to regenerate.
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "bench_company.h"
#include "records.h"
#include "reports/report_frame.h"
#include "module/module_vars.h"
#include "suite/core/dates.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/scripted_display.h"
#include "suite/runtime/session.h"

namespace zade {
namespace {

// January 2025 to December 2026, given the start year in generate().
constexpr int kMonths = 24;
// The database file's name carries 5000 as a literal and an existing file is reused, so changing
// this number or the months has no effect until that file is deleted or renamed.
constexpr long kEmployees = 5000;

// Zero-padded to seven digits so that text order matches number order: 42 gives "E0000042".
std::string employeeCode(long i) {
  char b[24];
  std::snprintf(b, sizeof b, "E%07ld", i);
  return b;
}

// Two plans per employee in two classes (the first with a concept grouping); every month each
// employee gets both instalments, their interest, a salary and a health contribution; every
// sixth month a refund of the first plan.
void generate() {
  soci::session& s = sql();
  // Everything goes in one transaction. An employee has 24 * 6 + 4 = 148 accumulation rows,
  // 740,000 in all, and a commit for each would make loading very slow.
  Transaction tr;
  execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
          "VALUES ('admin', 'admin', '', '', '01', 1, 1)");
  execute("INSERT INTO VSV (IDVARIABLE, TIPO, DESCRIPCION, VALOR) VALUES ('Rpt:Logo','Alfanumerica','Logo','')");
  execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('AH01', 'Ahorro navideño'), ('AH02', 'Ahorro vivienda'), "
          "('DV01', 'Devolución'), ('IN01', 'Intereses'), ('0001', 'Sueldo'), ('3001', 'Aporte a Salud'), "
          "('GR01', 'Aporte de la empresa')");
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES "
          "('C1', 'Ahorro navideño', 'AH01', 'DV01', 'IN01'), ('C2', 'Ahorro vivienda', 'AH02', 'DV01', 'IN01')");
  // Ties AH01 to grouping FE, whose one concept is GR01 (next insert). The plain SQL benchmark
  // writes this pair straight into its join, so a change here must be made there too.
  execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES ('AH01', 'AheAgrEq', 'FE', ''), "
          "('AH02', 'aheDerivado', 'N', '')");
  execute("INSERT INTO CAD (AGRUPACION, CONCEPTO, DESCRIPCION) VALUES ('FE', 'GR01', 'Aporte de la empresa')");
  // The three statements bind these variables by reference: each execute(true) sends whatever they
  // hold at that moment. Some are shared, such as valor, which is ACUMULADO for a plan and VALOR
  // for an accumulation row, so they must be set again before each execute.
  std::string emp, ape, nom, num, cpto, clase, ano, mes, fpDate;
  double cuota = 0, valor = 0;
  int cns = 0, fp = 0;
  soci::statement e = (s.prepare << "INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE, TIPO_NOM, CLASE_NOM) "
                                    "VALUES (:e, :a, :n, '01', '01')",
                       soci::use(emp), soci::use(ape), soci::use(nom));
  soci::statement p = (s.prepare << "INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, TIPO_CUOTA, INDICADOR, "
                                    "VR_CUOTA, ACUMULADO, ESTADO) VALUES (:e, :c, :k, :n, 'P', 'N', :v, :a, 'A')",
                       soci::use(emp), soci::use(cpto), soci::use(clase), soci::use(num), soci::use(cuota),
                       soci::use(valor));
  soci::statement a = (s.prepare << "INSERT INTO ACU (CNSACU, EMPLEADO, CONCEPTO, ANO, MES, PERIODO, F_P, F_P_DATE, "
                                    "VALOR, TIPO_NOM, CLASE_NOM) VALUES (:n, :e, :c, :y, :m, '01', :f, :d, :v, '01', '01')",
                       soci::use(cns), soci::use(emp), soci::use(cpto), soci::use(ano), soci::use(mes), soci::use(fp),
                       soci::use(fpDate), soci::use(valor));
  for (long i = 0; i < kEmployees; ++i) {
    emp = employeeCode(i);
    ape = "Apellido " + std::to_string(i);
    nom = "Nombre " + std::to_string(i);
    e.execute(true);
    for (int k = 0; k < 2; ++k) {
      char b[16];
      std::snprintf(b, sizeof b, "2024%08ld", i * 2 + k);
      num = b;
      cpto = k ? "AH02" : "AH01";
      clase = k ? "C2" : "C1";
      cuota = 1000 + i % 100;
      // The accumulated amount is the instalment times the months: employee 5 has 1005 * 24 =
      // 24120.
      valor = cuota * kMonths;
      p.execute(true);
    }
    for (int m = 0; m < kMonths; ++m) {
      // Month index 13 gives year 2026, month 2.
      int year = 2025 + m / 12, month = 1 + m % 12;
      Date day = dateOf(year, month, 28);
      // The same day is stored twice, as a number in F_P and in the database's own date form in
      // F_P_DATE.
      fp = day;
      fpDate = database().dialect().dateValue(day);
      ano = std::to_string(year);
      mes = (month < 10 ? "0" : "") + std::to_string(month);
      const std::pair<const char*, double> values[] = {{"AH01", 1000.25 + i % 100}, {"AH02", 2000.0},
                                                       {"IN01", 12.5},             {"GR01", 300.10},
                                                       {"0001", 2500000.0},        {"3001", 100000.0}};
      for (const auto& [c, v] : values) {
        // Runs on across employees and is never reset, so each accumulation row gets its own
        // number.
        cns++;
        cpto = c;
        valor = v;
        a.execute(true);
      }
      // True for m = 5, 11, 17 and 23, which are June and December of each year.
      if (m % 6 == 5) {
        cns++;
        cpto = "DV01";
        valor = 500.5;
        a.execute(true);
      }
    }
  }
  tr.commit();
  // Gives the query planner statistics on the loaded tables, so it comes after the rows are
  // committed.
  execute("ANALYZE");
}

// Opens the file and fills it when it is new or has no schema. The database is made current before
// generate(), which writes through sql() and execute().
std::unique_ptr<Database> company() {
  auto file = std::filesystem::temp_directory_path() / "zade-bench-statements-5000.db";
  bool fresh = !std::filesystem::exists(file);
  auto db = Database::open("sqlite:" + file.string(), 16);
  releaseConnection();
  setDatabase(db.get());
  if (fresh || !db->hasSchema()) {
    db->createSchema();
    generate();
  }
  return db;
}

// CPU time of the whole process: the statement runs on its procedure thread, which the
// benchmark's own CPU column (the calling thread's) does not see. On a shared machine it moves
// less with the load than the wall time does.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Opens the company once per process; later calls only make it current again for the calling
// benchmark.
Database& shared() {
  static std::unique_ptr<Database> db = company();
  releaseConnection();
  setDatabase(db.get());
  return *db;
}

void BM_StatementsPlans(benchmark::State& state) {
  Database& db = shared();
  static Session session("bench-statements");
  setCurrentSession(&session);
  KRF.USUARIO = "admin";
  KRF.APLICACION = "NOMINA";
  KRF.GRUPO = "";
  GLO.MOTOR = db.engineName();
  registerProcedure("O_GETDEV", [](const std::vector<std::string>&) {
    KRF.DESTINO = "Impresora";
    KRF.NCOPIAS = 1;
    GLOBALREQUEST() = 0;
  });
  ReportFrame::drawPages = false;
  long pages = 0;
  bool done = false;
  // ZADE_BENCH_DUMP=file: every text of every page of the last run written there (outside the
  // timing), to compare the statements of two builds line by line.
  const char* dump = std::getenv("ZADE_BENCH_DUMP");
  ReportFrame::afterRun = [&](ReportFrame& r) {
    pages = static_cast<long>(r.pageList.size());
    done = r.completed;
    if (!dump) return;
    state.PauseTiming();
    bench::dumpPageTexts(r.pageList, dump);
    state.ResumeTiming();
  };
  ScriptedDisplay ui(session);
  double cpu = processCpuMs();
  for (auto _ : state) {
    ZGLO.RANGOF = 0;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    done = false;
    ui.start("ZADE:RPTEXTAHE");
    ui.waitIdle();
    if (!done) state.SkipWithError("el extracto no terminó");
    ui.closeAll();
  }
  state.counters["cpu_ms"] = (processCpuMs() - cpu) / static_cast<double>(state.iterations());
  ReportFrame::afterRun = nullptr;
  ReportFrame::drawPages = true;
  state.counters["pages"] = static_cast<double>(pages);
}

// The same accumulation rows in one statement (each plan's savings, refund, interest and
// grouping concepts), gathered by date and concept and formatted as the statement's lines.
void BM_StatementsPlainSql(benchmark::State& state) {
  shared();
  long lines = 0;
  double cpu = processCpuMs();
  for (auto _ : state) lines = bench::statementLinesPass();
  state.counters["cpu_ms"] = (processCpuMs() - cpu) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_StatementsPlans)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StatementsPlainSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace zade

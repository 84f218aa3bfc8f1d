// Collective programming: the employee search over 50,000 employees (one plan query per
// employee, as the window does) against one plain SQL query that finds the same candidates,
// and the creation of 10,000 plans in one processing run against a plain prepared insert of
// the same rows in one transaction.
//
// The company is generated once (bench_company.h: an SQLite file under the temporary folder, or
// a database on the PostgreSQL server ZADE_BENCH_PG names) and reused.
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench_company.h"
#include "collective/collective.h"
#include "module/module_vars.h"
#include "records.h"
#include "suite/core/dates.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"

namespace zade {
void Zade_WinColectivas();
void (*volatile collectiveModuleLink)() = &Zade_WinColectivas;
namespace {

constexpr long kEmployees = 50000;
const Date kDeposit = dateOf(2026, 3, 15);

std::string employeeCode(long i) { return bench::employeeCode(i, 8); }

// Areas A0..A9; a third of the employees have a plan of C1 of the deposit date without
// balance (a candidate with that plan), a third one with a balance (already saving), the rest
// none (a new plan).
void generate() {
  Transaction tr;
  bench::insertAdmin();
  execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('AH01', 'Ahorro')");
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES ('C1', 'Ahorro', 'AH01', '', '')");
  execute("INSERT INTO ZSYCLA (TABLA, CODIGO, CLASIFICA, CAMPO, POR_COMPANIA, ORDEN_CLA) "
          "VALUES ('EMP', 'Area', 'Area', 'Emp:Area', 0, 1)");
  bench::RowBatch e("EMP", {"EMPLEADO", "APELLIDO", "NOMBRE", "TIPO_NOM", "CLASE_NOM", "ESTADO", "AREA", "REFERENCIA"});
  bench::RowBatch p("AHE", {"EMPLEADO", "CPTO", "CLASE_AHE", "N_AHORRO", "F_DEPOSITO", "TIPO_CUOTA", "INDICADOR",
                            "VR_CUOTA", "ACUMULADO", "ESTADO"});
  for (long i = 0; i < kEmployees; ++i) {
    std::string emp = employeeCode(i);
    e.text(emp).text("Apellido " + std::to_string(i % 9973)).text("Nombre " + std::to_string(i)).text("01").text("01")
        .text("").text("A" + std::to_string(i % 10)).text(emp);
    e.endRow();
    if (i % 3 != 2) {
      char b[32];
      std::snprintf(b, sizeof b, "2023%08ld", i);
      p.text(emp).text("AH01").text("C1").text(b).date(kDeposit).text("P").text("N").number(1000)
          .number(i % 3 == 0 ? 0 : 500).text("A");
      p.endRow();
    }
  }
  e.flush();
  p.flush();
  tr.commit();
}

void use() {
  static Database& db = bench::benchDatabase("collective-50000", generate);
  bench::useDatabase(db);
  GLO.CIAUSR = "01";
  GLO.F_I = kDeposit;
  ZGLO.CLASEAHE = "C1";
  ZGLO.VALORAHE = 5000;
  ZGLO.TIPO_CUOTA = "P";
}

// The range A0..A9: every employee.
void allAreas() {
  std::vector<QclEntry> q(1);
  q[0].CNS = 1;
  q[0].ORDEN = 1;
  q[0].CLASIFICA = "Area";
  q[0].CAMPO = "Emp:Area";
  q[0].DESDE = "A0";
  q[0].HASTA = "A9";
  collective::buildCondition(q);
}

// Two of every three employees: those without a plan and those whose plan has no balance.
long expectedCandidates() {
  long n = 0;
  for (long i = 0; i < kEmployees; ++i) n += i % 3 != 1;
  return n;
}

void BM_CollectiveSearch(benchmark::State& state) {
  use();
  allAreas();
  long found = 0;
  for (auto _ : state) found = collective::searchCandidates({});
  if (found != expectedCandidates()) state.SkipWithError("candidatos distintos");
  state.SetLabel(std::to_string(found) + " candidatos");
}
BENCHMARK(BM_CollectiveSearch)->Unit(benchmark::kMillisecond);

// One query: the employees in the range with their plans of the class, the rules applied as
// the rows come.
void BM_CollectiveSearchPlainSql(benchmark::State& state) {
  use();
  allAreas();
  std::string text = "SELECT EMP.EMPLEADO, EMP.APELLIDO, EMP.NOMBRE, AHE.N_AHORRO, AHE.VR_CUOTA, AHE.F_DEPOSITO, "
                     "AHE.ACUMULADO FROM EMP LEFT JOIN AHE ON AHE.EMPLEADO = EMP.EMPLEADO AND AHE.CLASE_AHE = 'C1' "
                     "WHERE " + GLO.FILTRADO.get() + " ORDER BY " + GLO.ORDEN.get() + ", AHE.N_AHORRO";
  int deposit = toYmd(kDeposit);
  long found = 0;
  for (auto _ : state) {
    std::vector<QaheEntry> out;
    soci::rowset<soci::row> rs = (sql().prepare << text);
    std::string last;
    for (const auto& r : rs) {
      std::string emp = r.get<std::string>(0);
      if (r.get_indicator(3) == soci::i_null) {
        QaheEntry e;
        e.EMPLEADO = emp;
        e.NOMBRE = r.get<std::string>(1) + " " + r.get<std::string>(2);
        out.push_back(e);
        continue;
      }
      int f = r.get_indicator(5) == soci::i_null ? 0 : r.get<int>(5);
      if (f == deposit && r.get<double>(6) <= 0) {
        QaheEntry e;
        e.EMPLEADO = emp;
        e.NOMBRE = r.get<std::string>(1) + " " + r.get<std::string>(2);
        e.N_AHORRO = r.get<std::string>(3);
        e.VALORO = r.get<double>(4);
        out.push_back(e);
      }
    }
    found = static_cast<long>(out.size());
  }
  if (found != expectedCandidates()) state.SkipWithError("candidatos distintos");
  state.SetLabel(std::to_string(found) + " candidatos");
}
BENCHMARK(BM_CollectiveSearchPlainSql)->Unit(benchmark::kMillisecond);

constexpr long kCreated = 10000;

// Removes what an earlier iteration created (outside the timing).
void removeCreated() {
  execute("DELETE FROM AHE WHERE N_AHORRO NOT LIKE '2023%'");
  execute("DELETE FROM CNS");
}

void queueOf(long n) {
  std::vector<QaheEntry> q;
  for (long i = 0; i < n; ++i) {
    QaheEntry e;
    e.EMPLEADO = employeeCode(i * 3 + 2);  // employees without a plan
    e.NOMBRE = "Empleado";
    e.VALOR = 5000;
    q.push_back(e);
  }
  ZGLO.QAHE = q;
}

void BM_CollectiveCreatePlans(benchmark::State& state) {
  use();
  removeCreated();
  queueOf(kCreated);
  long created = 0;
  for (auto _ : state) {
    created = collective::processEntries(false, false, {}).created;
    state.PauseTiming();
    removeCreated();
    state.ResumeTiming();
  }
  if (created != kCreated) state.SkipWithError("planes distintos");
  state.SetLabel(std::to_string(created) + " planes");
}
BENCHMARK(BM_CollectiveCreatePlans)->Unit(benchmark::kMillisecond);

void BM_CollectiveCreatePlainInsert(benchmark::State& state) {
  use();
  removeCreated();
  for (auto _ : state) {
    {
      Transaction tr;
      std::string emp, num, ref;
      int fecha = toYmd(kDeposit);
      soci::statement p = (sql().prepare << "INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, F_DEPOSITO, "
                                            "TIPO_CUOTA, INDICADOR, VR_CUOTA, ACUMULADO, ESTADO, REFERENCIA) VALUES "
                                            "(:e, 'AH01', 'C1', :n, :f, 'P', '', 5000, 0, 'A', :r)",
                           soci::use(emp), soci::use(num), soci::use(fecha), soci::use(ref));
      for (long i = 0; i < kCreated; ++i) {
        emp = employeeCode(i * 3 + 2);
        ref = emp;
        char b[32];
        std::snprintf(b, sizeof b, "2026%08ld", i + 1);
        num = b;
        p.execute(true);
      }
      tr.commit();
    }
    state.PauseTiming();
    removeCreated();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CollectiveCreatePlainInsert)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zade

// Savings register: opening the plan list and locating an employee on a register of
// 1,000 and of 1,000,000 plans (the list pages through the database, so both should take
// the same), and a plan inserted through the form against a plain prepared insert.
//
// The companies are generated once (bench_company.h: SQLite files under the temporary folder,
// or databases on the PostgreSQL server ZADE_BENCH_PG names) and reused by later runs.
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "bench_company.h"
#include "records.h"
#include "register/lists.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"
#include "suite/ui/list_model.h"
#include "suite/runtime/scripted_display.h"

namespace zade {
// The module's procedures register themselves when the module loads; this keeps the
// benchmark linked to it.
void Tnhe_BrwAHE();
void (*volatile registerModuleLink)() = &Tnhe_BrwAHE;
namespace {

std::string employeeCode(long i) { return bench::employeeCode(i, 8); }

// Two plans per employee.
void generate(long plans) {
  Transaction tr;
  bench::insertAdmin();
  execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('AH01', 'Ahorro'), ('AH02', 'Vivienda')");
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES "
          "('C1', 'Ahorro navideño', 'AH01', '', ''), ('C2', 'Ahorro vivienda', 'AH02', '', '')");
  bench::RowBatch e("EMP", {"EMPLEADO", "APELLIDO", "NOMBRE", "TIPO_NOM", "CLASE_NOM"});
  bench::RowBatch p("AHE", {"EMPLEADO", "CPTO", "CLASE_AHE", "N_AHORRO", "TIPO_CUOTA", "INDICADOR", "VR_CUOTA",
                            "ACUMULADO", "ESTADO"});
  for (long i = 0; i < plans / 2; ++i) {
    std::string emp = employeeCode(i);
    e.text(emp).text("Apellido " + std::to_string(i % 9973)).text("Nombre " + std::to_string(i)).text("01").text("01");
    e.endRow();
    for (int k = 0; k < 2; ++k) {
      char b[16];
      std::snprintf(b, sizeof b, "2023%08ld", (i * 2 + k) % 100000000);
      p.text(emp).text(k ? "AH02" : "AH01").text(k ? "C2" : "C1").text(b).text("P").text("N").number(1000 + i % 100)
          .number(0).text("A");
      p.endRow();
    }
  }
  e.flush();
  p.flush();
  tr.commit();
}

struct Company {
  Database* db = nullptr;
  long plans = 0;
};

Company& company(long plans) {
  static std::map<long, Company> all;
  Company& c = all[plans];
  if (!c.db) {
    c.db = &bench::benchDatabase("register-" + std::to_string(plans), [=] { generate(plans); });
    c.plans = plans;
  }
  return c;
}

Session& use(Company& c) { return bench::useDatabase(*c.db); }

void BM_RegisterOpenAndLocate(benchmark::State& state) {
  Company& c = company(state.range(0));
  Session& s = use(c);
  ScriptedDisplay ui(s);
  // An employee near the end of the register.
  std::string target = employeeCode(c.plans / 2 - 10);
  for (auto _ : state) {
    ui.start("TNHE:BRWAHE");
    ui.type("?AHE:EMPLEADO", target);
    if (ui.top()["?List"].list->rows.empty()) state.SkipWithError("nada listado");
    ui.close();
  }
  ui.closeAll();
  state.SetLabel(std::to_string(c.plans) + " planes");
}
BENCHMARK(BM_RegisterOpenAndLocate)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The list's own work without the display round trips: first page, then a located page.
void BM_PlanListModelOpenAndLocate(benchmark::State& state) {
  Company& c = company(state.range(0));
  use(c);
  std::string target = employeeCode(c.plans / 2 - 10);
  for (auto _ : state) {
    PagedListModel m(planView());
    m.rowCheck = planPassesSelection;
    m.reset();
    m.locate(target);
    if (m.rows.empty()) state.SkipWithError("nada listado");
  }
}
BENCHMARK(BM_PlanListModelOpenAndLocate)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Inserts go to a company of their own; what earlier runs inserted is removed first.
Company& insertCompany() {
  Company& c = company(2000);
  use(c);
  execute("DELETE FROM AHE WHERE N_AHORRO NOT LIKE '2023%'");
  return c;
}

void BM_PlanInsertThroughForm(benchmark::State& state) {
  Company& c = insertCompany();
  Session& s = use(c);
  ScriptedDisplay ui(s);
  ui.start("TNHE:BRWAHE");
  long i = 0;
  for (auto _ : state) {
    ui.press("?Insert");
    ui.type("?AHE:EMPLEADO", employeeCode(i++ % 500));
    ui.type("?AHE:CLASE_AHE", "C1");
    ui.type("?AHE:VR_CUOTA", "5000");
    ui.press("?OK");
  }
  ui.closeAll();
}
BENCHMARK(BM_PlanInsertThroughForm)->Unit(benchmark::kMillisecond);

void BM_PlanInsertPlain(benchmark::State& state) {
  insertCompany();
  soci::session& s = sql();
  std::string emp, num;
  soci::statement p = (s.prepare << "INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, TIPO_CUOTA, INDICADOR, "
                                    "VR_CUOTA, ACUMULADO, ESTADO) VALUES (:e, 'AH01', 'C1', :n, 'P', 'N', 5000, 0, 'A')",
                       soci::use(emp), soci::use(num));
  long serial = 0;
  for (auto _ : state) {
    emp = employeeCode(serial % 500);
    char b[16];
    std::snprintf(b, sizeof b, "2099%08ld", serial++ % 100000000);
    num = b;
    p.execute(true);
  }
}
BENCHMARK(BM_PlanInsertPlain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zade

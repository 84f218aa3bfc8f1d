// On-screen queries: open each query window and move the highlight down 100 rows on a company
// of 100,000 employees with two years of payroll values, against the same on 1,000 employees.
// Both lists page through the database (the plans by keyset, the values of the highlighted
// plan by the employee's key), so the two sizes should cost the same.
//
// The companies are generated once (bench_company.h: SQLite files under the temporary folder,
// or databases on the PostgreSQL server ZADE_BENCH_PG names) and reused by later runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "bench_company.h"
#include "records.h"
#include "suite/core/dates.h"
#include "suite/data/database.h"
#include "suite/data/kept_counts.h"
#include "suite/data/query.h"
#include "suite/runtime/scripted_display.h"
#include "suite/runtime/session.h"
#include "suite/ui/list_model.h"

namespace zade {
// The module's procedures register themselves when the module loads; this keeps the
// benchmark linked to them.
void Zade_SlcExtracto();
void (*volatile queriesModuleLink)() = &Zade_SlcExtracto;
namespace {

constexpr int kMonths = 24;

std::string employeeCode(long i) { return bench::employeeCode(i % 10000000, 7); }

// Two plans per employee in two classes; every month of two years each employee gets the two
// savings instalments, their interest, a salary and a health contribution (five values). Rows
// go a few hundred to a statement (on PostgreSQL one round trip a row would take minutes).
void generate(long employees) {
  Transaction tr;
  bench::insertAdmin();
  execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('AH01', 'Ahorro navideño'), ('AH02', 'Ahorro vivienda'), "
          "('DV01', 'Devolución'), ('IN01', 'Intereses'), ('0001', 'Sueldo'), ('3001', 'Aporte a Salud'), "
          "('GR01', 'Aporte de la empresa')");
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES "
          "('C1', 'Ahorro navideño', 'AH01', 'DV01', 'IN01'), ('C2', 'Ahorro vivienda', 'AH02', 'DV01', 'IN01')");
  execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES ('AH01', 'AheAgrEq', 'FE', ''), "
          "('AH02', 'aheDerivado', 'N', '')");
  execute("INSERT INTO CAD (AGRUPACION, CONCEPTO, DESCRIPCION) VALUES ('FE', 'GR01', 'Aporte de la empresa')");
  bench::RowBatch emp("EMP", {"EMPLEADO", "APELLIDO", "NOMBRE", "TIPO_NOM", "CLASE_NOM"});
  bench::RowBatch ahe("AHE", {"EMPLEADO", "CPTO", "CLASE_AHE", "N_AHORRO", "TIPO_CUOTA", "INDICADOR", "VR_CUOTA",
                              "ACUMULADO", "ESTADO"});
  bench::RowBatch acu("ACU", {"CNSACU", "EMPLEADO", "CONCEPTO", "ANO", "MES", "PERIODO", "F_P", "F_P_DATE", "VALOR",
                              "TIPO_NOM", "CLASE_NOM"});
  long cns = 0;
  for (long i = 0; i < employees; ++i) {
    std::string code = employeeCode(i);
    emp.text(code).text("Apellido " + std::to_string(i % 9973)).text("Nombre " + std::to_string(i)).text("01")
        .text("01");
    emp.endRow();
    double cuota = 1000 + i % 100;
    for (int k = 0; k < 2; ++k) {
      char b[32];
      std::snprintf(b, sizeof b, "2024%08ld", i * 2 + k);
      ahe.text(code).text(k ? "AH02" : "AH01").text(k ? "C2" : "C1").text(b).text("P").text("N").number(cuota)
          .number(cuota * kMonths).text("A");
      ahe.endRow();
    }
    for (int m = 0; m < kMonths; ++m) {
      int year = 2025 + m / 12, month = 1 + m % 12;
      Date day = dateOf(year, month, 28);
      const std::pair<const char*, double> values[] = {
          {"AH01", 1000.0 + i % 100}, {"AH02", 2000.0}, {"IN01", 12.5}, {"0001", 2500000.0}, {"3001", 100000.0}};
      for (const auto& [c, v] : values) {
        acu.number(static_cast<double>(++cns)).text(code).text(c).text(std::to_string(year))
            .text((month < 10 ? "0" : "") + std::to_string(month)).text("01").number(day).date(day).number(v)
            .text("01").text("01");
        acu.endRow();
      }
    }
  }
  emp.flush();
  ahe.flush();
  acu.flush();
  tr.commit();
}

struct Company {
  Database* db = nullptr;
  long employees = 0;
};

Company& company(long employees) {
  static std::map<long, Company> all;
  Company& c = all[employees];
  if (!c.db) {
    c.db = &bench::benchDatabase("queries-" + std::to_string(employees), [=] { generate(employees); });
    c.employees = employees;
  }
  return c;
}

Session& use(Company& c) { return bench::useDatabase(*c.db); }

// Opens the window, moves the highlight of its upper list down one row at a time 100 times
// (the list scrolls as the highlight leaves the page, and the lower list follows), closes.
// The second argument 1: each opening counts its footer afresh, as after any change; 0: the
// count kept from the opening before answers it, as for a clerk opening the window again
// within a few seconds with nothing written meanwhile.
bool countsAfresh(const benchmark::State& state) { return state.range(1) != 0; }
std::string label(const benchmark::State& state, const Company& c) {
  return std::to_string(c.employees) + " empleados, " + (countsAfresh(state) ? "cuenta nueva" : "cuenta guardada");
}

// The clerk moves on as soon as the window takes events, as a person does: the footer counted
// on its own comes meanwhile, and each iteration ends only once both lists show their totals.
void openAndMove(benchmark::State& state, const char* procedure, const char* list, const char* detail) {
  Company& c = company(state.range(0));
  Session& s = use(c);
  ScriptedDisplay ui(s);
  ui.waitForCountsAfterActions(false);
  for (auto _ : state) {
    if (countsAfresh(state)) noteWrite();
    ui.start(procedure);
    for (int row = 1; row <= 100; ++row) ui.choose(list, row);
    ui.waitIdle();
    if (ui.top()[list].list->selected != 100) state.SkipWithError("el resaltado no llegó a la fila 100");
    if (ui.top()[list].list->count < 100) state.SkipWithError("la lista quedó sin su total");
    if (ui.top()[detail].list->rows.empty()) state.SkipWithError("nada listado abajo");
    ui.close();
  }
  ui.closeAll();
  state.SetLabel(label(state, c));
}

void BM_QueryStatementOpenAndMove(benchmark::State& state) {
  openAndMove(state, "ZADE:SLCEXTRACTO", "?LIST", "?LIST:2");
}
void BM_QueryPlanValuesOpenAndMove(benchmark::State& state) {
  openAndMove(state, "ZADE:SLCAHEACU", "?List", "?List:2");
}
void BM_QueryEmployeePlansOpenAndMove(benchmark::State& state) {
  openAndMove(state, "AHE800", "?List", "?List:2");
}
void BM_QueryConceptOpenAndMove(benchmark::State& state) {
  openAndMove(state, "AHE810", "?List", "?List");
}
// A heading with no index behind it (the balance): every page is a sort of the whole join, so
// this one grows with the company. Measured to say how much; not a paging path. Each click
// gives the list its first page and its footer (counted afresh or kept, as above).
void BM_QueryPlanValuesSortByBalance(benchmark::State& state) {
  Company& c = company(state.range(0));
  Session& s = use(c);
  ScriptedDisplay ui(s);
  ui.start("ZADE:SLCAHEACU");
  for (auto _ : state) {
    if (countsAfresh(state)) noteWrite();
    ui.header("?List", 8);
    if (countsAfresh(state)) noteWrite();
    ui.header("?List", 0);
  }
  ui.closeAll();
  state.SetLabel(label(state, c));
}

void querySizes(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_QueryStatementOpenAndMove)->Apply(querySizes);
BENCHMARK(BM_QueryPlanValuesOpenAndMove)->Apply(querySizes);
BENCHMARK(BM_QueryEmployeePlansOpenAndMove)->Apply(querySizes);
BENCHMARK(BM_QueryConceptOpenAndMove)->Apply(querySizes);
BENCHMARK(BM_QueryPlanValuesSortByBalance)->Apply(querySizes);

}  // namespace
}  // namespace zade

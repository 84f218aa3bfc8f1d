// Interest on savings: a period's interest for 100,000 plans (50,000 employees with a plan of
// each of two classes, one paid on the minimum balance and one on the daily balance), from the
// plan statement to each plan's figures, against one plain SQL pass that reads the same
// accumulation rows (each class's concepts up to the period's end, by employee and date) and
// adds them up. Both read on one connection; the computation keeps one employee's plans at a
// time, so its memory does not grow with the company.
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include "bench_company.h"
#include "interest/interest_run.h"
#include "records.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"

namespace zade::bench {
namespace {

constexpr long kEmployees = 50000;
const Date kStart = dateOf(2025, 7, 1), kEnd = dateOf(2025, 7, 31);

// Three months of savings before the period, a deposit on the 15th of the period in each plan,
// a refund of the first plan of every tenth employee on the 20th, a salary each month, and a
// deposit after the period's end that the computation must leave out.
void generate() {
  Transaction tr;
  insertAdmin();
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES "
          "('C1', 'Ahorro navideño', 'AH01', 'DV01', 'IN01'), ('C2', 'Ahorro vivienda', 'AH02', 'DV02', 'IN01')");
  execute("INSERT INTO CHI (CLASE_AHE, METODO, TASA, BASE, RET_PORC, RET_TOPE, RET_CPTO) VALUES "
          "('C2', 'D', 'N', 360, 0, 0, '')");
  fm(CPR).clear();
  CPR.TIPO_NOM = "01";
  CPR.CLASE_NOM = "01";
  CPR.ANO = "2025";
  CPR.MES = "07";
  CPR.PERIODO = "01";
  CPR.TIPOPERIODO = "N";
  CPR.F_INI = kStart;
  CPR.F_FIN = kEnd;
  CPR.F_PAGO = kEnd;
  fm(CPR).insert();
  RowBatch emp("EMP", {"EMPLEADO", "APELLIDO", "NOMBRE", "TIPO_NOM", "CLASE_NOM"});
  RowBatch ahe("AHE", {"EMPLEADO", "CPTO", "CLASE_AHE", "N_AHORRO", "TIPO_CUOTA", "INDICADOR", "VR_CUOTA", "ACUMULADO",
                       "ESTADO", "PORC_INTERES"});
  RowBatch acu("ACU", {"CNSACU", "EMPLEADO", "CONCEPTO", "ANO", "MES", "PERIODO", "F_P", "F_P_DATE", "VALOR",
                       "TIPO_NOM", "CLASE_NOM"});
  long cns = 0;
  auto row = [&](const std::string& e, const char* code, Date d, double v) {
    acu.number(++cns).text(e).text(code).text(std::to_string(yearOf(d)));
    acu.text((monthOf(d) < 10 ? "0" : "") + std::to_string(monthOf(d))).text("01").number(d).date(d).number(v);
    acu.text("01").text("01").endRow();
  };
  for (long i = 0; i < kEmployees; ++i) {
    std::string e = employeeCode(i);
    emp.text(e).text("Apellido " + std::to_string(i)).text("Nombre").text("01").text("01").endRow();
    for (int k = 0; k < 2; ++k) {
      char n[16];
      std::snprintf(n, sizeof n, "2025%08ld", i * 2 + k);
      ahe.text(e).text(k ? "AH02" : "AH01").text(k ? "C2" : "C1").text(n).text("P").text("N").number(1000);
      ahe.number(4000).text("A").number(k ? 4.5 : 9.25).endRow();
    }
    for (int m = 4; m <= 6; ++m) {
      row(e, "AH01", dateOf(2025, m, 28), 1000.25 + i % 100);
      row(e, "AH02", dateOf(2025, m, 28), 2000.10);
      row(e, "0001", dateOf(2025, m, 28), 2500000);
    }
    row(e, "AH01", dateOf(2025, 7, 15), 1000.25);
    row(e, "AH02", dateOf(2025, 7, 15), 2000.10);
    if (i % 10 == 0) row(e, "DV01", dateOf(2025, 7, 20), 1500.5);
    row(e, "AH01", dateOf(2025, 8, 28), 1000.25);
  }
  emp.flush();
  ahe.flush();
  acu.flush();
  tr.commit();
}

interest::Selection selection() {
  interest::Selection s;
  s.period = {"01", "01", "2025", "07", "01", kStart, kEnd};
  return s;
}

Database& company() { return benchDatabase("interest-" + std::to_string(kEmployees * 2), generate); }

void BM_InterestComputation(benchmark::State& state) {
  useDatabase(company());
  interest::Selection s = selection();
  interest::Settings settings = interest::Settings::read();
  long plans = 0;
  MoneySum total;
  for (auto _ : state) {
    plans = 0;
    total.reset();
    interest::Computation c(s, settings, [&](const interest::PlanLine& l) {
      ++plans;
      total += l.result.interest;
    });
    c.runAll();
    releaseConnection();
  }
  if (plans != kEmployees * 2) state.SkipWithError("no se calcularon todos los ahorros");
  state.counters["plans"] = static_cast<double>(plans);
  state.counters["interest"] = total.value();
}

// The computation's accumulation statements, read row by row and added up per employee.
void BM_InterestPlainSql(benchmark::State& state) {
  useDatabase(company());
  interest::Selection s = selection();
  interest::Computation c(s, interest::Settings::read(), [](const interest::PlanLine&) {});
  const std::vector<std::string> queries = {c.accumulationQuery({"AH01", "DV01", "IN01"}),
                                            c.accumulationQuery({"AH02", "DV02", "IN01"})};
  long rows = 0;
  for (auto _ : state) {
    rows = 0;
    double sum = 0;
    for (const auto& q : queries) {
      soci::rowset<soci::row> rs = (sql().prepare << q);
      for (const soci::row& r : rs) {
        sum += r.get<double>(3);
        ++rows;
      }
    }
    benchmark::DoNotOptimize(sum);
    releaseConnection();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_InterestComputation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_InterestPlainSql)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace zade::bench

// Refund run: 100,000 plans paid through the refund window (movement, lines, log, bank file)
// against two baselines on the same engine: the set-based pass in the engine's own client, and
// the plain SQL floor in the process (select the plans, zero them and insert the movement and
// its lines, in one transaction).
//
// SQLite in a temporary file by default; PostgreSQL when ZADE_BENCH_PG names a database (its
// public schema is dropped and made again). Every iteration starts from the same data.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/session.h"
#include "suite/runtime/scripted_display.h"
#include "treasury/refund_run.h"

namespace {

using namespace zade;

// Has to be even: makeCompany adds kPlans / 2 employees and gives plan i to employee i / 2, so an
// odd count would leave the last plan without an employee row.
constexpr int kPlans = 100000;
constexpr int kCostCentres = 20;

struct TreasuryCompany {
  std::filesystem::path file;
  std::unique_ptr<Database> db;
  std::unique_ptr<Session> session;
  ~TreasuryCompany() {
    session.reset();
    db.reset();
    if (file.empty()) return;
    std::error_code ignored;
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end, ignored);
  }
};

std::unique_ptr<TreasuryCompany> makeCompany() {
  auto c = std::make_unique<TreasuryCompany>();
  const char* pg = std::getenv("ZADE_BENCH_PG");
  if (pg && *pg) {
    c->db = Database::open(pg, 4);
    auto s = c->db->acquire();
    *s << "DROP SCHEMA IF EXISTS public CASCADE";
    *s << "CREATE SCHEMA public";
  } else {
    c->file = std::filesystem::temp_directory_path() / ("zade-bench-treasury-" + std::to_string(::getpid()) + ".db");
    // A file left by an earlier process with the same id would bring its old tables and rows into
    // the new schema.
    std::filesystem::remove(c->file);
    c->db = Database::open("sqlite:" + c->file.string(), 4);
  }
  c->db->createSchema();
  setDatabase(c->db.get());
  c->session = std::make_unique<Session>("bench-treasury-" + std::to_string(::getpid()));
  setCurrentSession(c->session.get());
  KRF.USUARIO = "admin";
  KRF.APLICACION = "NOMINA";
  GLO.USUARIO = "admin";
  GLO.EMPRESA = "Empresa de Pruebas S.A.";
  GLO.NIT = "900123456";
  GLO.CIAUSR = "01";
  GLO.IDSEDE = "S1";
  {
    Transaction tr;
    execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
            "VALUES ('admin', 'admin', '', '', '01', 1, 1)");
    execute("INSERT INTO BCO (BANCO, NOMBRE, NIT) VALUES ('07', 'BANCO', '')");
    // BM_TreasuryRun types this bank, branch and account number into the window, so the two places
    // have to change together. The floor credits the same accounting code, 11100501.
    execute("INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, REFERENCIA, COD_CONTABLE, CONSECUTIVO, TIPO_CTA, DESCRIPCION, "
            "COMPANIA) VALUES ('07', '001', '123456789012', 'REF', '11100501', 1, 'D', '', '01')");
    execute("INSERT INTO FPF (FORMAPAGO, DESCRIPCION, CPTBCO) VALUES ('TR', '', 'CPTO')");
    execute("INSERT INTO IPF (COMPANIA, IMPUTACION, DESCRIPCION) VALUES ('01', '25050501', '')");
    execute("INSERT INTO IPFR (COMPANIA, IMPUTACION, INDICE) VALUES ('01', '25050501', 'CCOSTO')");
    execute("INSERT INTO BCU (BANCO, SUCURSAL, COD_TRANSF, NOMBRE) VALUES ('51', '01', '005600078', '')");
    saveSetting("ZADE:FormaPago", "Alfanumerica", "", "TR");
    saveSetting("ZADE:Imputacion", "Alfanumerica", "", "25050501");
    soci::session& s = sql();
    {
      std::string emp, ape, nom, cc, ced, cta;
      // The bound variables are declared before the statement because soci::use keeps references
      // to them. Each pass of the loop assigns new values and executes the statement again without
      // preparing it anew.
      soci::statement st =
          (s.prepare << "INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE, CEDULA, CCOSTO, AREA, BANCO, SUC_BANCO, "
                        "CTA_BANCO, TIPO_CTA, COMPANIA) VALUES (:e, :a, :n, :c, :k, 'AR', '51', '01', :t, 'A', '01')",
           soci::use(emp), soci::use(ape), soci::use(nom), soci::use(ced), soci::use(cc), soci::use(cta));
      for (int i = 0; i < kPlans / 2; ++i) {
        emp = "E" + zeroFill(i, 7);
        ape = "APELLIDO " + std::to_string(i);
        nom = "NOMBRE";
        ced = std::to_string(80000000 + i);
        // Employees rotate through CC00 to CC19, 2,500 in each, which makes 5,000 plans per cost
        // centre.
        cc = "CC" + zeroFill(i % kCostCentres, 2);
        cta = std::to_string(100000 + i);
        st.execute(true);
      }
    }
    {
      std::string emp, num, date;
      double v = 0;
      soci::statement st =
          (s.prepare << std::string("INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, F_DEPOSITO, TIPO_CUOTA, "
                                    "VR_CUOTA, ACUMULADO, ESTADO) VALUES (:e, 'A01', 'C1', :n, ") +
                            "CAST(:d AS DATE)" + ", 'P', :v, :v2, 'D')",
           soci::use(emp), soci::use(num), soci::use(date), soci::use(v), soci::use(v));
      for (int i = 0; i < kPlans; ++i) {
        // Plans 0 and 1 belong to E0000000, and plans 99998 and 99999 to E0049999.
        emp = "E" + zeroFill(i / 2, 7);
        num = "2024" + zeroFill(i + 1, 8);
        // Deposit dates run from 5 to 24 March 2024, inside the range both benchmarks ask for, so
        // every plan is selected.
        Date d = dateOf(2024, 3, 5 + i % 20);
        date = c->db->dialect().dateValue(d);
        v = 1000 + (i % 500) + 0.25;  // VR_CUOTA keeps the balance each iteration restores
        st.execute(true);
      }
    }
    tr.commit();
  }
  // Gathers the planner's statistics once the rows are committed, so that queries are not planned
  // as if the tables were still empty.
  sql() << "ANALYZE";
  return c;
}

// The data is built once, on the first call. The database and session are set again on each call,
// so a benchmark doesn't depend on what ran before it.
TreasuryCompany& company() {
  static std::unique_ptr<TreasuryCompany> c = makeCompany();
  setDatabase(c->db.get());
  setCurrentSession(c->session.get());
  return *c;
}

// Every iteration pays the same plans from the same account.
void reset() {
  Transaction tr;
  // A run leaves the balances at zero, and the floor selects only those above zero; without this,
  // its second iteration would find no plans.
  execute("UPDATE AHE SET ACUMULADO = VR_CUOTA");
  execute("DELETE FROM MBC");
  execute("DELETE FROM MBCD");
  execute("UPDATE BCT SET CONSECUTIVO = 1");
  tr.commit();
  releaseConnection();
}

void BM_TreasuryRun(benchmark::State& state) {
  TreasuryCompany& c = company();
  treasury::refundRunHook() = nullptr;  // no test points: the run as users get it
  ScriptedDisplay d(*c.session, 3600 * 1000);
  d.start("ZADE:GENTESODEV");
  d.type("?GLO:F_I", "05.03.2024");
  d.type("?GLO:F_F", "31.03.2024");
  d.type("?loc:banco_cp", "07");
  d.type("?loc:sucursal_cp", "001");
  d.type("?loc:cta_bco_cp", "123456789012");
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    d.press("?Button4");
    // The question that shows what the range pays.
    if (d.hasDialog()) d.answer(Button::Yes);
  }
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM MBCD", {}, r);
  if (r.empty() || std::atoi(r[0].c_str()) != kCostCentres + 1) state.SkipWithError("the run wrote no lines");
  d.closeAll();
  releaseConnection();
  state.counters["plans"] = kPlans;
}

void BM_TreasuryFloor(benchmark::State& state) {
  company();
  std::string q = "SELECT AHE.N_AHORRO, AHE.ACUMULADO, EMP.CCOSTO FROM AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO "
                  "WHERE AHE.ESTADO = 'D' AND AHE.F_DEPOSITO >= '20240305' AND AHE.F_DEPOSITO <= '20240331' AND "
                  "AHE.ACUMULADO > 0 ORDER BY AHE.EMPLEADO, AHE.F_DEPOSITO";
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    Transaction tr;
    soci::session& s = sql();
    std::map<std::string, double> groups;
    {
      std::string num, cc;
      double v = 0;
      // The left join gives a null cost centre for a plan without an employee. SOCI throws on a
      // null read without an indicator; with it, such plans are grouped under an empty code.
      soci::indicator ci = soci::i_ok;
      soci::statement sel = (s.prepare << q, soci::into(num), soci::into(v), soci::into(cc, ci));
      std::string key;
      soci::statement upd = (s.prepare << "UPDATE AHE SET ACUMULADO = 0 WHERE N_AHORRO = :n", soci::use(key));
      // False runs the query without fetching, so the first row is left for the loop; true would
      // fetch it here and the loop would skip it.
      sel.execute(false);
      while (sel.fetch()) {
        groups[ci == soci::i_ok ? cc : ""] += v;
        key = num;
        upd.execute(true);
      }
    }
    double total = 0;
    int item = 0;
    execute("INSERT INTO MBC (CNSMBC, COMPANIA, VALOR) VALUES ('K', '01', 0)");
    for (const auto& [cc, v] : groups) {
      // The credit adds up the rounded debits so that both sides agree: 10.4 and 10.4 give 10 + 10
      // = 20, where rounding their sum would give 21.
      total += std::round(v);
      execute("INSERT INTO MBCD (CNSMBC, ITEM, CUENTA, VALOR, NATURALEZA, CCOSTO) VALUES ('K', :i, '25050501', :v, 'DB', :c)",
              {zeroFill(++item, 4), std::to_string(std::round(v)), cc});
    }
    execute("INSERT INTO MBCD (CNSMBC, ITEM, CUENTA, VALOR, NATURALEZA) VALUES ('K', :i, '11100501', :v, 'CR')",
            {zeroFill(++item, 4), std::to_string(total)});
    tr.commit();
    releaseConnection();
  }
  state.counters["plans"] = kPlans;
}

// The same work as one set-based pass in the engine's own command-line client (psql, sqlite3):
// the selection joined to its employees and their banks' branches written out in the run's
// order (what the log and the bank file are made of), the cost centres' sums, the plans zeroed
// by one UPDATE of the selection, the account's consecutive raised and the movement with one
// line per cost centre and the credit, in one transaction. The transaction keeps the run's
// guard: on SQLite it holds the write lock from its start, on PostgreSQL it reads one snapshot
// (a plan changed by someone else after the read makes the UPDATE fail). No client-side work:
// what the engine itself needs for the run.
void BM_TreasurySetPass(benchmark::State& state) {
  TreasuryCompany& c = company();
  bool pg = c.file.empty();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zade-bench-setpass-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string rows = (dir / "rows.csv").string(), script = (dir / "pass.sql").string();
  std::string sel = " WHERE A.ESTADO = 'D' AND A.F_DEPOSITO >= '20240305' AND A.F_DEPOSITO <= '20240331' AND "
                    "A.ACUMULADO > 0";
  std::string out = "SELECT A.EMPLEADO, E.APELLIDO, E.NOMBRE, A.N_AHORRO, A.F_DEPOSITO, A.ACUMULADO, E.CEDULA, "
                    "E.CTA_BANCO, E.TIPO_CTA, U.COD_TRANSF FROM AHE A LEFT JOIN EMP E ON E.EMPLEADO = A.EMPLEADO "
                    "LEFT JOIN BCU U ON U.BANCO = E.BANCO AND U.SUCURSAL = E.SUC_BANCO" + sel +
                    " ORDER BY A.EMPLEADO, A.F_DEPOSITO";
  std::string item = pg ? "LPAD(CAST(ROW_NUMBER() OVER (ORDER BY CCOSTO) AS TEXT), 4, '0')"
                        : "printf('%04d', ROW_NUMBER() OVER (ORDER BY CCOSTO))";
  std::string last = pg ? "LPAD(CAST(COUNT(*) + 1 AS TEXT), 4, '0')" : "printf('%04d', COUNT(*) + 1)";
  {
    std::ofstream f(script);
    if (pg) f << "\\set ON_ERROR_STOP on\nBEGIN ISOLATION LEVEL REPEATABLE READ;\n\\copy (" << out << ") TO '" << rows
              << "' WITH (FORMAT csv)\nCREATE TEMP TABLE G ON COMMIT DROP";
    else f << ".bail on\nPRAGMA cache_size = -65536;\nBEGIN IMMEDIATE;\n.mode csv\n.output " << rows << "\n" << out
           << ";\n.output stdout\nCREATE TEMP TABLE G";
    f << " AS SELECT E.CCOSTO AS CCOSTO, ROUND(SUM(A.ACUMULADO)) AS V FROM AHE A LEFT JOIN EMP E ON E.EMPLEADO = "
         "A.EMPLEADO" << sel << " GROUP BY E.CCOSTO;\n"
         "UPDATE AHE SET ACUMULADO = 0 WHERE ESTADO = 'D' AND F_DEPOSITO >= '20240305' AND F_DEPOSITO <= '20240331' "
         "AND ACUMULADO > 0;\n"
         "UPDATE BCT SET CONSECUTIVO = CONSECUTIVO + 1 WHERE BANCO = '07' AND SUCURSAL = '001' AND "
         "CTA_BCO = '123456789012';\n"
         "INSERT INTO MBC (CNSMBC, COMPANIA, VALOR) SELECT 'K', '01', SUM(V) FROM G;\n"
         "INSERT INTO MBCD (CNSMBC, ITEM, CUENTA, VALOR, NATURALEZA, CCOSTO) SELECT 'K', " << item
      << ", '25050501', V, 'DB', COALESCE(CCOSTO, '') FROM G;\n"
         "INSERT INTO MBCD (CNSMBC, ITEM, CUENTA, VALOR, NATURALEZA) SELECT 'K', " << last
      << ", '11100501', SUM(V), 'CR' FROM G;\nCOMMIT;\n";
    if (!pg) f << "DROP TABLE G;\n";
  }
  std::string command = pg ? "psql -X -q '" + c.db->url() + "' -f '" + script + "' >/dev/null"
                           : "sqlite3 '" + c.file.string() + "' < '" + script + "' >/dev/null";
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("the client failed: " + command).c_str());
      break;
    }
  }
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM MBCD", {}, r);
  if (r.empty() || std::atoi(r[0].c_str()) != kCostCentres + 1) state.SkipWithError("the pass wrote no lines");
  queryRow("SELECT COUNT(*) FROM AHE WHERE ACUMULADO <> 0", {}, r);
  if (r.empty() || std::atoi(r[0].c_str()) != 0) state.SkipWithError("the pass left plans unpaid");
  releaseConnection();
  std::filesystem::remove_all(dir);
  state.counters["plans"] = kPlans;
}

BENCHMARK(BM_TreasurySetPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreasuryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreasuryRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

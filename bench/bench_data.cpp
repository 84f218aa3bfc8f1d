// Data layer: views over a million plans against the same over a thousand, and fetch by key
// and pass-through reading against plain SOCI on the same statements.
//
// The data is generated once per run into temporary SQLite files (prepared inserts, one
// transaction each) and removed at exit.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/view.h"
#include "suite/payroll/payroll.h"

namespace {

using namespace zade;

// Employee and plan indexes are tied by i / 4 and i % 4, so a plan count must be a multiple of
// four. With 1,000 plans the employees run from 0 to 249 and each plan finds its row in EMP.
constexpr int kPlansPerEmployee = 4;

// Owns the open database of one generated size. The counts are kept so that benchmarks can derive
// keys that exist without querying for them.
struct Company {
  std::filesystem::path file;
  std::unique_ptr<Database> db;
  int plans = 0;
  int employees() const { return plans / kPlansPerEmployee; }
};

// The fixed width makes text order agree with numeric order, which the range in kPassThrough
// relies on: 100000 gives E0100000.
std::string employeeCode(int i) { return "E" + zeroFill(i, 7); }
// Plan indexes start at zero and numbers at one, so index 0 is 202400000001.
std::string planNumber(int i) { return "2024" + zeroFill(i + 1, 8); }

// Plans spread over employees four to one, with the columns a register list reads.
std::unique_ptr<Company> makeCompany(int plans) {
  auto c = std::make_unique<Company>();
  c->plans = plans;
  c->file = std::filesystem::temp_directory_path() /
            ("zade-bench-" + std::to_string(::getpid()) + "-" + std::to_string(plans) + ".db");
  // Process ids are reused, so a file left under the same name would otherwise bring its old rows
  // into the new schema.
  std::filesystem::remove(c->file);
  c->db = Database::open("sqlite:" + c->file.string(), 4);
  c->db->createSchema();
  // Transaction and sql() take no database argument, so the current one has to be set before
  // either is used.
  setDatabase(c->db.get());
  {
    Transaction tr;
    soci::session& s = sql();
    std::string emp, cpto, clase, num, estado;
    int deposit = 0;
    double cuota = 0, acumulado = 0;
    // SOCI binds these variables by reference: the loop assigns them and executes again without a
    // new prepare. They must outlive the statement, and the uses must keep the order of the
    // placeholders, with deposit filling both date columns.
    soci::statement st = (s.prepare << "INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, F_DEPOSITO, "
                                       "F_ULT_AHOR, TIPO_CUOTA, INDICADOR, VR_CUOTA, ACUMULADO, ESTADO, CPTO_ASOC, "
                                       "PORC_INTERES, REFERENCIA) VALUES (:e, :c, :k, :n, :d, :d2, 'P', 'N', :v, "
                                       ":a, :s, '', 1.5, '')",
                          soci::use(emp), soci::use(cpto), soci::use(clase), soci::use(num), soci::use(deposit),
                          soci::use(deposit), soci::use(cuota), soci::use(acumulado), soci::use(estado));
    // Values depend only on the index, so each run has the same rows. Index 5 gives employee
    // E0000001, concept 2102, class A2, number 202400000006, 6 June 2020, instalment 60,000,
    // accumulated 300,000 and state A. Days stop at 28 so that the date exists in every month.
    for (int i = 0; i < plans; ++i) {
      emp = employeeCode(i / kPlansPerEmployee);
      cpto = "210" + std::to_string(i % kPlansPerEmployee + 1);
      clase = "A" + std::to_string(i % kPlansPerEmployee + 1);
      num = planNumber(i);
      deposit = toYmd(dateOf(2020 + i % 5, 1 + i % 12, 1 + i % 28));
      cuota = 10000.0 * (1 + i % 50);
      acumulado = cuota * (i % 24);
      estado = i % 10 == 0 ? "S" : "A";
      st.execute(true);
    }
    std::string apellido, nombre;
    soci::statement se = (s.prepare << "INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE) VALUES (:e, :a, :n)",
                          soci::use(emp), soci::use(apellido), soci::use(nombre));
    for (int i = 0; i < c->employees(); ++i) {
      emp = employeeCode(i);
      // The 250 employees of the small company all get different surnames, while the 250,000 of
      // the large one share 997, about 250 to each. The given name is the same throughout, so the
      // employee code has to settle the order.
      apellido = "Muñoz Peña " + std::to_string(i % 997);
      nombre = "José Ángel";
      se.execute(true);
    }
    // The commit and the end of this block close the transaction and both statements before
    // ANALYZE and the checkpoint, which cannot truncate the log while a write transaction is open.
    tr.commit();
  }
  sql() << "ANALYZE";
  // Readers should not pay for the load: move the write-ahead log into the file and read the
  // table and its keys once, as a database in use would have them.
  sql() << "PRAGMA wal_checkpoint(TRUNCATE)";
  // The counts are thrown away; the queries run for the pages they read.
  long long n = 0;
  sql() << "SELECT COUNT(*) FROM AHE WHERE N_AHORRO > '' AND ACUMULADO >= 0", soci::into(n);
  sql() << "SELECT COUNT(*) FROM AHE WHERE EMPLEADO > ''", soci::into(n);
  releaseConnection();
  setDatabase(nullptr);
  return c;
}

// Builds each size on first use and keeps it until exit, so the repeated calls the library makes
// to a benchmark do not load it again. Any count above 1,000 shares one slot, where the first size
// asked for stays. The database is made current on every call, because the previous benchmark may
// have used the other one.
Company& company(int plans) {
  static std::unique_ptr<Company> small, large;
  auto& c = plans <= 1000 ? small : large;
  if (!c) c = makeCompany(plans);
  setDatabase(c->db.get());
  return *c;
}

// Matching by prefix also catches the -wal and -shm files beside each database, and the process id
// keeps other runs' files out. This object exists before main, so it is destroyed after the
// companies held in company(), whose databases are closed by then.
struct Cleanup {
  ~Cleanup() {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
      std::string n = e.path().filename().string();
      if (startsWith(n, "zade-bench-" + std::to_string(::getpid()) + "-")) std::filesystem::remove(e.path());
    }
  }
} gCleanup;

// What a hand-written SOCI reader does with a row of AHE: each column by its type.
struct RawPlan {
  std::string empleado, cpto, clase, numero, tipo, indicador, estado, asociado, referencia;
  long long deposito = 0, ultimo = 0;
  double cuota = 0, acumulado = 0, interes = 0;
};
// SOCI throws when a null is read as a plain string, so the indicator is tested first and null
// becomes empty text.
std::string rawText(const soci::row& r, size_t i) {
  return r.get_indicator(i) == soci::i_null ? std::string() : r.get<std::string>(i);
}
// SOCI wants the type asked for to match the column's described type, hence the choice at run
// time. Null gives 0, and what is neither double nor integer is read as long long, so the column
// must be numeric.
double rawReal(const soci::row& r, size_t i) {
  if (r.get_indicator(i) == soci::i_null) return 0;
  auto t = r.get_properties(i).get_data_type();
  return t == soci::dt_double ? r.get<double>(i) : t == soci::dt_integer ? r.get<int>(i) : r.get<long long>(i);
}
// Same choice as rawReal, with doubles cut towards zero: 2.9 gives 2.
long long rawInt(const soci::row& r, size_t i) {
  if (r.get_indicator(i) == soci::i_null) return 0;
  auto t = r.get_properties(i).get_data_type();
  return t == soci::dt_integer ? r.get<int>(i) : t == soci::dt_double ? static_cast<long long>(r.get<double>(i))
                                                                       : r.get<long long>(i);
}
// Columns are taken by position, so the statement must give AHE's fourteen columns first and in
// this order. Columns after them, such as EMP's in kPassThrough, are ignored.
void readRaw(const soci::row& r, RawPlan& p) {
  p.empleado = rawText(r, 0);
  p.cpto = rawText(r, 1);
  p.clase = rawText(r, 2);
  p.numero = rawText(r, 3);
  p.deposito = rawInt(r, 4);
  p.ultimo = rawInt(r, 5);
  p.tipo = rawText(r, 6);
  p.indicador = rawText(r, 7);
  p.cuota = rawReal(r, 8);
  p.acumulado = rawReal(r, 9);
  p.estado = rawText(r, 10);
  p.asociado = rawText(r, 11);
  p.interes = rawReal(r, 12);
  p.referencia = rawText(r, 13);
}

// The register list's view: plans with their employee, in employee order.
View registerView() {
  // The employee's two columns go after all of AHE's, each with its own table definition and field
  // index. The left join keeps a plan whose employee is missing, and the plan number at the end of
  // the order separates plans that tie on employee and concept.
  auto cols = View::columnsOf(AHE.def());
  cols.push_back({"EMP.APELLIDO", &EMP.def(), EMP.def().fieldIndex("APELLIDO")});
  cols.push_back({"EMP.NOMBRE", &EMP.def(), EMP.def().fieldIndex("NOMBRE")});
  return View("AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO", cols, {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
}

// The company is obtained before the loop, so generating it is not timed.
void BM_ViewFirstPage(benchmark::State& state) {
  company(static_cast<int>(state.range(0)));
  View v = registerView();
  for (auto _ : state) {
    auto rows = v.page(nullptr, 20);
    benchmark::DoNotOptimize(rows);
    if (rows.size() != 20) state.SkipWithError("short page");
  }
  releaseConnection();
}
BENCHMARK(BM_ViewFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ViewLocateEmployee(benchmark::State& state) {
  Company& c = company(static_cast<int>(state.range(0)));
  View v = registerView();
  int i = 0;
  for (auto _ : state) {
    // The step shares no factor with 250 or 250,000, so every employee is visited before one
    // repeats, in scattered order. On the small company the first are 169, 88 and 7.
    i = (i + 7919) % c.employees();
    auto rows = v.locate({employeeCode(i)}, 20);
    benchmark::DoNotOptimize(rows);
    if (rows.empty()) state.SkipWithError("nothing located");
  }
  releaseConnection();
}
BENCHMARK(BM_ViewLocateEmployee)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The next page from the middle of the list: keyset paging, no offset.
void BM_ViewNextPageMiddle(benchmark::State& state) {
  Company& c = company(static_cast<int>(state.range(0)));
  View v = registerView();
  // Located once, outside the timing, so each pass reads the same page after the same row:
  // employee E0000125 or E0125000.
  auto start = v.locate({employeeCode(c.employees() / 2)}, 1);
  for (auto _ : state) {
    auto rows = v.page(&start[0], 20);
    benchmark::DoNotOptimize(rows);
  }
  releaseConnection();
}
BENCHMARK(BM_ViewNextPageMiddle)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Employees in surname order: the names' collation is the index's, so the first page and the
// next one from the middle are index seeks as in code order, not sorts of the whole table.
View surnameView() {
  // Surname and given name repeat in the large company; the code as last key gives every row a
  // definite place, which paging from a row needs.
  return View("EMP", View::columnsOf(EMP.def()), {"EMP.APELLIDO", "EMP.NOMBRE", "EMP.EMPLEADO"});
}

void BM_ViewSurnameFirstPage(benchmark::State& state) {
  company(static_cast<int>(state.range(0)));
  View v = surnameView();
  for (auto _ : state) {
    auto rows = v.page(nullptr, 20);
    benchmark::DoNotOptimize(rows);
    if (rows.size() != 20) state.SkipWithError("short page");
  }
  releaseConnection();
}
BENCHMARK(BM_ViewSurnameFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ViewSurnameNextPageMiddle(benchmark::State& state) {
  company(static_cast<int>(state.range(0)));
  View v = surnameView();
  // Only the first of the three order keys is given. Both sizes hold this surname, since employee
  // 5 has it.
  auto start = v.locate({"Muñoz Peña 5"}, 1);
  if (start.empty()) {
    state.SkipWithError("nothing located");
    return;
  }
  for (auto _ : state) {
    auto rows = v.page(&start[0], 20);
    benchmark::DoNotOptimize(rows);
  }
  releaseConnection();
}
BENCHMARK(BM_ViewSurnameNextPageMiddle)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FetchByKey(benchmark::State& state) {
  Company& c = company(1000000);
  int i = 0;
  for (auto _ : state) {
    // The step is coprime with 1,000,000, so no plan repeats until all have been read. The three
    // fetch benchmarks use the same sequence, starting at number 202400104730.
    i = (i + 104729) % c.plans;
    // The record is both input and output: the key goes into its field, and the fetched columns
    // are read from the same record.
    AHE.N_AHORRO = planNumber(i);
    if (!fm(AHE).fetch()) state.SkipWithError("missing plan");
    benchmark::DoNotOptimize(AHE.ACUMULADO);
  }
  releaseConnection();
}
BENCHMARK(BM_FetchByKey)->Unit(benchmark::kMicrosecond);

// The same statement through SOCI alone, into a plain row, read column by column.
void BM_RawSociFetchByKey(benchmark::State& state) {
  Company& c = company(1000000);
  soci::session& s = sql();
  std::string cols;
  // Listing the columns from the table definition keeps them in the order readRaw expects.
  for (const auto& f : AHE.def().fields) cols += (cols.empty() ? "" : ",") + std::string(f.name);
  int i = 0;
  for (auto _ : state) {
    i = (i + 104729) % c.plans;
    std::string key = planNumber(i);
    soci::row r;
    // This form prepares the statement anew on every pass, a cost that BM_PreparedOnceFetchByKey
    // pays once before its loop.
    s << "SELECT " + cols + " FROM AHE WHERE N_AHORRO = :v0 LIMIT 1", soci::use(key), soci::into(r);
    if (!s.got_data()) state.SkipWithError("missing plan");
    RawPlan rec;
    readRaw(r, rec);
    benchmark::DoNotOptimize(rec.acumulado);
  }
  releaseConnection();
}
BENCHMARK(BM_RawSociFetchByKey)->Unit(benchmark::kMicrosecond);

// The floor of a fetch by key: the same statement prepared once, the key bound by reference,
// each run's row read column by column into a plain record.
void BM_PreparedOnceFetchByKey(benchmark::State& state) {
  Company& c = company(1000000);
  soci::session& s = sql();
  std::string cols;
  for (const auto& f : AHE.def().fields) cols += (cols.empty() ? "" : ",") + std::string(f.name);
  // The statement keeps references to the key and the row, so both are declared before it and only
  // assigned to afterwards.
  std::string key;
  soci::row r;
  soci::statement st = (s.prepare << "SELECT " + cols + " FROM AHE WHERE N_AHORRO = :v0 LIMIT 1", soci::use(key),
                        soci::into(r));
  int i = 0;
  for (auto _ : state) {
    i = (i + 104729) % c.plans;
    key = planNumber(i);
    if (!st.execute(true)) state.SkipWithError("missing plan");
    RawPlan rec;
    readRaw(r, rec);
    benchmark::DoNotOptimize(rec.acumulado);
  }
  releaseConnection();
}
BENCHMARK(BM_PreparedOnceFetchByKey)->Unit(benchmark::kMicrosecond);

// The upper bound is exclusive: 1,000 employees with four plans each make the 4,000 rows both
// benchmarks check. Such codes exist only in the large company. AHE stands first in FROM so that
// its columns come first for readRaw.
const std::string kPassThrough =
    "SELECT * FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.EMPLEADO >= 'E0100000' "
    "AND AHE.EMPLEADO < 'E0101000' ORDER BY AHE.EMPLEADO,AHE.CPTO";

void BM_PassThrough4000Rows(benchmark::State& state) {
  company(1000000);
  for (auto _ : state) {
    long n = 0;
    double sum = 0;
    fm(AHE).sqlText(kPassThrough);
    // Each call moves to the next row and leaves it in the AHE record, which is why the sum reads
    // the global.
    while (fm(AHE).next()) {
      ++n;
      sum += AHE.ACUMULADO;
    }
    benchmark::DoNotOptimize(sum);
    if (n != 4000) state.SkipWithError("wrong row count");
  }
  releaseConnection();
}
BENCHMARK(BM_PassThrough4000Rows)->Unit(benchmark::kMillisecond);

void BM_RawSociPassThrough4000Rows(benchmark::State& state) {
  company(1000000);
  soci::session& s = sql();
  for (auto _ : state) {
    long n = 0;
    double sum = 0;
    RawPlan rec;
    // Prepared again on every pass, as the text is handed over again in BM_PassThrough4000Rows.
    soci::rowset<soci::row> rs = (s.prepare << kPassThrough);
    for (const soci::row& r : rs) {
      readRaw(r, rec);
      ++n;
      sum += rec.acumulado;
    }
    benchmark::DoNotOptimize(sum);
    if (n != 4000) state.SkipWithError("wrong row count");
  }
  releaseConnection();
}
BENCHMARK(BM_RawSociPassThrough4000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so only one source file of a program may contain it.
BENCHMARK_MAIN();

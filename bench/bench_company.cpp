// The benchmarks' shared set-up: their databases, generated once and reused, the session of
// the benchmark's thread, rows inserted many to a statement, and the growth company.
#include "bench_company.h"

#include <soci/soci.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "records.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/report/page.h"
#include "suite/services/report_services.h"

namespace zade::bench {

namespace {

// Written last by benchDatabase, in the generator's own database: a company without it was
// left half made (a run stopped during the generation) and is made again. Bump the value when
// a generator changes what it makes.
const char* const kCompleteMark = "Bench:Completo";
// One value serves all the companies, so a bump makes each one again the next time it is opened,
// whichever generator changed.
const char* const kGeneratorVersion = "1";

// A variable set to nothing counts as unset, so an empty ZADE_BENCH_PG still selects SQLite.
const char* environment(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}
const char* pgUrl() { return environment("ZADE_BENCH_PG"); }

// The server's URL with another database name in its path.
std::string withDatabase(const std::string& url, const std::string& name) {
  // The search for the path starts after "://", or the slashes of the scheme would be taken for
  // it. The parameters are kept: with the name x, host/app?a=1 becomes host/x?a=1. A URL without a
  // path gets one before its parameters.
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  size_t query = url.find('?', slash == std::string::npos ? 0 : slash);
  std::string base = slash == std::string::npos ? url.substr(0, query) : url.substr(0, slash);
  return base + "/" + name + (query == std::string::npos ? "" : url.substr(query));
}

// Database names of the benchmarks' own: lower case letters, digits and underscores.
std::string pgName(const std::string& name) {
  // "growth-1000" becomes "zade_bench_growth_1000". Names that differ only in case or punctuation
  // give the same database, so companies need names that differ in letters or digits.
  std::string out = "zade_bench_";
  for (char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : '_';
  return out;
}

// The schema is checked first because the query needs the table VSV. The query runs on the
// thread's current database, so this switches the thread to db and leaves it there. The connection
// goes back before returning, since openCompany may destroy db straight afterwards.
bool complete(Database& db) {
  if (!db.hasSchema()) return false;
  setDatabase(&db);
  std::vector<std::string> r;
  bool found = queryRow("SELECT VALOR FROM VSV WHERE IDVARIABLE = :i", {kCompleteMark}, r);
  releaseConnection();
  return found && r[0] == kGeneratorVersion;
}

// Sets fresh when the caller has to create the schema and generate the rows; what is returned then
// holds no tables. On PostgreSQL the database itself stays and its schema is emptied, on SQLite
// the files are deleted and a new one is opened.
std::unique_ptr<Database> openCompany(const std::string& name, int poolSize, bool& fresh) {
  if (pgUrl()) {
    auto d = Database::open(postgresDatabaseUrl(name), poolSize);
    fresh = !complete(*d);
    if (fresh) emptyPostgresSchema(*d);
    return d;
  }
  auto file = std::filesystem::temp_directory_path() / ("zade-bench-" + name + ".db");
  if (std::filesystem::exists(file)) {
    auto d = Database::open("sqlite:" + file.string(), poolSize);
    // An incomplete company is closed at the end of this block, before its files are removed
    // below.
    if (complete(*d)) {
      fresh = false;
      return d;
    }
  }
  fresh = true;
  // The write-ahead log and the shared memory file belong to the old database and must go with it.
  // Removing a file that does not exist is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  return Database::open("sqlite:" + file.string(), poolSize);
}

}  // namespace

// The width comes from digits: 42 in 7 digits gives "E0000042". A number with more digits than
// that is written in full, and such codes no longer sort as their numbers.
std::string employeeCode(long i, int digits) {
  char b[32];
  std::snprintf(b, sizeof b, "E%0*ld", digits, i);
  return b;
}

bool onPostgres() { return pgUrl() != nullptr; }

std::string postgresDatabaseUrl(const std::string& name) {
  const char* server = pgUrl();
  if (!server) return {};
  std::string db = pgName(name);
  // Connects to the database in the server's URL, because the one asked for may not exist yet.
  auto admin = Database::open(server, 1);
  auto s = admin->acquire();
  int n = 0;
  *s << "SELECT COUNT(*) FROM pg_database WHERE datname = :n", soci::use(db), soci::into(n);
  // PostgreSQL has no IF NOT EXISTS for databases, hence the count first. CREATE DATABASE takes no
  // bound parameter and cannot run inside a transaction, so the name is joined into the text and
  // no Transaction is opened here.
  if (n == 0) *s << "CREATE DATABASE " + db;  // a name of the form above, nothing typed by anyone
  return withDatabase(server, db);
}

// Needs both variables. The name goes through pgName as on the main server, so both URLs point to
// the same company; nothing is created here, as a standby accepts no writes.
std::string standbyDatabaseUrl(const std::string& name) {
  const char* standby = environment("ZADE_BENCH_STANDBY");
  return standby && pgUrl() ? withDatabase(standby, pgName(name)) : std::string();
}

void emptyPostgresSchema(Database& db) {
  auto s = db.acquire();
  *s << "DROP SCHEMA IF EXISTS public CASCADE";
  *s << "CREATE SCHEMA public";
}

const char* engineLabel() { return onPostgres() ? "PostgreSQL" : "SQLite"; }

// The map owns the databases, so the reference stays valid until the process ends. For a name
// already open, generate and poolSize are ignored and the thread's current database is not
// changed; callers switch with useDatabase. The map has no lock, so companies should be opened
// from one thread.
Database& benchDatabase(const std::string& name, const std::function<void()>& generate, int poolSize) {
  static std::map<std::string, std::unique_ptr<Database>> open;
  auto& db = open[name];
  if (!db) {
    bool fresh = false;
    db = openCompany(name, poolSize, fresh);
    // The connection held for the previous database goes back before the thread changes to the new
    // one.
    releaseConnection();
    setDatabase(db.get());
    if (fresh) {
      db->createSchema();
      generate();
      releaseConnection();
      // Gives the query planner statistics on the rows just loaded; without them it would choose
      // its plans blind.
      sql() << "ANALYZE";
      // Readers should not pay for the load: the write-ahead log goes into the file.
      if (!onPostgres()) sql() << "PRAGMA wal_checkpoint(TRUNCATE)";
      // Must stay after generate and the statements above: a failure in one of them leaves the
      // company without its mark, and the next run makes it again.
      execute("INSERT INTO VSV (IDVARIABLE, TIPO, DESCRIPCION, VALOR) VALUES (:i, 'Alfanumerica', '', :v)",
              {kCompleteMark, kGeneratorVersion});
      releaseConnection();
    }
  }
  return *db;
}

Session& useDatabase(Database& db) {
  releaseConnection();
  setDatabase(&db);
  // A folder of this process's own: two benchmark runs at once must not share (and remove)
  // each other's report pages.
  static Session session("bench", (std::filesystem::temp_directory_path() /
                                   ("zade-bench-session-" + std::to_string(::getpid()))).string());
  // The session is shared by the whole process and signed on again at each call, which puts back
  // the user, application, group and engine name a benchmark may have changed.
  signOnAdmin(session, db);
  return session;
}

void signOnAdmin(Session& session, Database& db) {
  // The session becomes current before KRF and GLO are filled, so that the values land in it. The
  // thread's database is not set here: db only gives the engine's name, and a thread with its own
  // session must call setDatabase itself.
  setCurrentSession(&session);
  KRF.USUARIO = "admin";
  KRF.APLICACION = "NOMINA";
  KRF.GRUPO = "";
  GLO.USUARIO = "admin";
  GLO.MOTOR = db.engineName();
}

void insertAdmin() {
  // The user must be the one signOnAdmin puts in KRF.USUARIO and GLO.USUARIO.
  execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
          "VALUES ('admin', 'admin', '', '', '01', 1, 1)");
}

// ---- RowBatch ------------------------------------------------------------------------------

RowBatch::RowBatch(std::string table, const std::vector<std::string>& columns, int rowsPerStatement)
    : columns_(columns.size()), perStatement_(rowsPerStatement) {
  // The head is built once and starts each statement of the batch. Table and column names go in as
  // they are, without quoting. Values must then be added in the order of these columns, one for
  // each.
  head_ = "INSERT INTO " + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) head_ += (i ? ", " : "") + columns[i];
  head_ += ") VALUES ";
}

RowBatch::~RowBatch() {
  try {
    flush();
  } catch (const std::exception& e) {
    // A destructor cannot throw: a generator whose last rows failed leaves its company
    // unmarked, so the next run makes it again.
    std::fprintf(stderr, "bench: the last rows of a batch failed: %s\n", e.what());
  }
}

RowBatch& RowBatch::text(const std::string& v) {
  // An empty row_ marks the first value of a row, the one that takes no comma before it.
  row_ += (row_.empty() ? "" : ",") + database().dialect().textLiteral(v);
  return *this;
}
RowBatch& RowBatch::number(double v) {
  row_ += (row_.empty() ? "" : ",") + numberText(v);
  return *this;
}
RowBatch& RowBatch::date(Date d) { return text(database().dialect().dateValue(d)); }

void RowBatch::endRow() {
  // Rows "1,2" and "3,4" become "(1,2),(3,4)". With the default of 400 rows to a statement, 1000
  // rows go out as 400, 400 and, at the last flush, 200.
  sql_ += (pending_ ? ",(" : "(") + row_ + ")";
  row_.clear();
  if (++pending_ >= perStatement_) flush();
}

void RowBatch::flush() {
  // Without rows the statement would end at VALUES, which is not valid SQL. A row begun but not
  // closed with endRow is not sent.
  if (!pending_) return;
  sql() << head_ + sql_;
  // Cleared only after the statement has succeeded: if it throws, the rows stay pending and the
  // destructor tries them once more.
  sql_.clear();
  pending_ = 0;
}

// The hour is known by its shape, eight characters with dots at the third and sixth: 14.05.33 is
// left out, while 05.03.2024 has ten characters and stays. Binary mode keeps the line ends the
// same on each platform.
void dumpPageTexts(const std::vector<std::string>& pageList, const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < pageList.size(); ++i)
    for (const auto& o : report::readPage(pageListFile(pageList[i])).ops)
      if (o.kind == report::DrawOp::Text && !(o.text.size() == 8 && o.text[2] == '.' && o.text[5] == '.'))
        out << i + 1 << '|' << o.x << '|' << o.y << '|' << o.text << '\n';
}

// Consecutive rows with the same plan, date and concept are added up into one line, written when
// the key changes. This works only because the query orders by those columns. The closing balance
// of a line opens the next one, and a new plan starts again from 0.
long statementLinesPass() {
  long lines = 0;
  size_t bytes = 0;
  // Accumulations join by employee and concept, not by plan, so in the growth company an employee
  // with plans of C1 and C2 has the DV01 and IN01 rows read once for each plan. The condition on
  // GR01 takes the place of reading the concept grouping from its tables.
  soci::rowset<soci::row> rs = sql().prepare
      << "SELECT AHE.N_AHORRO, ACU.F_P, ACU.CONCEPTO, ACU.VALOR, CHE.CPTO_DEV FROM AHE "
         "JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO JOIN CHE ON CHE.CLASE_AHE = AHE.CLASE_AHE "
         "JOIN ACU ON ACU.EMPLEADO = AHE.EMPLEADO AND (ACU.CONCEPTO IN (CHE.CONCEPTO, CHE.CPTO_DEV, CHE.CPTO_INT) "
         "OR (CHE.CONCEPTO = 'AH01' AND ACU.CONCEPTO = 'GR01')) "
         "ORDER BY EMP.APELLIDO, EMP.NOMBRE, AHE.N_AHORRO, ACU.F_P, ACU.CONCEPTO";
  std::string plan, lastKey;
  double balance = 0, value = 0;
  std::string line;
  auto flush = [&](const std::string& date, const std::string& code, bool refund) {
    // A refund goes to the credit and lowers the balance, other concepts to the debit and raise
    // it. Opening at 1000, a refund of 500.5 closes at 499.5.
    double db = refund ? 0 : value, cr = refund ? value : 0;
    double closing = balance + db - cr;
    line = date + formatNumber(balance, "@n-14") + formatNumber(db, "@n-12") + formatNumber(cr, "@n-12") +
           formatNumber(closing, "@n-14") + code;
    bytes += line.size();
    balance = closing;
    ++lines;
  };
  std::string pendingDate, pendingConcept;
  bool pendingRefund = false, pending = false;
  for (const soci::row& r : rs) {
    std::string n = r.get<std::string>(0);
    long long fp = 0;
    // The engines may deliver this column as a 64-bit or a 32-bit integer, and SOCI throws when
    // asked for the wrong type. A null date counts as 0.
    if (r.get_indicator(1) != soci::i_null)
      fp = r.get_properties(1).get_data_type() == soci::dt_long_long ? r.get<long long>(1) : r.get<int>(1);
    std::string c = r.get<std::string>(2);
    double v = r.get<double>(3);
    std::string key = n + "|" + std::to_string(fp) + "|" + c;
    // The finished line is written before the balance is reset below; the other way round, the
    // last line of a plan would open at 0.
    if (pending && key != lastKey) {
      flush(pendingDate, pendingConcept, pendingRefund);
      pending = false;
    }
    if (n != plan) {
      plan = n;
      balance = 0;
    }
    if (!pending) {
      // The sum restarts here, not in flush; the row that opens a group is added below like the
      // rest.
      value = 0;
      pendingDate = formatNumber(static_cast<double>(fp), "@d6.");
      pendingConcept = c;
      pendingRefund = c == r.get<std::string>(4);
      pending = true;
      lastKey = key;
    }
    value += v;
  }
  // The last group has no following row to close it.
  if (pending) flush(pendingDate, pendingConcept, pendingRefund);
  // Keeps the compiler from dropping the formatting, whose result is not used otherwise.
  benchmark::DoNotOptimize(bytes);
  return lines;
}

// ---- The growth company --------------------------------------------------------------------

namespace {

const char* const kSurnames[] = {"Muñoz", "Peña",   "Núñez",    "Ibáñez",  "García",   "Rodríguez", "Martínez",
                                 "López", "Gómez",  "Díaz",     "Álvarez", "Ruiz",     "Suárez",    "Gutiérrez",
                                 "Rojas", "Vargas", "Castañeda", "Zúñiga", "Londoño",  "Ospina"};
// Shared by the payroll rows, the plan and loan balances and restoreRefunds. Changing it calls for
// a new kGeneratorVersion, or restoreRefunds would write balances that do not match a company
// already made. Above 12 the month numbers would run out.
constexpr int kMonths = 12;

// One plan of C1 in four is to be refunded.
bool refunded(long i) { return i % 4 == 3; }
bool secondPlan(long i) { return i % 3 == 0; }
// Between 1000 and 1099 in whole numbers, so twelve of them add up exactly.
double instalment(long i) { return 1000 + i % 100; }

// Values come from the employee's number alone, so one size gives the same rows on both engines.
// 1000 employees give 1334 plans, 250 of them to refund, and 54008 accumulations: 50 for each
// employee and 12 more for each of the 334 with a second plan.
void generateGrowth(long employees) {
  Transaction tr;
  insertAdmin();
  execute("INSERT INTO VSV (IDVARIABLE, TIPO, DESCRIPCION, VALOR) VALUES ('Rpt:Logo','Alfanumerica','Logo','')");
  execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('AH01', 'Ahorro navideño'), ('AH02', 'Ahorro vivienda'), "
          "('DV01', 'Devolución'), ('IN01', 'Intereses'), ('0001', 'Sueldo'), ('GR01', 'Aporte de la empresa')");
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES "
          "('C1', 'Ahorro navideño', 'AH01', 'DV01', 'IN01'), ('C2', 'Ahorro vivienda', 'AH02', 'DV01', 'IN01')");
  // Ties AH01 to the grouping FE, whose concept GR01 is the CAD row below; the two codes must
  // agree.
  execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES ('AH01', 'AheAgrEq', 'FE', ''), "
          "('AH02', 'aheDerivado', 'N', '')");
  execute("INSERT INTO CAD (AGRUPACION, CONCEPTO, DESCRIPCION) VALUES ('FE', 'GR01', 'Aporte de la empresa')");
  execute("INSERT INTO ZSYCLA (TABLA, CODIGO, CLASIFICA, CAMPO, POR_COMPANIA, ORDEN_CLA) "
          "VALUES ('EMP', 'Area', 'Area', 'Emp:Area', 0, 1)");
  // The refund run: the paying account, the payment form and the imputation by cost centre.
  execute("INSERT INTO BCO (BANCO, NOMBRE, NIT) VALUES ('07', 'BANCO', '')");
  execute("INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, REFERENCIA, COD_CONTABLE, CONSECUTIVO, TIPO_CTA, DESCRIPCION, "
          "COMPANIA) VALUES ('07', '001', '123456789012', 'REF', '11100501', 1, 'D', '', '01')");
  execute("INSERT INTO FPF (FORMAPAGO, DESCRIPCION, CPTBCO) VALUES ('TR', '', 'CPTO')");
  execute("INSERT INTO IPF (COMPANIA, IMPUTACION, DESCRIPCION) VALUES ('01', '25050501', '')");
  execute("INSERT INTO IPFR (COMPANIA, IMPUTACION, INDICE) VALUES ('01', '25050501', 'CCOSTO')");
  // Bank and branch are the ones the employees' accounts carry below.
  execute("INSERT INTO BCU (BANCO, SUCURSAL, COD_TRANSF, NOMBRE) VALUES ('51', '01', '005600078', '')");
  // Both settings hold the keys of rows inserted above, in FPF and IPF; change them together.
  saveSetting("ZADE:FormaPago", "Alfanumerica", "", "TR");
  saveSetting("ZADE:Imputacion", "Alfanumerica", "", "25050501");

  RowBatch emp("EMP", {"EMPLEADO", "APELLIDO", "NOMBRE", "CEDULA", "TIPO_NOM", "CLASE_NOM", "ESTADO", "AREA", "CCOSTO",
                       "BANCO", "SUC_BANCO", "CTA_BANCO", "TIPO_CTA", "COMPANIA", "REFERENCIA"});
  RowBatch ahe("AHE", {"EMPLEADO", "CPTO", "CLASE_AHE", "N_AHORRO", "F_DEPOSITO", "F_ULT_AHOR", "TIPO_CUOTA",
                       "INDICADOR", "VR_CUOTA", "ACUMULADO", "ESTADO"});
  RowBatch acu("ACU", {"CNSACU", "EMPLEADO", "CONCEPTO", "ANO", "MES", "PERIODO", "F_P", "F_P_DATE", "VALOR", "TIPO_NOM",
                       "CLASE_NOM"});
  long cns = 0;
  const Date lastSaving = dateOf(2025, 12, 28);
  for (long i = 0; i < employees; ++i) {
    std::string code = employeeCode(i);
    // Twenty surnames in both places give 400 pairs, after which they repeat: employee 400 is
    // named like employee 0. The 20s must follow the size of kSurnames.
    std::string surname = std::string(kSurnames[i % 20]) + " " + kSurnames[(i / 20) % 20];
    emp.text(code).text(surname).text("Nombre " + std::to_string(i)).text(std::to_string(80000000 + i)).text("01")
        .text("01").text("").text("A" + std::to_string(i % 10)).text("CC" + zeroFill(static_cast<int>(i % 20), 2))
        .text("51").text("01").text(std::to_string(100000 + i)).text("A").text("01").text(code);
    emp.endRow();
    double cuota = instalment(i);
    bool d = refunded(i);
    // A refunded plan has i % 20 equal to 3, 7, 11, 15 or 19, so its deposit falls on 8, 12, 16,
    // 20 or 24 March 2024, away from the January date of the others.
    Date deposit = d ? dateOf(2024, 3, 5 + static_cast<int>(i % 20)) : dateOf(2024, 1, 15);
    // First plans take odd numbers and second plans even ones, so none repeats: employee 3 has
    // 202400000007 and 202400000008. The balance equals the twelve AH01 values written below.
    ahe.text(code).text("AH01").text("C1").text("2024" + zeroFill(static_cast<int>(i * 2 + 1), 8)).date(deposit)
        .date(lastSaving).text("P").text("N").number(cuota).number(cuota * kMonths).text(d ? "D" : "A");
    ahe.endRow();
    if (secondPlan(i)) {
      ahe.text(code).text("AH02").text("C2").text("2024" + zeroFill(static_cast<int>(i * 2 + 2), 8))
          .date(dateOf(2024, 1, 15)).date(lastSaving).text("P").text("N").number(2000).number(2000.0 * kMonths)
          .text("A");
      ahe.endRow();
    }
    for (int m = 0; m < kMonths; ++m) {
      // Day 28 exists in each month, February included.
      Date day = dateOf(2025, m + 1, 28);
      std::vector<std::pair<const char*, double>> values = {
          {"AH01", cuota}, {"IN01", 12.5}, {"GR01", 300.1}, {"0001", 2500000.0}};
      if (secondPlan(i)) values.push_back({"AH02", 2000.0});
      // June and December.
      if (m % 6 == 5) values.push_back({"DV01", 500.5});
      for (const auto& [cpto, value] : values) {
        // The same day goes in twice, as a number in F_P and as a date in F_P_DATE. The counter
        // runs on across employees, so CNSACU does not repeat.
        acu.number(static_cast<double>(++cns)).text(code).text(cpto).text("2025").text(zeroFill(m + 1, 2))
            .text("01").number(day).date(day).number(value).text("01").text("01");
        acu.endRow();
      }
    }
  }
  // The batches were declared after the transaction and are destroyed only once commit has run, so
  // their last rows must be sent here.
  emp.flush();
  ahe.flush();
  acu.flush();
  tr.commit();
}

// The growth company with loans: five loan classes L1..L5; one employee in five has a loan
// (the class going round), one in fifteen a second one of another class; each loan has a
// deduction in every month of 2025, a payroll period of its own in CPR.
void generateLoans(long employees) {
  // Commits its own transaction before the loans start theirs. A stop between the two leaves the
  // company unmarked, and it is made again whole.
  generateGrowth(employees);
  Transaction tr;
  execute("INSERT INTO CMP (CLASE_PRE, DESCRIPCION) VALUES ('L1', 'Vivienda'), ('L2', 'Calamidad'), "
          "('L3', 'Vehiculo'), ('L4', 'Estudio'), ('L5', 'Otros')");
  {
    // The inner block ends this batch early: its destructor sends the twelve periods while the
    // transaction is still open.
    RowBatch cpr("CPR", {"TIPO_NOM", "CLASE_NOM", "ANO", "MES", "PERIODO", "TIPOPERIODO", "ESTADO", "F_INI", "F_FIN",
                         "F_PAGO"});
    for (int m = 0; m < kMonths; ++m) {
      cpr.text("01").text("01").text("2025").text(zeroFill(m + 1, 2)).text("01").text("M").text("C")
          .date(dateOf(2025, m + 1, 1)).date(dateOf(2025, m + 1, 28)).date(dateOf(2025, m + 1, 28));
      cpr.endRow();
    }
  }
  RowBatch msp("MSP", {"CLASE_PRE", "N_PRESTAMO", "EMPLEADO", "F_PRESTAMO", "VR_PRESTAMO", "VR_CUOTA", "SALDO", "ESTADO"});
  RowBatch pcd("PCD", {"CLASE_PRE", "N_PRESTAMO", "EMPLEADO", "ANO_PRO", "MES_PRO", "PERIODO", "TIPO_NOM", "CLASE_NOM",
                       "DESCRIPCION", "SALDO_ANT", "VR_DEBITO", "VR_CREDITO"});
  auto loan = [&](long i, int k) {
    // Adding k puts a second loan in the next class. Employee 15 has P00000150 in L4 and P00000151
    // in L5.
    std::string clase = "L" + std::to_string((i / 5 + k) % 5 + 1), number = "P" + zeroFill(static_cast<int>(i), 7) +
                                                                      std::to_string(k);
    // A loan runs for 24 instalments, so after the twelve of 2025 half is still owed. Employee 0
    // borrows 12000 and pays 500 a month: the balance before each payment goes from 12000 down to
    // 6500, and SALDO is 6000.
    double amount = 12000 + i % 1000, cuota = amount / 24;
    msp.text(clase).text(number).text(employeeCode(i)).date(dateOf(2024, 12, 1)).number(amount).number(cuota)
        .number(amount - cuota * kMonths).text("A");
    msp.endRow();
    for (int m = 0; m < kMonths; ++m) {
      pcd.text(clase).text(number).text(employeeCode(i)).text("2025").text(zeroFill(m + 1, 2)).text("01").text("01")
          .text("01").text("Cuota " + number).number(amount - cuota * m).number(0).number(cuota);
      pcd.endRow();
    }
  };
  for (long i = 0; i < employees; ++i) {
    if (i % 5 == 0) loan(i, 0);
    // A multiple of 15 is also one of 5, so a second loan only goes to an employee with a first.
    // 1000 employees have 200 and 67 loans.
    if (i % 15 == 0) loan(i, 1);
  }
  msp.flush();
  pcd.flush();
  tr.commit();
}

long countOf(const std::string& query) {
  std::vector<std::string> r;
  queryRow(query, {}, r);
  return r.empty() ? 0 : std::atol(r[0].c_str());
}

}  // namespace

// The counts are taken on the first call for a size; refundPlans stays 0 here. Later calls return
// the entry and leave the thread's database as it is, so the caller makes it current with
// useDatabase. Adding other sizes to the map does not move earlier entries.
GrowthCompany& growthCompanyWithLoans(long employees) {
  static std::map<long, GrowthCompany> all;
  GrowthCompany& c = all[employees];
  if (!c.db) {
    c.db = &benchDatabase("growth-loans-" + std::to_string(employees), [=] { generateLoans(employees); });
    c.employees = employees;
    useDatabase(*c.db);
    c.plans = countOf("SELECT COUNT(*) FROM AHE");
    c.accumulations = countOf("SELECT COUNT(*) FROM ACU");
    releaseConnection();
  }
  return c;
}

GrowthCompany& growthCompany(long employees) {
  static std::map<long, GrowthCompany> all;
  GrowthCompany& c = all[employees];
  if (!c.db) {
    c.db = &benchDatabase("growth-" + std::to_string(employees), [=] { generateGrowth(employees); });
    c.employees = employees;
    useDatabase(*c.db);
    c.plans = countOf("SELECT COUNT(*) FROM AHE");
    c.refundPlans = countOf("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'D'");
    c.accumulations = countOf("SELECT COUNT(*) FROM ACU");
    releaseConnection();
  }
  // Runs on each call, also when the company was already open, so the caller can query it at once.
  useDatabase(*c.db);
  return c;
}

// Needs no saved copy, since a refund plan's balance was made as twelve instalments: employee 3
// gets 1003 x 12 = 12036 back. Plans are found by ESTADO, so they must still be in state D. The
// generator puts no rows in MBC or MBCD, which is why both are emptied whole, and the account's
// number returns to the 1 it was created with.
void restoreRefunds(GrowthCompany& c) {
  useDatabase(*c.db);
  Transaction tr;
  execute("UPDATE AHE SET ACUMULADO = VR_CUOTA * " + std::to_string(kMonths) + " WHERE ESTADO = 'D'");
  execute("DELETE FROM MBC");
  execute("DELETE FROM MBCD");
  execute("UPDATE BCT SET CONSECUTIVO = 1");
  tr.commit();
  releaseConnection();
}

void growthSizes(benchmark::internal::Benchmark* b) {
  // Real time is measured because on PostgreSQL much of the work is done in the server's process,
  // which this process's CPU time does not include.
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Call it after the timing loop, when the number of iterations is known. The rate divides the rows
// by the time and the inversion turns that over: 1000 rows in each of 10 iterations taking 2 s
// give 0.0002, shown as 200u.
void perRow(benchmark::State& state, double rowsPerIteration, const char* what) {
  state.counters["rows"] = rowsPerIteration;
  // Seconds per row; the console shows it with its unit prefix (u for microseconds).
  state.counters["s/row"] = benchmark::Counter(rowsPerIteration * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(engineLabel()) + ", " + what);
}

}  // namespace zade::bench

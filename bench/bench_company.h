// What the benchmarks share: the database a benchmark runs on (an SQLite file under the
// temporary folder, or a database of its own on the PostgreSQL server that ZADE_BENCH_PG
// names), generated once and reused while it is complete; a signed-on session for the
// benchmark's thread; rows inserted many to a statement; and the growth company, one company
// of any size with what every heavy path reads.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/core/dates.h"
#include "suite/data/database.h"
#include "suite/runtime/session.h"

namespace zade::bench {

// "E" and the number in `digits` digits: employee codes that sort as their numbers.
std::string employeeCode(long i, int digits = 7);

// True when the benchmarks run on PostgreSQL (ZADE_BENCH_PG holds the URL of any database of
// the server; each company gets a database of its own there).
bool onPostgres();
// "SQLite" or "PostgreSQL", for labels.
const char* engineLabel();
// The URL of the PostgreSQL database called `name` of the benchmarks' server, made (empty)
// when missing; for companies made by the program's own commands.
std::string postgresDatabaseUrl(const std::string& name);
// The URL of the database called `name` on the streaming standby of the benchmarks' server
// that ZADE_BENCH_STANDBY names (the URL of any database there); empty without one.
std::string standbyDatabaseUrl(const std::string& name);
// Drops everything in a PostgreSQL database of the benchmarks' own (its public schema).
void emptyPostgresSchema(Database& db);

// The database called `name` on the benchmarks' engine, made with the schema and filled by
// `generate` (run on the calling thread with the database current) when it is missing or was
// left unfinished; a company is marked complete only once `generate` returns. Opened once per
// process and kept open.
Database& benchDatabase(const std::string& name, const std::function<void()>& generate, int poolSize = 16);

// Makes `db` the thread's database, gives back the connection held for another, and signs
// the administrator on in a session kept for the process (its folder under the temporary
// folder): KRF.USUARIO, KRF.APLICACION, GLO.MOTOR as the host sets them.
Session& useDatabase(Database& db);
// Makes `s` the thread's session and signs the administrator on in it, as useDatabase does;
// for benchmarks that run several sessions at once.
void signOnAdmin(Session& s, Database& db);

// The administrator user the sessions sign on as, with every right (the security tables
// empty).
void insertAdmin();

// Rows inserted a few hundred to a statement, their values as literals of the current
// database's dialect (the generators' own values: codes, names and amounts they make). Flushes
// on destruction; use inside the generator's transaction.
class RowBatch {
 public:
  RowBatch(std::string table, const std::vector<std::string>& columns, int rowsPerStatement = 400);
  ~RowBatch();
  RowBatch& text(const std::string& v);
  RowBatch& number(double v);
  RowBatch& date(Date d);
  void endRow();
  void flush();

 private:
  std::string head_, sql_, row_;
  size_t columns_;
  int perStatement_, pending_ = 0;
};

// Every text of every page of a report run, the hour of the run aside (hh.mm.ss), one a line
// as "page|x|y|text", written to `file`: ZADE_BENCH_DUMP names it, to compare the pages two
// builds print line by line. `pageList` is the run's page images in page order.
void dumpPageTexts(const std::vector<std::string>& pageList, const std::string& file);

// The floor of the plain statements (ZADE:RPTEXTAHE, no date range, every plan in surname
// order) on a company whose classes are C1 (AH01, its grouping adding GR01) and C2 (AH02), as
// the statements and the growth companies have them: one statement reading every plan's
// accumulation rows (savings, refund, interest and grouping concepts) in the statement's order,
// gathered by date and concept and formatted as the statement's lines (date, opening, debit,
// credit, closing, concept) through the same pictures, with no report engine. Returns the lines.
long statementLinesPass();

// ---- The growth company --------------------------------------------------------------------
// Employees "E0000000".. in ten areas and twenty cost centres, each with a paying bank account.
// Every employee has a plan of class C1 (concept AH01, a concept grouping "FE" adding GR01);
// every third one a plan of class C2 (AH02) as well. One plan of C1 in four is in state "D",
// deposited between 05.03.2024 and 24.03.2024 with its balance (VR_CUOTA x 12) to refund; the
// others are active. A year of payroll values per employee: each month the instalments, their
// interest, the grouping's contribution and a salary; two refunds of the C1 plan. The refund
// run's account, payment form and imputation, the classification "Area" and the report logo
// are set up.
struct GrowthCompany {
  Database* db = nullptr;
  long employees = 0;
  long plans = 0;         // every plan
  long refundPlans = 0;   // state "D" with a balance in the refund run's range
  long accumulations = 0; // ACU rows
};
GrowthCompany& growthCompany(long employees);
// The same company with loans (a database of its own): five loan classes, a loan for one
// employee in five and a second for one in fifteen, each with a deduction every month of 2025.
GrowthCompany& growthCompanyWithLoans(long employees);
// The refund run's plans back to their balances, its movements and the account's number reset.
void restoreRefunds(GrowthCompany& c);
// The sizes of the growth runs and the per-row counter every growth benchmark reports.
void growthSizes(benchmark::internal::Benchmark* b);
void perRow(benchmark::State& state, double rowsPerIteration, const char* what);

}  // namespace zade::bench

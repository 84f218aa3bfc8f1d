// Demo company generator: the pieces the demo loader's files share.
#pragma once
#include <soci/soci.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "suite/core/dates.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/data/table_def.h"

namespace zade::demo {

// A small, fast generator with a fixed algorithm, so the same seed gives the same company on
// every machine and compiler (the standard distributions may differ between libraries).
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x2545F4914F6CDD1DULL + 0x9E3779B97F4A7C15ULL) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }  // both ends included
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  bool chance(double p) { return unit() < p; }
  template <class T> const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }

 private:
  uint64_t s_;
};

// Rows of every writable column of a table: each by one prepared INSERT, bound once and run
// per row, or, streamed, sent in buffers the engine's fastest way where it has one (COPY on
// PostgreSQL). Streamed rows reach the table when their buffer goes and at finish() at the
// latest, so nothing reads them before; the bulk of the company (its people) goes that way.
class BulkInsert {
 public:
  explicit BulkInsert(const TableDef& t, bool streamed = false);
  ~BulkInsert();
  void add(const void* record);
  template <class R> void operator()(const R& r) { add(&r); }
  // Sends the streamed rows still held; nothing to do for the others.
  void finish();
  long long rows() const { return rows_; }

 private:
  const TableDef& t_;
  const SqlDialect& dialect_;
  std::vector<const FieldDef*> fields_;
  std::vector<std::string> values_;
  std::vector<soci::indicator> nulls_;
  std::vector<char> nullMarks_;
  std::unique_ptr<RowSink> sink_;
  std::unique_ptr<soci::statement> st_;
  long long rows_ = 0;
};

struct Code {
  std::string code, description;
};

struct Payroll {
  std::string tipo, clase, description;
  bool fortnightly;
  int minSalary, maxSalary;
  int weight;
};

struct SavingsClass {
  std::string clase, description, cpto, refund, interest;
  bool unique, derived;
  std::string grouping;   // AheAgrEq: extra concepts counted in the statements
  std::string extra;      // the company's matching contribution concept of the grouping
  int weight;
};

// Everything the per-employee generation draws from.
struct Catalog {
  std::string company = "01";
  int refYear = 0, refMonth = 0;  // the open payroll month
  std::vector<Payroll> payrolls;
  std::vector<Code> areas, ccostos, oficios;
  std::vector<std::pair<Code, std::string>> dptos;  // department, its area
  // Values of the other classification levels, by employee column.
  std::vector<Code> ubicaciones, grupos, subgrupos, niveles, clasesEmp, divisiones, subdivisiones, secciones,
      productos, proyectos, sucursales;
  std::vector<SavingsClass> classes;
  std::vector<Code> loanClasses;
  std::vector<std::pair<std::string, std::vector<std::string>>> banks;  // bank, its branches

  // Months are counted back from the open month: 0 is the open month, 1 the one before...
  void monthOf(int back, int& year, int& month) const;
  Date firstDay(int back) const;
  Date lastDay(int back) const;
  int monthsBack(Date d) const;  // how many months before the open month d falls
};

struct Counters {
  long long employees = 0, plans = 0, accumulations = 0, loans = 0, deductions = 0;
  long long byState[4] = {0, 0, 0, 0};  // A, S, D with balance, D paid
  long planSeq = 0, acuSeq = 0, loanSeq = 0;
};

// The fixed tables of the company (payrolls, periods, classifications, concepts, classes,
// banks, treasury settings, users and rights). Fills the catalog.
void loadCatalog(Catalog& c, Rng& rng, const std::string& companyName, const std::string& nit);
// Employees with their plans, accumulations, loans and deductions; prints progress.
void loadPeople(const Catalog& c, Rng& rng, int employees, Counters& n);

}  // namespace zade::demo

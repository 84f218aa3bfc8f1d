// zade demo: a demo company of 10,000 employees loaded into a database that init-db made, as
// users run it (the zade program, its own process), against a restore of the same rows with
// nothing of the program in it: on PostgreSQL the data-only dump of the loaded company (COPY)
// restored by psql in one transaction, on SQLite the same rows copied table by table from the
// loaded file by INSERT ... SELECT, in one transaction. Both write into the same schema with its
// indexes, emptied first (outside the timing).
//
// SQLite in temporary files by default; PostgreSQL when ZADE_BENCH_PG names a database: the
// benchmark works in a database of its own beside it (the name with "_demo"), made when
// missing, whose public schema it drops and makes again.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/data/table_def.h"

namespace {

using namespace zade;

constexpr int kEmployees = 10000;

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string zadeProgram() { return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zade").string(); }

struct DemoTarget {
  bool pg = false;
  std::string url;               // where the demo is loaded (and, on PostgreSQL, restored)
  std::filesystem::path file;    // SQLite: the loaded company
  std::filesystem::path copy;    // SQLite: the file the rows are restored into
  std::filesystem::path dump;    // PostgreSQL: the data-only dump of the loaded company
  std::vector<std::string> tables;
  bool ok = true;

  ~DemoTarget() {
    std::error_code ignored;
    for (const auto& p : {file, copy, dump})
      if (!p.empty())
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(p.string() + end, ignored);
  }

  // An empty database with the schema and the administrator, as init-db leaves it.
  bool fresh(const std::string& at) {
    if (pg) {
      if (!run("psql -X -q " + inQuotes(at) + " -c 'DROP SCHEMA IF EXISTS public CASCADE' -c 'CREATE SCHEMA public' "
               ">/dev/null"))
        return false;
    } else {
      std::string f = at.substr(std::string("sqlite:").size());
      std::error_code ignored;
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(f + end, ignored);
    }
    return run(zadeProgram() + " init-db --db " + inQuotes(at) + " >/dev/null 2>&1");
  }

  bool loadDemo() {
    return run(zadeProgram() + " demo --db " + inQuotes(url) + " --employees " + std::to_string(kEmployees) +
               " >/dev/null");
  }
};

DemoTarget& target() {
  static std::unique_ptr<DemoTarget> t = [] {
    auto t = std::make_unique<DemoTarget>();
    std::string tag = std::to_string(::getpid());
    const char* pg = std::getenv("ZADE_BENCH_PG");
    if (pg && *pg) {
      t->pg = true;
      std::string base = pg;
      std::string name = base.substr(base.rfind('/') + 1) + "_demo";
      t->url = base.substr(0, base.rfind('/') + 1) + name;
      // Made once; an error here only says it is there already.
      run("psql -X -q " + inQuotes(base) + " -c 'CREATE DATABASE " + name + "' >/dev/null 2>&1");
      t->dump = std::filesystem::temp_directory_path() / ("zade-bench-demo-" + tag + ".sql");
    } else {
      t->file = std::filesystem::temp_directory_path() / ("zade-bench-demo-" + tag + ".db");
      t->copy = std::filesystem::temp_directory_path() / ("zade-bench-demo-" + tag + "-copy.db");
      t->url = "sqlite:" + t->file.string();
    }
    for (const TableDef* d : allTables()) t->tables.push_back(d->code);
    return t;
  }();
  return *t;
}

void BM_DemoLoad(benchmark::State& state) {
  DemoTarget& t = target();
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = t.fresh(t.url);
    state.ResumeTiming();
    if (!ready || !t.loadDemo()) {
      state.SkipWithError("zade init-db or zade demo failed");
      break;
    }
  }
  state.counters["employees"] = kEmployees;
}

// PostgreSQL: psql restoring the data-only dump (COPY) of the loaded company.
void restorePostgresql(benchmark::State& state, DemoTarget& t) {
  std::string all;
  for (const auto& name : t.tables) all += (all.empty() ? "" : ",") + name;
  if (!t.fresh(t.url) || !t.loadDemo() || !run("pg_dump -a " + inQuotes(t.url) + " > " + inQuotes(t.dump.string()))) {
    state.SkipWithError("could not load and dump the demo company");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bool emptied = run("psql -X -q " + inQuotes(t.url) + " -c " + inQuotes("TRUNCATE " + all) + " >/dev/null");
    state.ResumeTiming();
    if (!emptied || !run("psql -X -q -1 -v ON_ERROR_STOP=1 " + inQuotes(t.url) + " -f " + inQuotes(t.dump.string()) +
                         " >/dev/null")) {
      state.SkipWithError("psql could not restore the dump");
      break;
    }
  }
}

// SQLite: the loaded company's rows copied into an emptied schema by INSERT ... SELECT, one
// statement a table (the name collation comes with the runtime's connection).
void restoreSqlite(benchmark::State& state, DemoTarget& t) {
  if (!t.fresh(t.url) || !t.loadDemo()) {
    state.SkipWithError("could not load the demo company");
    return;
  }
  std::string copyUrl = "sqlite:" + t.copy.string();
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = t.fresh(copyUrl);
    std::unique_ptr<Database> db = Database::open(copyUrl, 1);
    setDatabase(db.get());
    {
      Transaction tr;
      for (const TableDef* d : allTables()) execute("DELETE FROM " + d->code);
      tr.commit();
    }
    sql() << "ATTACH DATABASE " + inQuotes(t.file.string()) + " AS demo";
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("zade init-db failed");
      break;
    }
    {
      Transaction tr;
      for (const TableDef* d : allTables()) {
        std::string cols;
        for (const auto& f : d->fields)
          if (d->writable(f)) cols += (cols.empty() ? "" : ",") + std::string(f.name);
        execute("INSERT INTO main." + d->code + " (" + cols + ") SELECT " + cols + " FROM demo." + d->code);
      }
      tr.commit();
    }
    state.PauseTiming();
    sql() << "DETACH DATABASE demo";
    releaseConnection();
    setDatabase(nullptr);
    db.reset();
    state.ResumeTiming();
  }
}

void BM_DemoRestore(benchmark::State& state) {
  DemoTarget& t = target();
  if (t.pg) restorePostgresql(state, t);
  else restoreSqlite(state, t);
  state.counters["employees"] = kEmployees;
}

BENCHMARK(BM_DemoRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DemoLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

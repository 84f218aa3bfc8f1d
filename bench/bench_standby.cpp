// Reads on a standby: eight savings statement runs at once (ZADE:RPTEXTAHE, every plan, as
// BM_GrowthStatements runs one), each in a session of its own on a thread of its own, on the
// growth company; once with every read on the primary and once with the company's standby
// attached as `zade serve --standby` attaches it. Each reports the wall time of the eight runs
// and the CPU time the primary's server processes spent meanwhile, and the standby's.
//
// Runs when ZADE_BENCH_PG names the primary's server and ZADE_BENCH_STANDBY a streaming
// standby of it (the URL of any database there), both on this machine: the servers' CPU is
// read under /proc. A postmaster reaps each backend it forks, so its own time plus its reaped
// children's plus its living children's own covers every backend that ever ran on it.
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_company.h"
#include "host/web_server.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/report_frame.h"
#include "suite/data/database.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/scripted_display.h"
#include "suite/runtime/session.h"

namespace zade {
void Zade_RptExtAHE();
void (*volatile standbyModuleLink)() = &Zade_RptExtAHE;
namespace bench {
namespace {

constexpr int kRuns = 8;

// Fields of /proc/PID/stat, from the third (the state) on: the command name before it may hold
// blanks and parentheses. Empty when the process is gone.
std::vector<std::string> statFields(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> f;
  for (std::string w; rest >> w;) f.push_back(w);
  return f;
}
// Field `n` (numbered from 1, as proc(5) does) of those.
long statField(const std::vector<std::string>& f, size_t n) {
  return f.size() > n - 3 ? std::atol(f[n - 3].c_str()) : 0;
}

// The postmaster of the server `db` is on: the parent of one of its backends.
std::string postmasterOf(Database& db) {
  auto s = db.acquire();
  int backend = 0;
  *s << "SELECT pg_backend_pid()", soci::into(backend);
  return std::to_string(statField(statFields(std::to_string(backend)), 4));
}

// Seconds of CPU of a postmaster and every process it forked: its utime, stime, cutime and
// cstime (fields 14 to 17) and the utime and stime of its children still running.
double serverCpu(const std::string& postmaster) {
  auto own = statFields(postmaster);
  if (own.empty()) throw std::runtime_error("no se puede leer /proc/" + postmaster + "/stat");
  long ticks = statField(own, 14) + statField(own, 15) + statField(own, 16) + statField(own, 17);
  long parent = std::atol(postmaster.c_str());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    auto f = statFields(pid);
    if (statField(f, 4) == parent) ticks += statField(f, 14) + statField(f, 15);
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string companyName(long employees) { return "growth-" + std::to_string(employees); }

// The company's database opened as the server opens it, with its standby attached when
// `withStandby` (the server's default allowed lag); kept for the process.
Database& companyAsServed(long employees, bool withStandby) {
  static std::map<std::pair<long, bool>, std::unique_ptr<Database>> open;
  auto& db = open[{employees, withStandby}];
  if (!db) {
    db = Database::open(postgresDatabaseUrl(companyName(employees)));
    if (withStandby)
      db->attachStandby(Database::openLater(standbyDatabaseUrl(companyName(employees))),
                        std::chrono::seconds(host::HostConfig{}.standbyMaxLagSeconds));
  }
  return *db;
}

// One statement run of every plan in surname order, no date range, to its last page spooled
// (the printer as destination, no drawing), in a session of its own.
void statementRun(Database& db, int number, std::atomic<int>& failed) {
  try {
    Session session("bench-standby-" + std::to_string(number),
                    (std::filesystem::temp_directory_path() /
                     ("zade-bench-standby-" + std::to_string(::getpid()) + "-" + std::to_string(number)))
                        .string());
    signOnAdmin(session, db);
    ZGLO.RANGOF = 0;
    GLO.FILTRADO = "";
    GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    {
      ScriptedDisplay ui(session, 3600 * 1000);
      ui.start("ZADE:RPTEXTAHE");
      ui.waitIdle();
      ui.closeAll();
    }
    releaseConnection();
    setCurrentSession(nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: extracto %d: %s\n", number, e.what());
    ++failed;
  }
}

void BM_StandbyStatements(benchmark::State& state) {
  const long employees = state.range(0);
  const bool withStandby = state.range(1) != 0;
  if (!onPostgres() || standbyDatabaseUrl(companyName(employees)).empty()) {
    state.SkipWithError("necesita ZADE_BENCH_PG y ZADE_BENCH_STANDBY (una réplica de ese servidor en esta máquina)");
    return;
  }
  GrowthCompany& c = growthCompany(employees);
  releaseConnection();
  Database& db = companyAsServed(employees, withStandby);
  auto standbyDb = Database::open(standbyDatabaseUrl(companyName(employees)), 1);
  const std::string primary = postmasterOf(db), standby = postmasterOf(*standbyDb);
  if (withStandby && !db.readStandby()) {
    state.SkipWithError("la réplica no responde o va retrasada");
    return;
  }

  setDatabase(&db);
  ProcedureFn setUp = procedureNamed("O_GETDEV");
  registerProcedure("O_GETDEV", [](const std::vector<std::string>&) {
    KRF.DESTINO = "Impresora";
    KRF.NCOPIAS = 1;
    GLOBALREQUEST() = 0;
  });
  ReportFrame::drawPages = false;
  std::atomic<int> completed{0}, failed{0};
  std::atomic<long> pages{0};
  ReportFrame::afterRun = [&](ReportFrame& r) {
    if (r.completed) ++completed;
    pages += static_cast<long>(r.pageList.size());
  };
  double primaryCpu = 0, standbyCpu = 0;
  for (auto _ : state) {
    completed = 0;
    pages = 0;
    double primaryBefore = serverCpu(primary), standbyBefore = serverCpu(standby);
    {
      std::vector<std::jthread> runs;
      for (int i = 0; i < kRuns; ++i) runs.emplace_back(statementRun, std::ref(db), i, std::ref(failed));
    }
    primaryCpu += serverCpu(primary) - primaryBefore;
    standbyCpu += serverCpu(standby) - standbyBefore;
    if (completed != kRuns || failed) state.SkipWithError("un extracto no terminó");
  }
  ReportFrame::afterRun = nullptr;
  ReportFrame::drawPages = true;
  if (setUp) registerProcedure("O_GETDEV", setUp);
  setDatabase(c.db);
  auto perRun = [&](double seconds) {
    return benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
  };
  state.counters["primary_cpu_s"] = perRun(primaryCpu);
  state.counters["standby_cpu_s"] = perRun(standbyCpu);
  state.counters["plans"] = static_cast<double>(c.plans * kRuns);
  state.counters["pages"] = static_cast<double>(pages.load());
  state.SetLabel(std::string(withStandby ? "lecturas en la réplica" : "todo en el primario") + ", " +
                 std::to_string(kRuns) + " extractos a la vez");
}
BENCHMARK(BM_StandbyStatements)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace bench
}  // namespace zade

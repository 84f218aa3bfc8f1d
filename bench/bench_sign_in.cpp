// A burst of sign-ins: 200 browsers sign in at the same moment against an in-process server,
// each checking a real password hash (argon2id, 64 MiB a check). The server's peak memory
// during the burst is measured (VmHWM, reset before it) against what its setting allows:
// as many checks at once as CLAVESALAVEZ, 64 MiB each. Arg 0 is the default (the cores);
// Arg 200 lets every check run at once, as the server did before the limit.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "host/web_server.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/services/security.h"

namespace {

using Clock = std::chrono::steady_clock;

// VmHWM (the process's peak resident memory) in MiB; clearPeak() starts it over from now.
double peakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
bool clearPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

void BM_SignInBurst(benchmark::State& state) {
  const int browsers = 200, atOnce = static_cast<int>(state.range(0));
  auto dir = std::filesystem::temp_directory_path() / ("zade-bench-signin-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = zade::Database::open("sqlite:" + (dir / "z.db").string(), 32);
    db->createSchema();
    zade::setDatabase(db.get());
    // One real hash for every user: the check costs what a stored password costs.
    std::string hash = zade::hashPassword("clave-comun");
    {
      zade::Transaction tr;
      for (int i = 0; i < browsers; ++i)
        zade::execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
                      "VALUES (:u, :u2, 'G1', :h, '01', 1, 0)",
                      {"c" + std::to_string(i), "c" + std::to_string(i), hash});
      tr.commit();
    }
    zade::releaseConnection();
    zade::host::HostConfig config;
    config.passwordChecksAtOnce = atOnce;
    config.trustedProxies = "127.0.0.1";  // each browser has its own address, as behind nginx
    zade::host::WebServer server(config, (dir / "data").string(),
                                 std::string(ZADE_SOURCE_DIR) + "/web");
    if (!server.start("127.0.0.1", 0)) {
      state.SkipWithError("no se pudo escuchar");
      return;
    }
    // Connected beforehand, one after another: the burst is of sign-ins, not of connections.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < browsers; ++i) {
      auto c = std::make_unique<httplib::Client>("127.0.0.1", server.port());
      c->set_keep_alive(true);
      c->set_read_timeout(120, 0);
      c->Get("/api/health");
      clients.push_back(std::move(c));
    }
    double base = 0, peak = 0, seconds = 0;
    std::atomic<int> signedIn{0};
    for (auto _ : state) {
      if (!clearPeak()) {
        state.SkipWithError("/proc/self/clear_refs no se puede escribir");
        break;
      }
      base = peakMiB();
      std::latch go(browsers + 1);
      std::vector<std::thread> threads;
      for (int i = 0; i < browsers; ++i)
        threads.emplace_back([&, i] {
          httplib::Headers h{{"X-Forwarded-For", "10.0." + std::to_string(i) + ".1"}};
          std::string body = nlohmann::json{{"user", "c" + std::to_string(i)}, {"password", "clave-comun"}}.dump();
          go.arrive_and_wait();
          auto r = clients[i]->Post("/api/session", h, body, "application/json");
          if (r && r->status == 200) ++signedIn;
        });
      auto t0 = Clock::now();
      go.arrive_and_wait();
      for (auto& t : threads) t.join();
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      peak = peakMiB();
    }
    const double limit = static_cast<double>(server.passwordChecks().limit());
    state.counters["checks_at_once_setting"] = limit;
    state.counters["most_checks_at_once"] = server.passwordChecks().mostAtOnce();
    state.counters["signed_in"] = signedIn.load();
    state.counters["burst_s"] = seconds;
    state.counters["peak_over_base_MiB"] = peak - base;
    // Against what the setting allows: the checks it lets run at once, 64 MiB each.
    state.counters["peak_vs_allowed"] = (peak - base) / (limit * 64.0);
    clients.clear();
    server.stop(15000);
    zade::setDatabase(nullptr);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SignInBurst)->Arg(0)->Arg(4)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

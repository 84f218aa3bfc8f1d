// The web host under 50 signed-in sessions: an event round trip (posted until its new desktop
// comes back) against a bare HTTP round trip (a small static file) on the same server, both
// with every session also holding its long poll open as a browser does.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host/web_server.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/services/security.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Client {
  explicit Client(int port) : http("127.0.0.1", port) {
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(60, 0);
  }
  httplib::Client http;
  std::string cookie, csrf;
  int tree = 0;
  httplib::Headers headers() const { return {{"Cookie", cookie}, {"X-CSRF-Token", csrf}}; }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void BM_HttpEventRoundTrip50Sessions(benchmark::State& state) {
  const int sessions = 50, rounds = 40;
  auto dir = std::filesystem::temp_directory_path() / ("zade-bench-http-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = zade::Database::open("sqlite:" + (dir / "z.db").string(), 32);
  db->createSchema();
  zade::setDatabase(db.get());
  zade::execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
                "VALUES ('admin', 'Administrador', 'ADM', :h, '01', 1, 1)",
                {zade::hashPassword("clave")});
  zade::releaseConnection();
  zade::host::HostConfig config;
  config.sessionsPerUser = sessions;  // every session is the administrator's
  zade::host::WebServer server(config, (dir / "data").string(),
                                   (std::filesystem::path(__FILE__).parent_path().parent_path() / "web").string());
  if (!server.start("127.0.0.1", 0)) {
    state.SkipWithError("no se pudo escuchar");
    return;
  }
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < sessions; ++i) {
    auto c = std::make_unique<Client>(server.port());
    auto r = c->http.Post("/api/session", R"({"user":"admin","password":"clave"})", "application/json");
    if (!r || r->status != 200) {
      state.SkipWithError("no se pudo ingresar");
      return;
    }
    std::string set = r->get_header_value("Set-Cookie");
    c->cookie = set.substr(0, set.find(';'));
    c->csrf = json::parse(r->body)["csrf"];
    for (int k = 0; k < 200 && !c->tree; ++k) {
      auto d = json::parse(c->http.Get("/api/desktop", c->headers())->body);
      for (const auto& w : d["windows"])
        if (w["procedure"] == "XKHEM:TREEAPP" && !w["busy"].get<bool>()) c->tree = w["id"];
      if (!c->tree) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    clients.push_back(std::move(c));
  }
  // Each session's browser keeps a long poll open meanwhile.
  std::atomic<bool> stop{false};
  std::vector<std::thread> pollers;
  for (auto& c : clients)
    pollers.emplace_back([&, cookie = c->cookie] {
      httplib::Client p("127.0.0.1", server.port());
      p.set_read_timeout(60, 0);
      long long since = 0;
      while (!stop) {
        auto r = p.Get(("/api/desktop?since=" + std::to_string(since)).c_str(), {{"Cookie", cookie}});
        if (!r || r->status != 200) break;
        since = json::parse(r->body)["version"];
      }
    });

  std::vector<double> event, bare;
  std::mutex m;
  for (auto _ : state) {
    auto run = [&](bool events) {
      std::vector<std::thread> ts;
      for (auto& c : clients)
        ts.emplace_back([&, cp = c.get()] {
          std::vector<double> mine;
          for (int i = 0; i < rounds; ++i) {
            auto t0 = Clock::now();
            json e{{"type", "accepted"}, {"control", "?LOC:EXACT"}, {"value", i % 2 ? "1" : "0"}};
            httplib::Result r = events ? cp->http.Post(("/api/windows/" + std::to_string(cp->tree) + "/events").c_str(),
                                                       cp->headers(), e.dump(), "application/json")
                                       : cp->http.Get("/icon-raiz.svg", cp->headers());
            auto t1 = Clock::now();
            if (r && r->status == 200) mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
          }
          std::lock_guard<std::mutex> l(m);
          (events ? event : bare).insert((events ? event : bare).end(), mine.begin(), mine.end());
        });
      for (auto& t : ts) t.join();
    };
    run(false);
    run(true);
  }
  stop = true;
  // The pollers let go when the server closes the sessions.
  server.stop(5000);
  for (auto& t : pollers) t.join();
  zade::setDatabase(nullptr);
  db.reset();
  std::filesystem::remove_all(dir);

  state.counters["event_p50_ms"] = percentile(event, 0.50);
  state.counters["event_p99_ms"] = percentile(event, 0.99);
  state.counters["bare_p50_ms"] = percentile(bare, 0.50);
  state.counters["bare_p99_ms"] = percentile(bare, 0.99);
  double b99 = percentile(bare, 0.99);
  state.counters["p99_ratio"] = b99 > 0 ? percentile(event, 0.99) / b99 : 0;
  state.counters["events"] = static_cast<double>(event.size());
}

BENCHMARK(BM_HttpEventRoundTrip50Sessions)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

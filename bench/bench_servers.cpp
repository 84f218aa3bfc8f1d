// Several servers behind nginx against one: sessions signed in at once each open the savings
// register and send events back to back (the selection moved down its list a row at a time, a
// page read from the database every fifteen rows, a round trip through the window's own
// thread each) while holding a long poll open. Run by `ZADE_BENCH=1 scripts/test-servers.sh`, which starts two
// servers on one PostgreSQL behind nginx and names them in ZADE_BENCH_ONE (nginx in front of one
// of them) and ZADE_BENCH_TWO (nginx in front of both); without them the benchmark is skipped.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One server address as read from an environment variable; port 0 means none was read.
struct Target {
  std::string host;
  int port = 0;
};

// Splits at the last colon, so a host that itself contains colons stays whole: "localhost:8080"
// gives "localhost" and 8080. An unset or empty variable, a missing colon or a port that does not
// parse to a positive number returns false, and drive() then skips the benchmark.
bool target(const char* env, Target& t) {
  const char* v = std::getenv(env);
  if (!v || !*v) return false;
  std::string s = v;
  auto colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  t.host = s.substr(0, colon);
  t.port = std::atoi(s.c_str() + colon + 1);
  return t.port > 0;
}

struct Browser {
  explicit Browser(const Target& t) : http(t.host, t.port) {
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(60, 0);
  }
  httplib::Client http;
  std::vector<std::string> cookies;  // the session's and nginx's zade_nodo
  std::string csrf;
  int reg = 0;  // the register's window
  std::string cookieHeader() const {
    std::string c;
    for (const auto& k : cookies) c += (c.empty() ? "" : "; ") + k;
    return c;
  }
  httplib::Headers headers() const { return {{"Cookie", cookieHeader()}, {"X-CSRF-Token", csrf}}; }
};

// Takes the vector by value because it sorts it. The rank is rounded to the nearest index: ten
// values at 0.50 give 0.5 * 9 + 0.5 = 5, the sixth smallest. No values give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void drive(benchmark::State& state, const char* env) {
  Target t;
  if (!target(env, t)) {
    state.SkipWithError("sin servidores: corra ZADE_BENCH=1 scripts/test-servers.sh");
    return;
  }
  const int sessions = static_cast<int>(state.range(0)), rounds = 200;
  const char* password = std::getenv("ZADE_BENCH_PASSWORD");
  std::string body = json{{"user", "admin"}, {"password", password ? password : "clave-admin"}}.dump();
  std::vector<std::unique_ptr<Browser>> browsers;
  for (int i = 0; i < sessions; ++i) {
    auto b = std::make_unique<Browser>(t);
    auto r = b->http.Post("/api/session", body, "application/json");
    if (!r || r->status != 200) {
      state.SkipWithError("no se pudo ingresar");
      return;
    }
    for (const auto& [k, v] : r->headers)
      if (k == "Set-Cookie" && v.find('=') != std::string::npos && v.find('=') + 1 < v.find(';'))
        b->cookies.push_back(v.substr(0, v.find(';')));
    b->csrf = json::parse(r->body)["csrf"];
    // The register opened as the menu would open it; its list takes the events.
    auto started = b->http.Post("/api/procedures", b->headers(), json{{"name", "TNHE:BRWAHE"}}.dump(), "application/json");
    if (!started || started->status != 202) {
      state.SkipWithError("no se pudo abrir el registro de ahorros");
      return;
    }
    for (int k = 0; k < 300 && !b->reg; ++k) {
      auto d = b->http.Get("/api/desktop", b->headers());
      json desktop = d && d->status == 200 ? json::parse(d->body) : json::object();
      if (desktop.contains("windows"))
        for (const auto& w : desktop["windows"])
          if (w["procedure"] == "TNHE:BRWAHE" && !w["busy"].get<bool>()) b->reg = w["id"];
      if (!b->reg) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!b->reg) {
      state.SkipWithError("el registro de ahorros no abrió");
      return;
    }
    browsers.push_back(std::move(b));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> pollers;
  for (auto& b : browsers)
    pollers.emplace_back([&, cookie = b->cookieHeader()] {
      // A browser keeps its long poll's connection from one answer to the next.
      httplib::Client p(t.host, t.port);
      p.set_keep_alive(true);
      p.set_read_timeout(60, 0);
      long long since = 0;
      while (!stop) {
        auto r = p.Get(("/api/desktop?since=" + std::to_string(since)).c_str(), {{"Cookie", cookie}});
        if (!r || r->status != 200) break;
        since = json::parse(r->body)["version"];
      }
    });
  // One untimed event each, one session after the other: the connections through nginx to the
  // server are open before the burst. Opened all at once they would overflow the server's
  // queue of connections to accept, and the kernel's retries (1 s, then 3 s) would time
  // TCP's back-off, not the servers.
  for (auto& b : browsers) {
    json e{{"type", "newselection"}, {"control", "?List"}, {"row", 0}};
    b->http.Post(("/api/windows/" + std::to_string(b->reg) + "/events").c_str(), b->headers(), e.dump(), "application/json");
  }
  std::vector<double> times;
  std::mutex m;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<std::thread> ts;
    for (auto& b : browsers)
      ts.emplace_back([&, bp = b.get()] {
        std::vector<double> mine;
        for (int i = 0; i < rounds; ++i) {
          // Down the first 60 plans and back to the top: a new page every 15 rows.
          json e{{"type", "newselection"}, {"control", "?List"}, {"row", (i + 1) % 60}};
          auto s = Clock::now();
          auto r = bp->http.Post(("/api/windows/" + std::to_string(bp->reg) + "/events").c_str(), bp->headers(), e.dump(),
                                 "application/json");
          if (r && r->status == 200) mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
        }
        std::lock_guard<std::mutex> l(m);
        times.insert(times.end(), mine.begin(), mine.end());
      });
    for (auto& th : ts) th.join();
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // Signing out ends the sessions and lets the long polls go.
  for (auto& b : browsers) b->http.Delete("/api/session", b->headers());
  stop = true;
  for (auto& p : pollers) p.join();
  state.counters["sessions"] = sessions;
  state.counters["events"] = static_cast<double>(times.size());
  state.counters["p50_ms"] = percentile(times, 0.50);
  state.counters["p99_ms"] = percentile(times, 0.99);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["events_per_s"] = seconds > 0 ? static_cast<double>(times.size()) / seconds : 0;
}

void BM_ServersOneServer(benchmark::State& state) { drive(state, "ZADE_BENCH_ONE"); }
void BM_ServersTwoBehindNginx(benchmark::State& state) { drive(state, "ZADE_BENCH_TWO"); }

// Wall-clock time is needed because the requests run on other threads while the main one waits in
// join.
BENCHMARK(BM_ServersOneServer)->Arg(50)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServersTwoBehindNginx)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The web host under load, each figure against its baseline in the same run:
// - 50 signed-in sessions: an event round trip (posted until its new desktop comes back)
//   against a bare HTTP round trip (a small static file), every session also holding its long
//   poll open as a browser does;
// - 500 browser-like sessions (a long poll and a kept-alive connection each, an event every
//   half second or so) against 10;
// - 10 sessions with 300 sockets open meanwhile that send their head a line a second, against
//   the same 10 without them;
// - 50 clerks looping on the savings register of a 100,000-employee company against one.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/web_server.h"
#include "bench_company.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/services/security.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One signed-in browser: its connection, its credentials and the window its events go to. Each
// timed run uses a client from one thread only.
struct Client {
  explicit Client(int port) : http("127.0.0.1", port) {
    // The connection is reused and small packets are sent at once, so neither reconnecting nor
    // Nagle's delay blurs the round trips.
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(60, 0);
  }
  httplib::Client http;
  std::string cookie, csrf;
  // Zero means the window has not been found yet; the sign-in loop repeats while it is zero.
  int tree = 0;
  httplib::Headers headers() const { return {{"Cookie", cookie}, {"X-CSRF-Token", csrf}}; }
};

// Takes a copy because it sorts. The index is rounded to the nearest rank: with 2000 samples and p
// = 0.99, 1979.01 + 0.5 is cut to 1979. No samples give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Each of `clients` threads at once makes `rounds` bare round trips, then the same number of
// event round trips: `call(client, round, events)` makes one; only answers 200 are timed, and
// `took(client, answer)` reads an event's answer after the clock stopped. A few of each go
// first untimed, so what the set-up left running has ended.
struct RoundTrips {
  std::vector<double> event, bare;
  size_t refused = 0;
  size_t answerBytes = 0;  // of the timed events' answers
};
RoundTrips bareThenEvents(size_t clients, int rounds, const std::function<httplib::Result(size_t, int, bool)>& call,
                          const std::function<void(size_t, const httplib::Response&)>& took = {}) {
  RoundTrips out;
  std::mutex m;
  constexpr int kWarmUp = 5;
  {
    std::vector<std::thread> ts;
    for (size_t k = 0; k < clients; ++k)
      ts.emplace_back([&, k] {
        for (int i = 0; i < 2 * kWarmUp; ++i)
          if (auto r = call(k, i, i >= kWarmUp); r && r->status == 200 && i >= kWarmUp && took) took(k, *r);
      });
    for (auto& t : ts) t.join();
  }
  for (bool events : {false, true}) {
    std::vector<std::thread> ts;
    for (size_t k = 0; k < clients; ++k)
      ts.emplace_back([&, k] {
        std::vector<double> mine;
        size_t bad = 0, bytes = 0;
        for (int i = 0; i < rounds; ++i) {
          auto t0 = Clock::now();
          httplib::Result r = call(k, i, events);
          auto t1 = Clock::now();
          if (r && r->status == 200) {
            mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (events) bytes += r->body.size();
            if (events && took) took(k, *r);
          } else {
            ++bad;
          }
        }
        std::lock_guard<std::mutex> l(m);
        auto& all = events ? out.event : out.bare;
        all.insert(all.end(), mine.begin(), mine.end());
        out.refused += bad;
        out.answerBytes += bytes;
      });
    for (auto& t : ts) t.join();
  }
  return out;
}

void roundTripCounters(benchmark::State& state, const RoundTrips& t) {
  state.counters["event_p50_ms"] = percentile(t.event, 0.50);
  state.counters["event_p99_ms"] = percentile(t.event, 0.99);
  state.counters["bare_p50_ms"] = percentile(t.bare, 0.50);
  state.counters["bare_p99_ms"] = percentile(t.bare, 0.99);
  state.counters["p99_ratio"] = percentile(t.event, 0.99) / std::max(percentile(t.bare, 0.99), 1e-9);
  state.counters["events"] = static_cast<double>(t.event.size());
  state.counters["refused"] = static_cast<double>(t.refused);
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
                                   std::string(ZADE_SOURCE_DIR) + "/web");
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

  RoundTrips trips;
  for (auto _ : state)
    trips = bareThenEvents(clients.size(), rounds, [&](size_t k, int i, bool events) {
      Client& c = *clients[k];
      if (!events) return c.http.Get("/icon-raiz.svg", c.headers());
      json e{{"type", "accepted"}, {"control", "?LOC:EXACT"}, {"value", i % 2 ? "1" : "0"}};
      return c.http.Post(("/api/windows/" + std::to_string(c.tree) + "/events").c_str(), c.headers(), e.dump(), "application/json");
    });
  stop = true;
  // The pollers let go when the server closes the sessions.
  server.stop(5000);
  for (auto& t : pollers) t.join();
  zade::setDatabase(nullptr);
  db.reset();
  std::filesystem::remove_all(dir);

  roundTripCounters(state, trips);
}

// One iteration already holds thousands of requests. Wall time is used because the work happens in
// other threads, which the main thread's CPU time would miss.
BENCHMARK(BM_HttpEventRoundTrip50Sessions)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Browser-like sessions ---------------------------------------------------------------------

// A server over a database with `users` users (b000, b001, ... all with the same password,
// administrators), as many browsers as wanted may sign in: every connection comes from the
// loopback address, so its per-address limit is raised out of the way.
struct Bench {
  std::filesystem::path dir;
  std::unique_ptr<zade::Database> db;
  std::unique_ptr<zade::host::WebServer> server;
  std::mutex m;

  Bench(const std::string& name, int users, const std::string& dbUrl = {}) {
    dir = std::filesystem::temp_directory_path() / ("zade-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = zade::Database::open(dbUrl.empty() ? "sqlite:" + (dir / "z.db").string() : dbUrl, 64);
    if (dbUrl.empty()) db->createSchema();
    zade::setDatabase(db.get());
    std::string hash = zade::hashPassword("clave");
    zade::Transaction tr;
    zade::execute("DELETE FROM ZSYUSR WHERE USUARIO LIKE 'b%'");
    for (int i = 0; i < users; ++i)
      zade::execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
                    "VALUES (:u, 'Medida', 'ADM', :h, '01', 1, 1)",
                    {user(i), hash});
    tr.commit();
    zade::releaseConnection();
    zade::host::HostConfig config;
    config.connectionsPerAddress = 100000;
    server = std::make_unique<zade::host::WebServer>(config, (dir / "data").string(),
                                                    std::string(ZADE_SOURCE_DIR) + "/web");
  }
  ~Bench() {
    server->stop(5000);
    server.reset();
    zade::setDatabase(nullptr);
    db.reset();
    std::filesystem::remove_all(dir);
  }
  static std::string user(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "b%03d", i);
    return b;
  }
};

// One browser: a kept-alive connection for its calls and one for its long poll, on a thread of
// its own that follows the desktop's version as the client does.
struct Browser {
  explicit Browser(int port) : port(port), calls("127.0.0.1", port) {
    calls.set_keep_alive(true);
    calls.set_tcp_nodelay(true);
    calls.set_read_timeout(60, 0);
  }
  ~Browser() {
    if (poller.joinable()) poller.join();
  }
  int port;
  httplib::Client calls;
  std::string cookie, csrf;
  int tree = 0;
  std::thread poller;
  // The desktop version the browser holds, followed by its long poll: sent as `base`, answers
  // carry only what changed since.
  std::atomic<long long> held{0};
  httplib::Headers headers() const { return {{"Cookie", cookie}, {"X-CSRF-Token", csrf}}; }

  bool signIn(const std::string& user) {
    auto r = calls.Post("/api/session", json{{"user", user}, {"password", "clave"}}.dump(), "application/json");
    if (!r || r->status != 200) return false;
    std::string set = r->get_header_value("Set-Cookie");
    cookie = set.substr(0, set.find(';'));
    csrf = json::parse(r->body)["csrf"];
    tree = idleWindow("XKHEM:TREEAPP");
    return tree != 0;
  }
  // The id of the procedure's window once its thread waits, 0 when it does not come.
  int idleWindow(const std::string& procedure, long long since = 0) {
    for (int k = 0; k < 400; ++k) {
      auto r = calls.Get(("/api/desktop?since=" + std::to_string(since)).c_str(), headers());
      if (!r || r->status != 200) return 0;
      json d = json::parse(r->body);
      for (const auto& w : d["windows"])
        if (w["procedure"] == procedure && !w["busy"].get<bool>()) return w["id"];
      since = d["version"];
    }
    return 0;
  }
  void follow(const std::atomic<bool>& stop, bool delta = false) {
    poller = std::thread([this, &stop, delta] {
      httplib::Client p("127.0.0.1", port);
      p.set_read_timeout(60, 0);
      long long since = 0;
      while (!stop) {
        std::string path = "/api/desktop?since=" + std::to_string(since);
        if (delta && since) path += "&base=" + std::to_string(since) + "&client=pagina";
        auto r = p.Get(path.c_str(), {{"Cookie", cookie}});
        if (!r || r->status != 200) break;
        since = json::parse(r->body)["version"];
        held = since;
      }
    });
  }
  // One event on the tree, in milliseconds until its new desktop came back; negative when refused.
  double event(int i) {
    auto t0 = Clock::now();
    json e{{"type", "accepted"}, {"control", "?LOC:EXACT"}, {"value", i % 2 ? "1" : "0"}};
    auto r = calls.Post(("/api/windows/" + std::to_string(tree) + "/events").c_str(), headers(), e.dump(), "application/json");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return r && r->status == 200 ? ms : -1;
  }
};

// Signs in browsers[from..to) as users from..to, a few at a time (each sign-in hashes).
bool signInAll(std::vector<std::unique_ptr<Browser>>& browsers, size_t from, size_t to, const std::atomic<bool>& stop,
               bool delta = false) {
  std::atomic<size_t> next{from};
  std::atomic<bool> ok{true};
  std::vector<std::thread> ts;
  for (int k = 0; k < 8; ++k)
    ts.emplace_back([&] {
      for (size_t i; (i = next++) < to;)
        if (!browsers[i]->signIn(Bench::user(static_cast<int>(i)))) ok = false;
    });
  for (auto& t : ts) t.join();
  for (size_t i = from; i < to; ++i) browsers[i]->follow(stop, delta);
  return ok;
}

// Every browser of the first `n` makes `rounds` events, each after a pause drawn from
// [thinkMs/2, 3 thinkMs/2]; the round trips in milliseconds.
std::vector<double> clicking(std::vector<std::unique_ptr<Browser>>& browsers, size_t n, int rounds, int thinkMs,
                             size_t& refused) {
  std::vector<double> all;
  std::mutex m;
  std::atomic<size_t> bad{0};
  std::vector<std::thread> ts;
  for (size_t b = 0; b < n; ++b)
    ts.emplace_back([&, b] {
      std::mt19937 rng(static_cast<unsigned>(b * 7919 + 1));
      std::uniform_int_distribution<int> think(thinkMs / 2, thinkMs * 3 / 2);
      std::vector<double> mine;
      for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(think(rng)));
        double ms = browsers[b]->event(i);
        if (ms >= 0) mine.push_back(ms);
        else ++bad;
      }
      std::lock_guard<std::mutex> l(m);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  for (auto& t : ts) t.join();
  refused += bad;
  return all;
}

void BM_HttpBrowserSessions(benchmark::State& state) {
  const size_t few = 10, many = 500;
  const int rounds = 30, thinkMs = 500;
  Bench bench("browsers", static_cast<int>(many));
  if (!bench.server->start("127.0.0.1", 0)) return state.SkipWithError("no se pudo escuchar");
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<Browser>> browsers;
  for (size_t i = 0; i < many; ++i) browsers.push_back(std::make_unique<Browser>(bench.server->port()));
  size_t refused = 0;
  std::vector<double> tenLat, manyLat;
  for (auto _ : state) {
    if (!signInAll(browsers, 0, few, stop)) return state.SkipWithError("no se pudo ingresar");
    tenLat = clicking(browsers, few, rounds, thinkMs, refused);
    if (!signInAll(browsers, few, many, stop)) return state.SkipWithError("no se pudo ingresar");
    manyLat = clicking(browsers, many, rounds, thinkMs, refused);
  }
  stop = true;
  bench.server->stop(5000);
  browsers.clear();
  state.counters["p99_10_ms"] = percentile(tenLat, 0.99);
  state.counters["p99_500_ms"] = percentile(manyLat, 0.99);
  state.counters["p50_10_ms"] = percentile(tenLat, 0.50);
  state.counters["p50_500_ms"] = percentile(manyLat, 0.50);
  state.counters["p99_ratio"] = percentile(manyLat, 0.99) / std::max(percentile(tenLat, 0.99), 1e-9);
  state.counters["events"] = static_cast<double>(tenLat.size() + manyLat.size());
  state.counters["refused"] = static_cast<double>(refused);
}

BENCHMARK(BM_HttpBrowserSessions)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sockets that open and send their head a line a second, as long as the server keeps them;
// each one it closes is opened again.
class SlowHeaders {
 public:
  SlowHeaders(int port, int count) : port_(port), fds_(static_cast<size_t>(count), -1) {
    thread_ = std::thread([this] { run(); });
  }
  ~SlowHeaders() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  size_t opened() const { return opened_; }

 private:
  int open() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    ++opened_;
    return fd;
  }
  bool line(int fd, const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0; }
  void run() {
    std::unique_lock<std::mutex> l(m_);
    for (int tick = 0; !stop_; ++tick) {
      for (int& fd : fds_) {
        if (fd >= 0 && !line(fd, "X-Lento-" + std::to_string(tick) + ": a\r\n")) {
          ::close(fd);
          fd = -1;
        }
        if (fd < 0 && (fd = open()) >= 0 && !line(fd, "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
          ::close(fd);
          fd = -1;
        }
      }
      cv_.wait_for(l, std::chrono::seconds(1), [&] { return stop_; });
    }
  }
  int port_;
  std::vector<int> fds_;
  std::atomic<size_t> opened_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

void BM_HttpSlowHeaders(benchmark::State& state) {
  const size_t sessions = 10;
  const int rounds = 100, thinkMs = 100, slow = 300;
  Bench bench("slow", static_cast<int>(sessions));
  if (!bench.server->start("127.0.0.1", 0)) return state.SkipWithError("no se pudo escuchar");
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<Browser>> browsers;
  for (size_t i = 0; i < sessions; ++i) browsers.push_back(std::make_unique<Browser>(bench.server->port()));
  if (!signInAll(browsers, 0, sessions, stop)) return state.SkipWithError("no se pudo ingresar");
  size_t refused = 0, opened = 0;
  std::vector<double> alone, besides;
  for (auto _ : state) {
    alone = clicking(browsers, sessions, rounds, thinkMs, refused);
    SlowHeaders attack(bench.server->port(), slow);
    // The sockets are all open and talking before the sessions click again.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    besides = clicking(browsers, sessions, rounds, thinkMs, refused);
    opened = attack.opened();
  }
  stop = true;
  bench.server->stop(5000);
  browsers.clear();
  state.counters["p99_alone_ms"] = percentile(alone, 0.99);
  state.counters["p99_slow_ms"] = percentile(besides, 0.99);
  state.counters["p99_ratio"] = percentile(besides, 0.99) / std::max(percentile(alone, 0.99), 1e-9);
  state.counters["slow_sockets_opened"] = static_cast<double>(opened);
  state.counters["refused"] = static_cast<double>(refused);
}

BENCHMARK(BM_HttpSlowHeaders)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Clerks on the register ---------------------------------------------------------------------

// A demo company on SQLite, made once into the temporary folder under `name` and reused; its
// URL, empty when it could not be made.
std::string sqliteDemoCompany(const std::string& name, long employees) {
  auto file = std::filesystem::temp_directory_path() / name;
  std::string url = "sqlite:" + file.string();
  if (!std::filesystem::exists(file)) {
    if (zade::host::cmdInitDb(url, "clave-de-la-medida", false) != 0 || zade::host::cmdDemo(url, employees, 1) != 0) {
      std::filesystem::remove(file);
      return {};
    }
  }
  return url;
}

// The demo company of 100,000 employees, made once into the temporary folder and reused.
std::string clerksCompany() {
  if (zade::bench::onPostgres()) {
    // ZADE_BENCH_PG: a database of its own on that server, made again unless it holds the
    // company whole.
    std::string url = zade::bench::postgresDatabaseUrl("clerks-100000");
    bool whole = false;
    {
      auto db = zade::Database::open(url, 1);
      if (db->hasSchema()) {
        zade::setDatabase(db.get());
        std::vector<std::string> row;
        whole = zade::queryRow("SELECT COUNT(*) FROM EMP", {}, row) && row[0] == "100000" &&
                zade::queryRow("SELECT COUNT(*) FROM ZSYUSR WHERE USUARIO = 'admin'", {}, row) && row[0] == "1";
        zade::releaseConnection();
        zade::setDatabase(nullptr);
      }
      if (!whole) zade::bench::emptyPostgresSchema(*db);
    }
    if (!whole && (zade::host::cmdInitDb(url, "clave-de-la-medida", false) != 0 || zade::host::cmdDemo(url, 100000, 1) != 0))
      return {};
    return url;
  }
  return sqliteDemoCompany("zade-bench-clerks-100000.db", 100000);
}

// A clerk's cycle on the register: open it, type an employee in the locator, close it; the
// milliseconds until the closed window's thread let go.
double registerCycle(Browser& b, const std::string& employee) {
  auto t0 = Clock::now();
  auto failed = [](const char* step, const httplib::Result& r) {
    std::fprintf(stderr, "ciclo fallido en %s: %d\n", step, r ? r->status : -1);
    return -1.0;
  };
  auto r = b.calls.Post("/api/procedures", b.headers(), R"({"name":"TNHE:BRWAHE"})", "application/json");
  if (!r || r->status != 202) return failed("abrir", r);
  int id = b.idleWindow("TNHE:BRWAHE", json::parse(r->body)["version"].get<long long>() - 1);
  if (!id) return failed("esperar la ventana", r);
  std::string path = "/api/windows/" + std::to_string(id) + "/events";
  r = b.calls.Post(path.c_str(), b.headers(), json{{"type", "accepted"}, {"control", "?AHE:EMPLEADO"}, {"value", employee}}.dump(),
                   "application/json");
  if (!r || r->status != 200) return failed("buscar", r);
  r = b.calls.Post(path.c_str(), b.headers(), R"({"type":"close"})", "application/json");
  if (!r || (r->status != 200 && r->status != 202 && r->status != 404)) return failed("cerrar", r);
  // Taken while the list was still counting (202): the cycle ends when the window is gone.
  for (long long since = 0; r->status == 202;) {
    r = b.calls.Get(("/api/desktop?since=" + std::to_string(since)).c_str(), b.headers());
    if (!r || r->status != 200) return failed("esperar el cierre", r);
    json d = json::parse(r->body);
    bool open = false;
    for (const auto& w : d["windows"]) open = open || w["id"] == id;
    if (!open) break;
    since = d["version"];
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_HttpRegisterClerks(benchmark::State& state) {
  const size_t clerks = 50;
  std::string url = clerksCompany();
  if (url.empty()) return state.SkipWithError("no se pudo hacer la empresa de demostración");
  Bench bench("clerks", static_cast<int>(clerks), url);
  std::vector<std::string> employees;
  {
    // About a hundred employees spread over the register.
    for (auto& row : zade::queryRows("SELECT EMPLEADO FROM EMP WHERE TRIM(EMPLEADO) LIKE '%137' ORDER BY EMPLEADO", {}))
      employees.push_back(row[0]);
    zade::releaseConnection();
  }
  if (employees.empty()) return state.SkipWithError("la empresa no tiene empleados");
  if (!bench.server->start("127.0.0.1", 0)) return state.SkipWithError("no se pudo escuchar");
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<Browser>> browsers;
  for (size_t i = 0; i < clerks; ++i) browsers.push_back(std::make_unique<Browser>(bench.server->port()));
  if (!signInAll(browsers, 0, clerks, stop)) return state.SkipWithError("no se pudo ingresar");
  size_t failed = 0;
  auto loop = [&](size_t n, int cycles) {
    std::vector<double> all;
    std::mutex m;
    std::vector<std::thread> ts;
    for (size_t c = 0; c < n; ++c)
      ts.emplace_back([&, c] {
        std::vector<double> mine;
        size_t bad = 0;
        for (int i = 0; i < cycles; ++i) {
          double ms = registerCycle(*browsers[c], employees[(c * 31 + static_cast<size_t>(i) * 17) % employees.size()]);
          if (ms >= 0) mine.push_back(ms);
          else ++bad;
        }
        std::lock_guard<std::mutex> l(m);
        all.insert(all.end(), mine.begin(), mine.end());
        failed += bad;
      });
    for (auto& t : ts) t.join();
    return all;
  };
  std::vector<double> one, fifty;
  for (auto _ : state) {
    loop(1, 5);  // the first openings warm the files and the statements
    one = loop(1, 100);
    fifty = loop(clerks, 20);
  }
  stop = true;
  bench.server->stop(5000);
  browsers.clear();
  state.counters["p99_1_ms"] = percentile(one, 0.99);
  state.counters["p99_50_ms"] = percentile(fifty, 0.99);
  state.counters["p50_1_ms"] = percentile(one, 0.50);
  state.counters["p50_50_ms"] = percentile(fifty, 0.50);
  state.counters["p99_ratio"] = percentile(fifty, 0.99) / std::max(percentile(one, 0.99), 1e-9);
  state.counters["cycles"] = static_cast<double>(one.size() + fifty.size());
  state.counters["failed"] = static_cast<double>(failed);
}

BENCHMARK(BM_HttpRegisterClerks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- A clerk's desktop ---------------------------------------------------------------------------

// A clerk's desktop as it stands most of the day: the menu tree, the savings register (the
// window the events go to) and, on a thread of its own, the class register with a class open
// in its form. Returns the savings register's id once its list is counted (the desktop quiet),
// 0 when something did not open.
int openClerkDesktop(Browser& b) {
  auto start = [&](const char* procedure) {
    auto r = b.calls.Post("/api/procedures", b.headers(), json{{"name", procedure}}.dump(), "application/json");
    if (!r || r->status != 202) return 0;
    return b.idleWindow(procedure, json::parse(r->body)["version"].get<long long>() - 1);
  };
  int classes = start("TNHE:BRWCHE");
  if (!classes) return 0;
  auto r = b.calls.Post(("/api/windows/" + std::to_string(classes) + "/events").c_str(), b.headers(),
                        R"({"type":"accepted","control":"?Change"})", "application/json");
  if (!r || r->status != 200 || !b.idleWindow("TNHE:FRMCHE")) return 0;
  int id = start("TNHE:BRWAHE");
  for (long long since = 0; id;) {
    auto d = b.calls.Get(("/api/desktop?since=" + std::to_string(since)).c_str(), b.headers());
    if (!d || d->status != 200) return 0;
    json desk = json::parse(d->body);
    for (const auto& w : desk["windows"])
      if (w["id"] == id)
        for (const auto& c : w["controls"])
          if (c["name"] == "?List" && c.contains("count") && !w["busy"].get<bool>()) return id;
    since = desk["version"];
  }
  return id;
}

// 50 sessions, each on a clerk's desktop with its long poll open; 50 client threads at once
// make 40 round trips each: a bare round trip (a small static file), then an event on the
// register (the highlight moved to another row of its list, answered once its thread waits).
// Argument 1: the browsers say which version they hold (`base`) and which page they are
// (`client`), as the client does: answers carry what changed since, and the long poll does not
// send again what an event's answer carried; 0: every answer the whole desktop, the long poll
// answering every change. `answer_bytes` is the mean size of an event's answer.
void BM_HttpEventRoundTripClerkDesktop(benchmark::State& state) {
  const bool delta = state.range(0) != 0;
  const size_t sessions = 50;
  const int rounds = 40;
  // The demo company of 1,000 employees.
  std::string url = sqliteDemoCompany("zade-bench-desktop-1000.db", 1000);
  if (url.empty()) return state.SkipWithError("no se pudo hacer la empresa de demostración");
  Bench bench("desktop", static_cast<int>(sessions), url);
  if (!bench.server->start("127.0.0.1", 0)) return state.SkipWithError("no se pudo escuchar");
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<Browser>> browsers;
  for (size_t i = 0; i < sessions; ++i) browsers.push_back(std::make_unique<Browser>(bench.server->port()));
  if (!signInAll(browsers, 0, sessions, stop, delta)) return state.SkipWithError("no se pudo ingresar");
  std::vector<int> registers;
  for (auto& b : browsers) {
    int id = openClerkDesktop(*b);
    if (!id) return state.SkipWithError("no se pudo abrir el escritorio del empleado");
    registers.push_back(id);
  }
  RoundTrips trips;
  for (auto _ : state)
    trips = bareThenEvents(sessions, rounds, [&](size_t k, int i, bool events) {
      Browser& b = *browsers[k];
      if (!events) return b.calls.Get("/icon-raiz.svg", b.headers());
      std::string path = "/api/windows/" + std::to_string(registers[k]) + "/events";
      if (delta) path += "?base=" + std::to_string(b.held.load()) + "&client=pagina";
      json e{{"type", "newselection"}, {"control", "?List"}, {"row", 1 + (i % 2)}};
      return b.calls.Post(path.c_str(), b.headers(), e.dump(), "application/json");
    }, [&](size_t k, const httplib::Response& r) {
      Browser& b = *browsers[k];
      long long v = json::parse(r.body)["version"];
      if (v > b.held) b.held = v;
    });
  stop = true;
  bench.server->stop(5000);
  browsers.clear();
  roundTripCounters(state, trips);
  state.counters["answer_bytes"] = trips.event.empty() ? 0 : static_cast<double>(trips.answerBytes) / static_cast<double>(trips.event.size());
}

BENCHMARK(BM_HttpEventRoundTripClerkDesktop)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

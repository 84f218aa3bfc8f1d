// The sign-in under attack and under load, on loopback: guesses sent all at once get no more
// password checks than the allowance, across two servers on one database; a success clears
// the user's count but never the address's (password spraying); one user's correct sign-ins at
// once all get in; a burst of sign-ins is hashed
// a set number at a time, each answered; a user's sessions stay within their cap; and only
// the host names the server answers to reach it.
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/web_server.h"
#include "suite/data/query.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

using nlohmann::json;

// A hash as the sign-in checks it, cheaper than the stored ones so a test of hundreds of
// sign-ins stays short, yet long enough that checks left unlimited would overlap.
std::string quickHash(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  EXPECT_EQ(crypto_pwhash_str(out, password.c_str(), password.size(), 2, 8u << 20), 0);
  return out;
}

class SignInTest : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    ASSERT_EQ(sodium_init() < 0, false);
    addUser("ana", "G1", false);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'ana'", {quickHash("clave-ana")});
    releaseConnection();
  }
  void TearDown() override {
    for (auto& s : servers) s->stop(5000);
    servers.clear();
    for (auto& d : dirs) std::filesystem::remove_all(d);
    ZadeTest::TearDown();
  }
  host::WebServer& start(const host::HostConfig& config = {}) {
    dirs.push_back((std::filesystem::temp_directory_path() /
                    ("zade-signin-" + std::to_string(::getpid()) + "-" + std::to_string(++counter())))
                       .string());
    servers.push_back(std::make_unique<host::WebServer>(config, dirs.back(), std::string(ZADE_SOURCE_DIR) + "/web"));
    EXPECT_TRUE(servers.back()->start("127.0.0.1", 0));
    return *servers.back();
  }
  static httplib::Result post(int port, const std::string& user, const std::string& password,
                              httplib::Headers headers = {}, const std::string& type = "application/json") {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    return c.Post("/api/session", headers, json{{"user", user}, {"password", password}}.dump(), type);
  }
  static int status(const httplib::Result& r) { return r ? r->status : -1; }
  // Browsers for a burst, connected one after another beforehand, so the burst is of
  // requests and not of connections (the listen queue is another matter).
  // Every client signs in at the same moment, client i as user(i); how many got in.
  static int signInsAtOnce(std::vector<std::unique_ptr<httplib::Client>>& clients,
                           const std::function<std::string(int)>& user, const std::string& password) {
    const int n = static_cast<int>(clients.size());
    std::latch go(n);
    std::atomic<int> signedIn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        if (status(clients[i]->Post("/api/session", body(user(i), password), "application/json")) == 200) ++signedIn;
      });
    for (auto& t : threads) t.join();
    return signedIn;
  }
  static std::vector<std::unique_ptr<httplib::Client>> connected(int port, int n) {
    std::vector<std::unique_ptr<httplib::Client>> out;
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
      c->set_keep_alive(true);
      c->set_read_timeout(60, 0);
      EXPECT_EQ(status(c->Get("/api/health")), 200);
      out.push_back(std::move(c));
    }
    return out;
  }
  static std::string body(const std::string& user, const std::string& password) {
    return json{{"user", user}, {"password", password}}.dump();
  }
  std::vector<std::unique_ptr<host::WebServer>> servers;
  std::vector<std::string> dirs;
};

// All at once, half on each server: the lock was read before the check and the failure written
// after, so every guess used to be checked before the first refusal.
TEST_F(SignInTest, GuessesSentAllAtOnceGetNoMoreChecksThanTheAllowance) {
  host::WebServer& a = start();
  host::WebServer& b = start();
  const int guesses = 64;
  auto toA = connected(a.port(), guesses / 2), toB = connected(b.port(), guesses / 2);
  std::latch go(guesses);
  std::atomic<int> refused{0}, waiting{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < guesses; ++i)
    threads.emplace_back([&, i] {
      httplib::Client& c = *(i % 2 ? toA : toB)[i / 2];
      go.arrive_and_wait();
      int s = status(c.Post("/api/session", body("ana", "mala-" + std::to_string(i)), "application/json"));
      (s == 401 ? refused : s == 429 ? waiting : other)++;

    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(refused.load(), host::SignInGuard::kFreeAttempts) << "each 401 is a password checked";
  EXPECT_EQ(waiting.load(), guesses - host::SignInGuard::kFreeAttempts);
  EXPECT_EQ(a.passwordChecks().checked() + b.passwordChecks().checked(), host::SignInGuard::kFreeAttempts);
  std::vector<std::string> row;
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:ana'", {}, row));
  EXPECT_EQ(row[0], std::to_string(host::SignInGuard::kFreeAttempts)) << "the refused ones count nothing";
  releaseConnection();
}

// Guesses at as many names at once from one address: the address's allowance holds as the
// user's does, and the guesses beyond it, having waited for those being checked, are refused.
TEST_F(SignInTest, GuessesAtManyNamesAtOnceFromOneAddressGetNoMoreChecksThanItsAllowance) {
  host::WebServer& w = start();
  const int guesses = 64;
  auto clients = connected(w.port(), guesses);
  std::latch go(guesses);
  std::atomic<int> refused{0}, waiting{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < guesses; ++i)
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      int s = status(clients[i]->Post("/api/session", body("nombre" + std::to_string(i), "clave-comun"), "application/json"));
      (s == 401 ? refused : s == 429 ? waiting : other)++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(refused.load(), host::SignInGuard::kFreeAttempts);
  EXPECT_EQ(waiting.load(), guesses - host::SignInGuard::kFreeAttempts);
  EXPECT_EQ(w.passwordChecks().checked(), host::SignInGuard::kFreeAttempts);
}

// Colleagues behind one address (an office's NAT) who sign in at the same moment all get in:
// those beyond the allowance wait for the ones being checked instead of being refused.
TEST_F(SignInTest, ColleaguesBehindOneAddressSigningInAtOnceAllGetIn) {
  const int colleagues = 24;
  std::string hash = quickHash("clave-comun");
  {
    Transaction tr;
    for (int i = 0; i < colleagues; ++i) {
      addUser("c" + std::to_string(i), "G1", false);
      execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = :u", {hash, "c" + std::to_string(i)});
    }
    tr.commit();
  }
  releaseConnection();
  host::WebServer& w = start();
  auto clients = connected(w.port(), colleagues);
  EXPECT_EQ(signInsAtOnce(clients, [](int i) { return "c" + std::to_string(i); }, "clave-comun"), colleagues);
  std::vector<std::string> row;
  if (queryRow("SELECT FALLAS, BLOQUEO_HASTA FROM ZSYING WHERE LLAVE = 'a:127.0.0.1'", {}, row)) {
    EXPECT_EQ(row[0], "0") << "every attempt was given back";
    EXPECT_EQ(std::stod(row[1]), 0.0);
  }
  releaseConnection();
}

// One user signing in from many browsers at the same moment, every password right: the checks
// beyond the allowance used to be refused as failed ones; they wait their turn and all get in.
TEST_F(SignInTest, OneUsersCorrectSignInsAtOnceAllGetIn) {
  host::WebServer& w = start();
  const int browsers = 10;
  auto clients = connected(w.port(), browsers);
  EXPECT_EQ(signInsAtOnce(clients, [](int) { return std::string("ana"); }, "clave-ana"), browsers);
  std::vector<std::string> row;
  EXPECT_FALSE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:ana'", {}, row)) << "no failure is left counted";
  releaseConnection();
}

// One address guessing at many names, signing in to an account of its own now and then: the
// success used to wipe the address's failures, so it was never stopped.
TEST_F(SignInTest, SprayingNamesFromOneAddressIsStoppedAndSuccessesDoNotClearIt) {
  host::WebServer& w = start();
  int failures = 0, firstWait = -1;
  for (int i = 0; i < 40 && firstWait < 0; ++i) {
    bool own = i % 4 == 3;
    int s = status(post(w.port(), own ? "ana" : "nombre" + std::to_string(i), own ? "clave-ana" : "clave-comun"));
    if (s == 429) firstWait = i;
    else EXPECT_EQ(s, own ? 200 : 401) << i;
    if (s == 401) ++failures;
  }
  EXPECT_EQ(failures, host::SignInGuard::kFreeAttempts);
  ASSERT_GE(firstWait, 0) << "the address was never stopped";
  EXPECT_EQ(status(post(w.port(), "ana", "clave-ana")), 429) << "the address waits, whoever it signs in as";

  // A success clears the user's own count and nothing of the address's.
  execute("UPDATE ZSYING SET BLOQUEO_HASTA = 0");
  execute("DELETE FROM ZSYING WHERE LLAVE LIKE 'a:%'");
  releaseConnection();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status(post(w.port(), "ana", "mala")), 401);
  EXPECT_EQ(status(post(w.port(), "ana", "clave-ana")), 200);
  std::vector<std::string> row;
  EXPECT_FALSE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:ana'", {}, row));
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'a:127.0.0.1'", {}, row));
  EXPECT_EQ(row[0], "3");
  // The address's failures fade with time: after the quiet time its next attempt starts over.
  execute("UPDATE ZSYING SET ULTIMO = ULTIMO - :q", {std::to_string(host::SignInGuard::kQuietSeconds + 1)});
  releaseConnection();
  EXPECT_EQ(status(post(w.port(), "nadie", "x")), 401);
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'a:127.0.0.1'", {}, row));
  EXPECT_EQ(row[0], "1");
  releaseConnection();
}

// 200 browsers sign in at once, each from its own address behind the balancer: every one is
// answered and signed in, and no more passwords are hashed at once than the setting allows.
TEST_F(SignInTest, ABurstOfSignInsIsHashedAFewAtATimeAndAllAreAnswered) {
  const int browsers = 200;
  std::string hash = quickHash("clave-comun");
  {
    Transaction tr;
    for (int i = 0; i < browsers; ++i) {
      std::string name = "c" + std::to_string(i);
      addUser(name, "G1", false);
      execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = :u", {hash, name});
    }
    tr.commit();
  }
  releaseConnection();
  host::HostConfig config;
  config.passwordChecksAtOnce = 3;
  config.trustedProxies = "127.0.0.1";
  host::WebServer& w = start(config);
  auto clients = connected(w.port(), browsers);
  std::latch go(browsers);
  std::atomic<int> signedIn{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < browsers; ++i)
    threads.emplace_back([&, i] {
      httplib::Headers h{{"X-Forwarded-For", "198.51.100.7, 10.0." + std::to_string(i) + ".1"}};
      go.arrive_and_wait();
      auto r = clients[i]->Post("/api/session", h, body("c" + std::to_string(i), "clave-comun"), "application/json");
      if (status(r) == 200) ++signedIn;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(signedIn.load(), browsers);
  EXPECT_EQ(w.passwordChecks().checked(), browsers);
  EXPECT_LE(w.passwordChecks().mostAtOnce(), 3);
  EXPECT_EQ(w.passwordChecks().mostAtOnce(), 3) << "the burst did fill every slot";
  EXPECT_EQ(w.sessionCount(), static_cast<size_t>(browsers));
}

// The fourth sign-in of a user allowed three sessions ends the one idle longest, which is not
// always the oldest: a session in use stays.
TEST_F(SignInTest, AUsersSessionsStayWithinTheCapAndTheLongestIdleEndsFirst) {
  host::HostConfig config;
  config.sessionsPerUser = 3;
  host::WebServer& w = start(config);
  struct Browser {
    std::string cookie, csrf;
  } b[4];
  auto signIn = [&](Browser& x) {
    auto r = post(w.port(), "ana", "clave-ana");
    ASSERT_EQ(status(r), 200);
    std::string set = r->get_header_value("Set-Cookie");
    x.cookie = set.substr(0, set.find(';'));
    x.csrf = json::parse(r->body)["csrf"];
  };
  auto alive = [&](const Browser& x) {
    httplib::Client c("127.0.0.1", w.port());
    return status(c.Get("/api/session", {{"Cookie", x.cookie}})) == 200;
  };
  for (int i = 0; i < 3; ++i) signIn(b[i]);
  // The first browser acts after the other two signed in.
  httplib::Client c("127.0.0.1", w.port());
  EXPECT_EQ(status(c.Post("/api/procedures", {{"Cookie", b[0].cookie}, {"X-CSRF-Token", b[0].csrf}},
                          R"({"name":"NO:EXISTE"})", "application/json")),
            404);
  signIn(b[3]);
  EXPECT_TRUE(alive(b[0]));
  EXPECT_FALSE(alive(b[1])) << "the session idle longest ends";
  EXPECT_TRUE(alive(b[2]));
  EXPECT_TRUE(alive(b[3]));
  EXPECT_EQ(w.sessionCount(), 3u);
}

// Only "application/json" in its media type passes for a sign-in's body.
TEST_F(SignInTest, TheSignInsMediaTypeIsParsedNotSearched) {
  host::WebServer& w = start();
  EXPECT_EQ(status(post(w.port(), "ana", "clave-ana", {}, "Application/JSON")), 200);
  EXPECT_EQ(status(post(w.port(), "ana", "clave-ana", {}, "application/json; charset=UTF-8")), 200);
  EXPECT_EQ(status(post(w.port(), "ana", "clave-ana", {}, "text/plain;charset=application/json")), 403);
  EXPECT_EQ(w.passwordChecks().checked(), 2) << "a refused body is never checked";
}

// A page of another site whose name points at this server (DNS rebinding) reaches no route,
// not even the client's files; the names the server answers to do.
TEST_F(SignInTest, RequestsForAnotherHostNameAreAnswered421) {
  host::WebServer& w = start();
  host::HostConfig named;
  named.allowedHosts = "nomina.example.com, zade-2";
  host::WebServer& n = start(named);
  char machine[256] = {};
  ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
  struct Case {
    host::WebServer* server;
    std::string host;
    int status;
  } cases[] = {
      {&w, "127.0.0.1:" + std::to_string(w.port()), 200},
      {&w, "localhost:" + std::to_string(w.port()), 200},
      {&w, "LocalHost", 200},
      {&w, std::string(machine) + ":" + std::to_string(w.port()), 200},
      {&w, "rebind.evil.example:" + std::to_string(w.port()), 421},
      {&w, "127.0.0.1.evil.example", 421},
      {&w, "", 421},
      {&n, "nomina.example.com", 200},  // behind a balancer: the name browsers use
      {&n, "ZADE-2:8443", 200},
      {&n, "127.0.0.1:" + std::to_string(n.port()), 200},  // its own address stays
      {&n, "otro.example.com", 421},
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", c.server->port());
    for (const char* path : {"/api/health", "/app.js", "/api/session"}) {
      auto r = client.Get(path, {{"Host", c.host}});
      int s = status(r);
      if (c.status == 200) {
        EXPECT_NE(s, 421) << c.host << " " << path;
      }
      else EXPECT_EQ(s, 421) << c.host << " " << path;
    }
  }
  auto r = httplib::Client("127.0.0.1", w.port()).Post("/api/session", {{"Host", "evil.example"}},
                                                        R"({"user":"ana","password":"clave-ana"})", "application/json");
  EXPECT_EQ(status(r), 421);
  EXPECT_EQ(w.passwordChecks().checked(), 0);
}

}  // namespace
}  // namespace zade::test

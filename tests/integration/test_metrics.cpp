// The server's figures for monitoring: served on their own listener only, counting what the
// server did, and never carrying a user, an employee, a path with ids or an address in a label.
#include <httplib.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <nlohmann/json.hpp>

#include "host/web_server.h"
#include "suite/core/metrics.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/window_manager.h"
#include "support/web_server_test.h"
#include "support/metrics_probe.h"

namespace zade::test {
namespace {

using nlohmann::json;

// A form a clerk types an employee's code into, as the module's forms are.
class MetricsTestWindow : public WindowManager {
 public:
  MetricsTestWindow() {
    window.procedure = "TEST:METRICAS";
    window.caption = "Prueba";
    entry("?Empleado", "@s20", employee);
    button("?Close", "Salir");
  }
  // Accepting "?Empleado" changes nothing here and leaves the window open, so a test can send it a
  // value and still find the window running; "?Close" is what ends it.
  Level takeAccepted(Control& c) override {
    if (c.name == "?Close") postClose();
    return Level::Benign;
  }
  std::string employee;
};
// Registered while the program's statics are built, before any test runs, so the server can start
// the form by this name. Each start builds its own window.
ProcedureRegistration rMetrics("TEST:METRICAS", [](const std::vector<std::string>&) { MetricsTestWindow().run(); });

// label name -> the values it takes anywhere in the exposition
std::multimap<std::string, std::string> labelsOf(const std::string& text) {
  std::multimap<std::string, std::string> out;
  // The value part takes a backslash together with the character after it, so an escaped quote
  // does not end the value early. The raw string needs its own delimiter because the pattern
  // itself contains a parenthesis followed by a quote.
  std::regex label(R"re(([a-zA-Z_]+)="((?:[^"\\]|\\.)*)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), label), end; it != end; ++it) out.emplace((*it)[1], (*it)[2]);
  return out;
}

TEST(MetricsLabels, OnlyProcedureNamesPass) {
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {
      {"TNHE:BRWAHE", true},       {"AHE600", true},          {"ZADE:GENTESODEV", true},
      {"ana", false},              {"Juan Pérez", false},     {"0001234", false},  // an employee's code
      {"192.168.0.10", false},     {"/api/files/12", false},  {"", false},
      {"TNHE:FRMAHE ana", false},  {"A234567890123456789012345678901234567890X", false},
  };
  for (const auto& c : cases) EXPECT_EQ(metrics::procedureLabel(c.name), c.kept ? c.name : "otro") << c.name;
}

class MetricsServer : public WebServerTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    addUser("maria.lopez", "", true);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'maria.lopez'", {hashPassword("clave-maria")});
    releaseConnection();
    serve();
    // Port 0 lets the system pick a free one, which metricsPort() then tells. A failed assertion
    // here keeps the test body from running.
    ASSERT_TRUE(server->startMetrics("127.0.0.1", 0));
  }
  // Empty both when nothing answers and when the status is not 200, so a caller must check for
  // empty before trusting that a name is absent from the text.
  std::string scrape() {
    httplib::Client c("127.0.0.1", server->metricsPort());
    auto r = c.Get("/metrics");
    return r && r->status == 200 ? r->body : std::string();
  }
};

TEST_F(MetricsServer, AreServedOnTheirOwnAddressOnly) {
  httplib::Client metricsPort("127.0.0.1", server->metricsPort());
  auto r = metricsPort.Get("/metrics");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), metrics::kContentType);
  EXPECT_NE(r->body.find("zade_build_info{version="), std::string::npos);
  EXPECT_NE(r->body.find("process_resident_memory_bytes"), std::string::npos);
  // A page of another site whose name points here does not read them.
  auto rebound = metricsPort.Get("/metrics", {{"Host", "otro-sitio.example:80"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 421);
  // The public listener, behind the balancer, has no such route.
  httplib::Client publicPort("127.0.0.1", server->port());
  auto open = publicPort.Get("/metrics");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 404);
}

TEST_F(MetricsServer, CountWhatHappenedAndNoLabelNamesAPersonOrAnAddress) {
  std::string before = scrape();
  httplib::Client http("127.0.0.1", server->port());
  auto signIn = [&](const std::string& user, const std::string& password) {
    return http.Post("/api/session", json{{"user", user}, {"password", password}}.dump(), "application/json");
  };
  ASSERT_EQ(signIn("pedro.gomez", "mala")->status, 401);
  auto ok = signIn("maria.lopez", "clave-maria");
  ASSERT_EQ(ok->status, 200);
  std::string set = ok->get_header_value("Set-Cookie");
  // Cutting at the first semicolon drops the cookie's attributes: "a=b; Path=/" is sent back as
  // "a=b". The token comes from the body of the same answer.
  httplib::Headers h{{"Cookie", set.substr(0, set.find(';'))}, {"X-CSRF-Token", json::parse(ok->body)["csrf"]}};
  ASSERT_EQ(http.Post("/api/procedures", h, json{{"name", "TEST:METRICAS"}}.dump(), "application/json")->status, 202);
  int window = 0;
  // The 202 does not mean the window is there yet, so the desktop is asked up to 100 times, 20 ms
  // apart, until the window is listed and no longer busy. Zero stands for not found.
  for (int i = 0; i < 100 && !window; ++i) {
    json desktop = json::parse(http.Get("/api/desktop", h)->body);
    for (const auto& w : desktop["windows"])
      if (w["procedure"] == "TEST:METRICAS" && !w["busy"].get<bool>()) window = w["id"];
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(window, 0);
  std::string events = "/api/windows/" + std::to_string(window) + "/events";
  auto typed = http.Post(events, h, json{{"type", "accepted"}, {"control", "?Empleado"}, {"value", "E77123"}}.dump(),
                         "application/json");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->status, 200);
  // The id is there to be looked for later: the request must be counted under its route's pattern,
  // and 4242 must appear in no label.
  EXPECT_EQ(http.Get("/api/files/4242", h)->status, 404);

  std::string after = scrape();
  ASSERT_FALSE(after.empty());
  // Growth between the two scrapes is compared, so counts from before do not matter. A negative
  // first reading is taken as 0: with -1 before and 1 after, the growth is 1 and not 2.
  for (const auto& [series, grew] : std::vector<std::pair<std::string, double>>{
           {R"(zade_sign_ins_total{outcome="ingreso"})", 1},
           {R"(zade_sign_ins_total{outcome="rechazo"})", 1},
           {R"(zade_events_duration_seconds_count{procedure="TEST:METRICAS"})", 1},
           {R"(zade_procedure_threads{procedure="TEST:METRICAS"})", 1},
           {R"s(zade_http_requests_total{code="4xx",method="GET",route="/api/files/(\\d{1,9})"})s", 1},
       })
    EXPECT_GE(seriesValue(after, series) - std::max(0.0, seriesValue(before, series)), grew) << series;
  EXPECT_EQ(seriesValue(after, "zade_sessions_signed_in"), 1);

  std::regex procedureForm("[A-Z0-9_:]+|otro");
  // Goes over every label of the exposition, not just the series checked above, so a leak in an
  // unrelated figure fails too.
  for (const auto& [name, value] : labelsOf(after)) {
    for (const char* personal : {"maria", "pedro", "E77123", "4242", "127.0.0.1"})
      EXPECT_EQ(value.find(personal), std::string::npos) << name << "=" << value;
    if (name == "procedure" || name == "report") {
      EXPECT_TRUE(std::regex_match(value, procedureForm)) << value;
    }
    if (name == "route") {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // value begins with a slash.
      EXPECT_TRUE(value == "ninguna" || value.rfind("/", 0) == 0) << value;
    }
  }
}

// A statement the database refuses is counted by its kind, and a transaction left without its
// commit as rolled back.
class MetricsDatabase : public ZadeTest {};

TEST_F(MetricsDatabase, RefusedStatementsByKindAndRollbacksAreCounted) {
  auto failed = [](const char* kind) {
    return seriesNow(std::string("zade_db_statements_failed_total{kind=\"") + kind + "\"}");
  };
  struct Case {
    const char* what;
    const char* statement;
    const char* kind;
  } cases[] = {
      {"a user who exists already", "INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
                                    "VALUES ('admin', 'otro', '', '', '01', 1, 0)", "restriccion"},
      {"a table that does not exist", "UPDATE NO_EXISTE SET X = 1", "otra"},
  };
  for (const auto& c : cases) {
    // Both kinds are read around each statement, so one counted under the wrong kind, or under
    // both, fails.
    double constraint = failed("restriccion"), other = failed("otra");
    EXPECT_THROW(execute(c.statement), DbError) << c.what;
    EXPECT_EQ(failed("restriccion") - constraint, std::string(c.kind) == "restriccion" ? 1 : 0) << c.what;
    EXPECT_EQ(failed("otra") - other, std::string(c.kind) == "otra" ? 1 : 0) << c.what;
  }
  double rolledBack = seriesNow("zade_db_transactions_rolled_back_total");
  {
    // Leaving the block destroys the transaction uncommitted, which is the one rollback expected
    // below; the committed one after it must add none.
    Transaction tr;
    execute("UPDATE ZSYUSR SET NOMBRE = 'cambiado' WHERE USUARIO = 'admin'");
  }
  {
    Transaction tr;
    execute("UPDATE ZSYUSR SET NOMBRE = 'grabado' WHERE USUARIO = 'admin'");
    tr.commit();
  }
  EXPECT_EQ(seriesNow("zade_db_transactions_rolled_back_total") - rolledBack, 1);
}

// A thread that finds every connection of the pool taken is counted while it waits, and its
// wait is timed once it has one.
TEST(MetricsPool, AWaitForAConnectionIsCounted) {
  auto file = std::filesystem::temp_directory_path() / ("zade-metrics-pool-" + std::to_string(::getpid()) + ".db");
  // With a pool of one, the lease held below is enough to make the second thread wait.
  auto db = Database::open("sqlite:" + file.string(), 1);
  auto waits = [] { return seriesNow("zade_db_pool_wait_seconds_count"); };
  double before = waits();
  // Held through a pointer so that the lease can be given back at a chosen moment, before the
  // scope ends.
  auto held = std::make_unique<ConnectionLease>(db->acquire());
  std::thread second([&] { ConnectionLease l = db->acquire(); });
  // Waits up to about 2 seconds for the thread to be seen waiting. Releasing the lease sooner
  // could let it find the connection free and never wait.
  for (int i = 0; i < 200 && seriesNow("zade_db_pool_waiting") < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(seriesNow("zade_db_pool_waiting"), 1);
  // Must come before the join: the thread cannot finish until it gets this connection.
  held.reset();
  second.join();
  // Exactly one more: the first lease found the connection free and counts as no wait.
  EXPECT_EQ(waits(), before + 1);
  EXPECT_EQ(seriesNow("zade_db_pool_waiting"), 0);
  db.reset();
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace zade::test

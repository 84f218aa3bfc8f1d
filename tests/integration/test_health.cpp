// GET /api/health as a load balancer asks it: no session, a plain answer with the database's
// state and the server's load, and nothing that names a user, a token or a database address.
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/web_server.h"
#include "suite/data/query.h"
#include "support/web_server_test.h"
#include "support/pg_cluster.h"

namespace zade::test {
namespace {

using nlohmann::json;

class Health : public WebServerTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'admin'", {hashPassword("clave-admin")});
    releaseConnection();
    serve();
  }
  json health(httplib::Client& c, int& status, std::string& raw) {
    auto r = c.Get("/api/health");
    status = r ? r->status : -1;
    raw = r ? r->body : "";
    EXPECT_TRUE(r && r->get_header_value("Set-Cookie").empty()) << "asking for health opens no session";
    return r ? json::parse(r->body, nullptr, false) : json();
  }
};

TEST_F(Health, AnswersWithoutASessionAndCountsTheServersWorkButNoSecret) {
  httplib::Client c("127.0.0.1", server->port());
  int status = 0;
  std::string raw;
  json h = health(c, status, raw);
  ASSERT_EQ(status, 200) << raw;
  EXPECT_EQ(h["status"], "ok");
  EXPECT_TRUE(h["database"]["reachable"].get<bool>());
  EXPECT_EQ(h["database"]["engine"], database().engineName());
  EXPECT_EQ(h["sessions"], 0);
  EXPECT_EQ(h["procedures"], 0);
  EXPECT_EQ(h["version"], kZadeVersion);

  // A clerk signs in: the menu tree runs as a procedure of the new session.
  auto r = c.Post("/api/session", json{{"user", "admin"}, {"password", "clave-admin"}}.dump(), "application/json");
  ASSERT_TRUE(r && r->status == 200);
  std::string cookie = r->get_header_value("Set-Cookie");
  std::string token = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  std::string csrf = json::parse(r->body)["csrf"];
  for (int i = 0; i < 100 && h["procedures"] == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h = health(c, status, raw);
  }
  EXPECT_EQ(h["sessions"], 1);
  EXPECT_EQ(h["procedures"], 1);
  for (const std::string& secret : {token, csrf, std::string("admin"), database().url(), dataDir})
    EXPECT_EQ(raw.find(secret), std::string::npos) << "the answer shows " << secret;
}

// A database whose schema is not this program's (an older copy restored under the server)
// cannot serve a sign-in: health says which schema it found and which it expects, with 503.
TEST_F(Health, SchemaOfAnotherVersionIsReportedAsUnusable) {
  httplib::Client c("127.0.0.1", server->port());
  int status = 0;
  std::string raw;
  json h = health(c, status, raw);
  EXPECT_EQ(h["schema"], (json{{"found", Database::kSchemaVersion}, {"expected", Database::kSchemaVersion}}));
  execute("UPDATE ZSYVER SET NUMERO = 1");
  releaseConnection();
  h = health(c, status, raw);
  EXPECT_EQ(status, 503) << raw;
  EXPECT_EQ(h["status"], "error");
  EXPECT_TRUE(h["database"]["reachable"].get<bool>());
  EXPECT_EQ(h["schema"]["found"], 1);
  EXPECT_EQ(h["schema"]["expected"], Database::kSchemaVersion);
}

// The database server restarted under idle pooled connections: the next health probe and the
// next sign-in succeed at once.
TEST_F(Health, ServerRestartCostsNoProbeAndNoSignIn) {
  if (!canRestartCluster()) GTEST_SKIP() << "needs ZADE_TEST_PG_DIR, the folder of the ZADE_TEST_PG cluster";
  httplib::Client c("127.0.0.1", server->port());
  int status = 0;
  std::string raw;
  for (int i = 0; i < 3; ++i) health(c, status, raw);
  auto r = c.Post("/api/session", json{{"user", "admin"}, {"password", "clave-admin"}}.dump(), "application/json");
  ASSERT_TRUE(r && r->status == 200);
  restartCluster();
  health(c, status, raw);
  EXPECT_EQ(status, 200) << raw;
  r = c.Post("/api/session", json{{"user", "admin"}, {"password", "clave-admin"}}.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
}

}  // namespace
}  // namespace zade::test

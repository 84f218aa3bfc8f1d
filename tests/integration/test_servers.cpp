// Two web servers on one database, as behind a load balancer: what one server learns that the
// other must honour lives in the database, never in a server's memory. Here the sign-in guard:
// failures made on either server add up, and a success on either clears the user's.
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/web_server.h"
#include "suite/data/query.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

using nlohmann::json;

class TwoServers : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    addUser("ana", "G1", false);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'ana'", {hashPassword("clave-ana")});
    releaseConnection();
    for (int i = 0; i < 2; ++i) {
      dirs[i] = (std::filesystem::temp_directory_path() /
                 ("zade-servers-" + std::to_string(::getpid()) + "-" + std::to_string(i)))
                    .string();
      servers[i] = std::make_unique<host::WebServer>(host::HostConfig{}, dirs[i], std::string(ZADE_SOURCE_DIR) + "/web");
      ASSERT_TRUE(servers[i]->start("127.0.0.1", 0));
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (servers[i]) servers[i]->stop(5000);
      servers[i].reset();
      std::filesystem::remove_all(dirs[i]);
    }
    ZadeTest::TearDown();
  }
  int signIn(int server, const std::string& user, const std::string& password) {
    httplib::Client c("127.0.0.1", servers[server]->port());
    auto r = c.Post("/api/session", json{{"user", user}, {"password", password}}.dump(), "application/json");
    return r ? r->status : -1;
  }
  std::unique_ptr<host::WebServer> servers[2];
  std::string dirs[2];
};

TEST_F(TwoServers, TheSignInGuardCountsFailuresOnBoth) {
  // Four failures on each: either server alone would still let the fifth try through.
  for (int i = 0; i < host::SignInGuard::kFreeAttempts - 1; ++i) EXPECT_EQ(signIn(i % 2, "ana", "mala"), 401);
  EXPECT_EQ(signIn(1, "ana", "mala"), 401);
  EXPECT_EQ(signIn(0, "ana", "clave-ana"), 429) << "the failures made on the other server count here";
  EXPECT_EQ(signIn(1, "ana", "clave-ana"), 429);
  // The lock names no secret and holds in the database, where a restarted server finds it.
  std::vector<std::string> row;
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:ana'", {}, row));
  EXPECT_EQ(row[0], std::to_string(host::SignInGuard::kFreeAttempts));
  releaseConnection();

  // Once the wait is over, a success on one server clears the user's count for both; the
  // address keeps its failures, which fade only with time.
  execute("UPDATE ZSYING SET BLOQUEO_HASTA = 0");
  releaseConnection();
  EXPECT_EQ(signIn(1, "ana", "clave-ana"), 200);
  EXPECT_FALSE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:ana'", {}, row));
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'a:127.0.0.1'", {}, row));
  EXPECT_EQ(row[0], std::to_string(host::SignInGuard::kFreeAttempts));
  releaseConnection();
}

// Behind nginx every sign-in comes from the balancer's address: the browser's is taken from
// X-Forwarded-For, but only when the peer is a balancer the configuration names.
TEST_F(TwoServers, TheBrowsersAddressComesOnlyFromATrustedBalancer) {
  host::HostConfig trusting;
  trusting.trustedProxies = "10.9.9.9, 127.0.0.1";
  std::string dir = dirs[0] + "-proxy";
  host::WebServer behind(trusting, dir, std::string(ZADE_SOURCE_DIR) + "/web");
  ASSERT_TRUE(behind.start("127.0.0.1", 0));
  auto fail = [](int port, const std::string& forwarded) {
    httplib::Client c("127.0.0.1", port);
    httplib::Headers h{{"X-Forwarded-For", forwarded}};
    auto r = c.Post("/api/session", h, json{{"user", "ana"}, {"password", "mala"}}.dump(), "application/json");
    return r ? r->status : -1;
  };
  EXPECT_EQ(fail(behind.port(), "203.0.113.7, 198.51.100.2"), 401);
  EXPECT_EQ(fail(servers[0]->port(), "192.0.2.44"), 401);
  auto keys = queryRows("SELECT LLAVE FROM ZSYING WHERE LLAVE LIKE 'a:%' ORDER BY LLAVE", {});
  releaseConnection();
  behind.stop(5000);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(keys.size(), 2u);
  // The trusted balancer's last hop counts; the untrusted server ignores the header.
  EXPECT_EQ(keys[0][0], "a:127.0.0.1");
  EXPECT_EQ(keys[1][0], "a:198.51.100.2");
}

}  // namespace
}  // namespace zade::test

// The standby of a PostgreSQL database: reads of read-only work go there, transactions and
// writes stay on the primary, and a standby that is down or lagging sends the reads back with
// a log line. Runs when ZADE_TEST_STANDBY names a streaming standby of ZADE_TEST_PG.
#include <gtest/gtest.h>
#include <httplib.h>
#include <soci/soci.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "../support/fixture.h"
#include "host/web_server.h"
#include "suite/core/log.h"

namespace zade::test {
namespace {

const char* standbyUrl() {
  const char* s = std::getenv("ZADE_TEST_STANDBY");
  return s && *s && onPostgres() ? s : nullptr;
}

// Whether the thread's connection, as sql() gives it now, is the standby's.
bool readsStandby() {
  int recovering = 0;
  sql() << "SELECT CASE WHEN pg_is_in_recovery() THEN 1 ELSE 0 END", soci::into(recovering);
  return recovering == 1;
}

class StandbyTest : public ZadeTest {
 protected:
  void SetUp() override {
    if (!standbyUrl()) GTEST_SKIP() << "sin ZADE_TEST_STANDBY";
    ZadeTest::SetUp();
    logRedirect(&logged);
  }
  void TearDown() override {
    logRedirect(nullptr);
    if (standbyUrl()) ZadeTest::TearDown();
  }
  void attach(const std::string& url, std::chrono::milliseconds maxLag) {
    db->attachStandby(Database::openLater(url, 4), maxLag, std::chrono::milliseconds(0));
  }
  std::ostringstream logged;
};

TEST_F(StandbyTest, ReadOnlyWorkReadsTheStandbyAndEverythingElseThePrimary) {
  attach(standbyUrl(), std::chrono::seconds(30));
  EXPECT_FALSE(readsStandby());
  {
    ReadOnlyWork work;
    EXPECT_TRUE(readsStandby());
    {
      // A transaction, and every read inside it, runs on the primary.
      Transaction t;
      EXPECT_FALSE(readsStandby());
      execute("INSERT INTO ZSYVER (COMPONENTE, NUMERO) VALUES ('PRUEBA', 1)", {});
      t.commit();
    }
    // A write outside a transaction goes to the primary too (the standby would refuse it).
    EXPECT_EQ(execute("UPDATE ZSYVER SET NUMERO = 2 WHERE COMPONENTE = 'PRUEBA'", {}), 1);
    EXPECT_TRUE(readsStandby());
  }
  EXPECT_FALSE(readsStandby());
  int n = 0;
  sql() << "SELECT NUMERO FROM ZSYVER WHERE COMPONENTE = 'PRUEBA'", soci::into(n);
  EXPECT_EQ(n, 2);
  EXPECT_NE(logged.str().find("leen de la réplica"), std::string::npos) << logged.str();
}

TEST_F(StandbyTest, AStandbyThatIsDownSendsTheReadsBack) {
  // Nothing listens on port 1: as a standby that was stopped.
  attach("postgresql://postgres@127.0.0.1:1/zade_test?connect_timeout=2", std::chrono::seconds(30));
  ReadOnlyWork work;
  EXPECT_FALSE(readsStandby());
  EXPECT_EQ(db->standbyLag(), -1);
  EXPECT_NE(logged.str().find("no responde; las lecturas vuelven a la base de datos principal"), std::string::npos)
      << logged.str();
}

TEST_F(StandbyTest, ALaggingStandbySendsTheReadsBack) {
  attach(standbyUrl(), std::chrono::milliseconds(0));
  auto other = Database::open(standbyUrl(), 1);
  ConnectionLease lease = other->acquire();
  soci::session& standby = *lease;
  standby << "SELECT pg_wal_replay_pause()";
  struct Resume {
    soci::session& s;
    ~Resume() { s << "SELECT pg_wal_replay_resume()"; }
  } resume{standby};
  // A change the standby receives and does not replay.
  {
    Transaction t;
    execute("INSERT INTO ZSYVER (COMPONENTE, NUMERO) VALUES ('RETRASO', 1)", {});
    t.commit();
  }
  releaseConnection();
  int behind = 0;
  for (int i = 0; i < 100 && !behind; ++i) {
    standby << "SELECT CASE WHEN pg_last_wal_receive_lsn() > pg_last_wal_replay_lsn() THEN 1 ELSE 0 END",
        soci::into(behind);
    if (!behind) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(behind, 1);
  ReadOnlyWork work;
  EXPECT_FALSE(readsStandby());
  EXPECT_GT(db->standbyLag(), 0);
  EXPECT_NE(logged.str().find("de retraso (máximo 0.0 s); las lecturas vuelven"), std::string::npos) << logged.str();
}

TEST_F(StandbyTest, TheMetricsGiveTheStandbysLag) {
  attach(standbyUrl(), std::chrono::seconds(30));
  auto dir = (std::filesystem::temp_directory_path() / ("zade-standby-" + std::to_string(::getpid()))).string();
  host::WebServer server(host::HostConfig{}, dir, std::string(ZADE_SOURCE_DIR) + "/web");
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  ASSERT_TRUE(server.startMetrics("127.0.0.1", 0));
  httplib::Client c("127.0.0.1", server.metricsPort());
  auto r = c.Get("/metrics");
  ASSERT_TRUE(r);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r->body, m, std::regex("\\nzade_db_standby_lag_seconds ([-0-9.e]+)"))) << r->body;
  EXPECT_GE(std::stod(m[1]), 0);
  server.stop(5000);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zade::test

// Connections the database dropped under the pool: a PostgreSQL server stopped and started
// again (the test's own cluster, when ZADE_TEST_PG_DIR names its folder), and an SQLite file
// replaced at its path. Work outside a transaction carries on at once on fresh connections;
// work inside one fails with a message that says the change was not saved, and the next one
// succeeds.
#include <soci/soci.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/fixture.h"
#include "support/pg_cluster.h"

namespace zade::test {
namespace {

class ConnectionLossTest : public ZadeTest {
 protected:
  void addClass(const std::string& code) {
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO) VALUES (:a, 'Clase', 'AH01')", {code});
  }
  long long classes() {
    std::vector<std::string> r;
    return queryRow("SELECT COUNT(*) FROM CHE", {}, r) ? std::atoll(r[0].c_str()) : -1;
  }
  // Leaves `n` connections idle in the pool, as windows waiting for their users do.
  void fillPool(int n) {
    std::vector<ConnectionLease> leases;
    for (int i = 0; i < n; ++i) leases.push_back(db->acquire());
  }
};

// Three windows' pooled connections and the thread's own one all die with the restart; every
// next action, a health probe and a write outside a transaction succeed at once.
TEST_F(ConnectionLossTest, RestartedServerIsUsedAgainAtOnce) {
  if (!canRestartCluster()) GTEST_SKIP() << "needs ZADE_TEST_PG_DIR, the folder of the ZADE_TEST_PG cluster";
  addClass("A1");
  fillPool(3);
  ASSERT_EQ(classes(), 1);  // the thread keeps this connection: it dies in its hands
  restartCluster();

  EXPECT_EQ(classes(), 1) << "a read on the thread's dead connection is tried again on a fresh one";
  addClass("A2");
  std::string seen;
  std::thread other([&] {
    FileManager& f = fm(CHE);
    f.clear();
    CHE.CLASE_AHE = "A2";
    seen = f.fetch("CHELLAVE") ? CHE.CLASE_AHE : "none";
    releaseConnection();
  });
  other.join();
  EXPECT_EQ(seen, "A2") << "a window's fetch on another thread";
  for (int i = 0; i < 4; ++i) {
    auto lease = db->acquire();
    int one = 0;
    EXPECT_NO_THROW((*lease << "SELECT 1", soci::into(one))) << "lease " << i << " is a live connection";
  }
  {
    Transaction tr;
    addClass("A3");
    tr.commit();
  }
  EXPECT_EQ(classes(), 3);
}

// A transaction whose connection dies loses its work with the Spanish message; the next
// transaction on the same thread writes.
TEST_F(ConnectionLossTest, LossInsideATransactionSaysTheChangeWasNotSaved) {
  if (!canRestartCluster()) GTEST_SKIP() << "needs ZADE_TEST_PG_DIR, the folder of the ZADE_TEST_PG cluster";
  try {
    Transaction tr;
    addClass("B1");
    restartCluster();
    addClass("B2");
    tr.commit();
    ADD_FAILURE() << "the write on a dead connection went through";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost);
    EXPECT_STREQ(e.what(), "Se perdió la conexión con la base de datos; el cambio no se grabó. Intente de nuevo.");
  }
  {
    Transaction tr;
    addClass("B3");
    tr.commit();
  }
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT MIN(CLASE_AHE), COUNT(*) FROM CHE", {}, r));
  EXPECT_EQ(r[0], "B3");
  EXPECT_EQ(r[1], "1") << "nothing of the lost transaction is left";
}

// An SQLite file put in place of the open one (a copy moved over it): idle connections were
// opened on the old file, which nobody else sees any more; the next lease reads the new one.
TEST_F(ConnectionLossTest, ReplacedSqliteFileIsReadAfterwards) {
  if (onPostgres()) GTEST_SKIP() << "an SQLite file";
  namespace fs = std::filesystem;
  addClass("C1");
  execute("PRAGMA wal_checkpoint(TRUNCATE)");
  releaseConnection();
  fillPool(2);
  std::string path = db->url().substr(db->url().find(':') + 1);
  fs::path copy = path + ".nueva";
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  {
    soci::session other("sqlite3", "db=" + copy.string());
    other << "INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO) VALUES ('C2', 'Otra', 'AH01')";
  }
  fs::rename(copy, path);
  EXPECT_EQ(classes(), 2) << "the file now at the path is read";
}

}  // namespace
}  // namespace zade::test

// The connection's prepared statements: a read by key prepared once and still seeing what
// others write, statements that go with their connection, the bound, and a statement asked
// for again while it is being read.
#include <thread>

#include "suite/core/text.h"
#include "suite/data/statement_cache.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class StatementCacheTest : public ZadeTest {
 protected:
  void addClass(const std::string& code, const std::string& description) {
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO) VALUES (:a, :b, 'AH01')", {code, description});
  }
  bool fetchClass(const std::string& code) {
    CHE.CLASE_AHE = code;
    return fm(CHE).fetch();
  }
};

// Fetched again, the row is read by the statement prepared the first time, and that statement
// holds no snapshot between runs: a change another connection commits in between shows, to
// the next statement of the connection as to the fetch itself.
TEST_F(StatementCacheTest, AFetchByKeyIsPreparedOnceAndSeesLaterWrites) {
  addClass("C1", "Primera");
  const std::string description = "SELECT DESCRIPCION FROM CHE WHERE CLASE_AHE = 'C1'";
  std::vector<std::string> row;
  ASSERT_TRUE(fetchClass("C1"));
  ASSERT_TRUE(queryRow(description, {}, row));
  size_t prepared = connectionStatements().prepared();
  std::thread other([] {
    execute("UPDATE CHE SET DESCRIPCION = 'Cambiada' WHERE CLASE_AHE = 'C1'");
    releaseConnection();
  });
  other.join();
  ASSERT_TRUE(queryRow(description, {}, row));
  EXPECT_EQ(row[0], "Cambiada");
  ASSERT_TRUE(fetchClass("C1"));
  EXPECT_EQ(trim(CHE.DESCRIPCION), "Cambiada");
  EXPECT_FALSE(fetchClass("C9"));
  EXPECT_TRUE(fetchClass("C1"));
  EXPECT_EQ(connectionStatements().prepared(), prepared) << "no fetch prepared its statement again";
}

// A connection discarded (left inside a transaction, or ended by the server) takes its
// statements along: the next connection prepares its own and the fetch works on it.
TEST_F(StatementCacheTest, StatementsGoWithTheirConnection) {
  addClass("C1", "Primera");
  ASSERT_TRUE(fetchClass("C1"));
  sql() << "BEGIN";
  releaseConnection();  // not reusable: closed, with its statements
  EXPECT_EQ(connectionStatements().prepared(), 0u) << "a new connection starts with none";
  ASSERT_TRUE(fetchClass("C1"));
  EXPECT_EQ(trim(CHE.DESCRIPCION), "Primera");
  if (!onPostgres()) return;
  int pid = 0;
  sql() << "SELECT pg_backend_pid()", soci::into(pid);
  {
    auto killer = db->acquire();
    *killer << "SELECT pg_terminate_backend(" << pid << ")";
  }
  try {
    fetchClass("C1");
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost) << e.what();
  }
  ASSERT_TRUE(fetchClass("C1")) << "the fetch after a lost connection prepares anew on a live one";
  EXPECT_EQ(trim(CHE.DESCRIPCION), "Primera");
}

// Past its bound the least recently used statement goes; a statement still being read is
// never handed to a second use of the same text, which gets one of its own.
TEST_F(StatementCacheTest, BoundedAndNeverSharedWhileInUse) {
  auto lease = db->acquire();
  StatementCache cache(2);
  for (const char* text : {"SELECT 1", "SELECT 2", "SELECT 3"}) cache.get(*lease, text, 0, true);
  EXPECT_EQ(cache.size(), 2u);
  cache.get(*lease, "SELECT 3", 0, true);
  EXPECT_EQ(cache.prepared(), 3u) << "the most recent is still there";
  cache.get(*lease, "SELECT 1", 0, true);
  EXPECT_EQ(cache.prepared(), 4u) << "the oldest went";
  lease.reset();

  addClass("C1", "Primera");
  addClass("C2", "Segunda");
  const std::string text = "SELECT CLASE_AHE FROM CHE WHERE CLASE_AHE >= :a ORDER BY CLASE_AHE";
  StatementUse outer(text, 1, true);
  outer.value(0, "C1");
  ASSERT_TRUE(outer.execute(true));
  {
    StatementUse inner(text, 1, true);
    inner.value(0, "C2");
    ASSERT_TRUE(inner.execute(true));
    EXPECT_EQ(columnText(inner.row(), 0), "C2");
  }
  EXPECT_EQ(columnText(outer.row(), 0), "C1");
  ASSERT_TRUE(outer.fetch());
  EXPECT_EQ(columnText(outer.row(), 0), "C2") << "the outer use reads on where it was";
}

}  // namespace
}  // namespace zade::test

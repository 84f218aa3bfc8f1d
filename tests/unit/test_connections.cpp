// Connections and transactions: what goes back to the pool and what is discarded, the thread's
// connection across databases, a refused COMMIT, and refused statements read by their codes.
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <functional>
#include <thread>

#include "support/fixture.h"

namespace zade::test {
namespace {

class ConnectionTest : public ZadeTest {
 protected:
  // Runs f on a thread of its own, which takes its own connection from the pool.
  template <class F> void onOtherThread(F f) {
    std::thread t([&] {
      f();
      releaseConnection();
    });
    t.join();
  }
  long long countOf(const std::string& select) {
    long long n = -1;
    onOtherThread([&] {
      std::vector<std::string> r;
      if (queryRow(select, {}, r)) n = std::atoll(r[0].c_str());
    });
    return n;
  }
  void addClass(const std::string& code) {
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO) VALUES (:a, 'Clase', 'AH01')", {code});
  }
};

// A procedure that leaves a transaction open (a BEGIN of its own, never ended) must not hand
// it to the next thread: that thread's writes would sit in it, uncommitted, and vanish.
TEST_F(ConnectionTest, ConnectionLeftInATransactionIsNotReused) {
  onOtherThread([&] {
    sql() << "BEGIN";
    addClass("X1");
  });
  onOtherThread([&] { addClass("X2"); });
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHE WHERE CLASE_AHE = 'X2'"), 1) << "the second thread's write is committed";
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHE WHERE CLASE_AHE = 'X1'"), 0) << "the abandoned transaction rolled back";
}

// A lease marked broken is closed, not given back: the next lease is a new connection, which
// has no temporary table of the old one. An unbroken lease goes back as it is.
TEST_F(ConnectionTest, BrokenLeaseIsDiscarded) {
  {
    auto l = db->acquire();
    *l << "CREATE TEMP TABLE ZMARCA (A INTEGER)";
    l.markBroken();
  }
  auto l = db->acquire();
  EXPECT_THROW(*l << "SELECT COUNT(*) FROM ZMARCA", soci::soci_error);
  *l << "CREATE TEMP TABLE ZMARCA2 (A INTEGER)";
  l.reset();
  auto again = db->acquire();
  int n = -1;
  *again << "SELECT COUNT(*) FROM ZMARCA2", soci::into(n);
  EXPECT_EQ(n, 0);
}

// The server ends a thread's session: a statement with nothing open runs again on a new
// connection; one inside a transaction fails as a lost connection. The thread's next statement,
// and the pool's next lease, get a live connection.
TEST_F(ConnectionTest, ConnectionTheServerEndedIsReplaced) {
  if (!onPostgres()) GTEST_SKIP() << "the server ends sessions only on PostgreSQL";
  auto endThreadSession = [&] {
    int pid = 0;
    sql() << "SELECT pg_backend_pid()", soci::into(pid);
    auto killer = db->acquire();
    *killer << "SELECT pg_terminate_backend(" << pid << ")";
  };
  endThreadSession();
  EXPECT_NO_THROW(execute("SELECT 1")) << "nothing was open: tried again on a new connection";
  try {
    Transaction tr;
    endThreadSession();
    execute("SELECT 1");
    ADD_FAILURE() << "a statement on an ended session succeeded";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost) << e.what();
  }
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT 1", {}, r)) << "the thread's next statement gets a new connection";
  releaseConnection();
  for (int i = 0; i < 3; ++i) {
    auto l = db->acquire();
    int one = 0;
    *l << "SELECT 1", soci::into(one);
    EXPECT_EQ(one, 1);
  }
}

// A database opened where a closed one was (same address) is not taken for the old one: the
// thread's statements reach the new database, not a connection left from the old.
TEST_F(ConnectionTest, NewDatabaseIsNeverTakenForAClosedOne) {
  if (onPostgres()) GTEST_SKIP() << "the fixture's databases are files on SQLite only";
  sql();  // the thread holds a connection of the fixture's database
  std::uintptr_t old = reinterpret_cast<std::uintptr_t>(db.get());
  setDatabase(nullptr);
  db.reset();
  // The next database is most often made where the last one was freed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    db = freshDatabase();
    setDatabase(db.get());
    addClass("N" + std::to_string(attempt));
    int n = -1;
    {
      auto l = db->acquire();
      *l << "SELECT COUNT(*) FROM CHE", soci::into(n);
    }
    EXPECT_EQ(n, 1) << "the write reached the new database (same address: "
                    << (reinterpret_cast<std::uintptr_t>(db.get()) == old) << ")";
    old = reinterpret_cast<std::uintptr_t>(db.get());
    setDatabase(nullptr);
    db.reset();
  }
  db = freshDatabase();
  setDatabase(db.get());
}

// A COMMIT the back end refuses (a deferred rule fails) leaves nothing behind: the writes are
// rolled back, the thread is out of the transaction, and the next one begins cleanly.
TEST_F(ConnectionTest, RefusedCommitRollsBack) {
  if (!onPostgres()) sql() << "PRAGMA foreign_keys=ON";
  execute("CREATE TABLE ZPADRE (A VARCHAR(4) PRIMARY KEY)");
  execute("CREATE TABLE ZHIJO (A VARCHAR(4) REFERENCES ZPADRE (A) DEFERRABLE INITIALLY DEFERRED)");
  {
    Transaction tr;
    execute("INSERT INTO ZHIJO (A) VALUES ('H1')");
    try {
      tr.commit();
      ADD_FAILURE() << "the COMMIT of an orphan row succeeded";
    } catch (const ConstraintError& e) {
      EXPECT_EQ(e.kind, ConstraintKind::ForeignKey);
    }
    EXPECT_TRUE(inTransaction()) << "the refused transaction is the destructor's to roll back";
  }
  EXPECT_FALSE(inTransaction());
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT COUNT(*) FROM ZHIJO", {}, r));
  EXPECT_EQ(r[0], "0");
  {
    Transaction tr;
    execute("INSERT INTO ZPADRE (A) VALUES ('P1')");
    tr.commit();
  }
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM ZPADRE"), 1);
  if (!onPostgres()) sql() << "PRAGMA foreign_keys=OFF";
}

// Refused rows are told apart by the back end's codes on both engines.
TEST_F(ConnectionTest, RefusedRowsAreClassifiedByTheirCodes) {
  execute("CREATE TABLE ZREGLA (A VARCHAR(4) PRIMARY KEY, B VARCHAR(4) NOT NULL, C INTEGER CHECK (C > 0))");
  execute("INSERT INTO ZREGLA (A, B, C) VALUES ('1', 'x', 1)");
  struct Case {
    const char* what;
    const char* statement;
    ConstraintKind kind;
  };
  const Case cases[] = {
      {"duplicate key", "INSERT INTO ZREGLA (A, B, C) VALUES ('1', 'y', 2)", ConstraintKind::Unique},
      {"missing value", "INSERT INTO ZREGLA (A, B, C) VALUES ('2', NULL, 2)", ConstraintKind::NotNull},
      {"broken check", "INSERT INTO ZREGLA (A, B, C) VALUES ('3', 'z', 0)", ConstraintKind::Check},
  };
  for (const auto& c : cases) {
    try {
      execute(c.statement);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ConstraintError& e) {
      EXPECT_EQ(e.kind, c.kind) << c.what;
    }
  }
  // Any other refusal is a plain DbError.
  try {
    execute("INSERT INTO ZNADA (A) VALUES (1)");
    ADD_FAILURE() << "a missing table was written";
  } catch (const ConstraintError&) {
    ADD_FAILURE() << "a missing table is no rule of a table";
  } catch (const DbError&) {
  }
}

// The classification reads codes, never the message: a text that mentions a constraint is not
// one, and I/O, corruption and connection states are connection failures.
TEST(DriverFaults, ReadFromCodesNotText) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    bool constraint, connection;
  };
  const Case cases[] = {
      {"SQLite unique", [] { throw soci::sqlite3_soci_error("x", SQLITE_CONSTRAINT_UNIQUE); }, true, false},
      {"SQLite text only", [] { throw soci::sqlite3_soci_error("UNIQUE constraint failed", SQLITE_ERROR); }, false,
       false},
      {"SQLite I/O", [] { throw soci::sqlite3_soci_error("x", SQLITE_IOERR_READ); }, false, true},
      {"SQLite corrupt", [] { throw soci::sqlite3_soci_error("x", SQLITE_CORRUPT); }, false, true},
      {"SQLite busy", [] { throw soci::sqlite3_soci_error("x", SQLITE_BUSY); }, false, false},
      {"PostgreSQL unique", [] { throw soci::postgresql_soci_error("x", "23505"); }, true, false},
      {"PostgreSQL text only", [] { throw soci::postgresql_soci_error("duplicate key value", "42601"); }, false,
       false},
      {"PostgreSQL link lost", [] { throw soci::postgresql_soci_error("x", "08006"); }, false, true},
      {"PostgreSQL session ended", [] { throw soci::postgresql_soci_error("x", "57P01"); }, false, true},
      {"other exception", [] { throw std::runtime_error("unique connection"); }, false, false},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& e) {
      DriverFault f = classifyDriverError(e);
      EXPECT_EQ(f.constraint, c.constraint) << c.what;
      EXPECT_EQ(f.connection, c.connection) << c.what;
    }
  }
}

}  // namespace
}  // namespace zade::test

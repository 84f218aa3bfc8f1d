// Database connections: one pool per database, a connection held by a procedure thread while
// it works and handed back while the thread waits for its user, so a transaction never spans
// a user's think time.
#pragma once
#include <chrono>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite/data/dialect.h"

namespace soci { class session; }

namespace zade {

struct TableDef;
class StatementCache;

// A statement the back end refused: the driver's text is kept apart for the stop message.
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, std::string driverText, std::string statement = {})
      : std::runtime_error(what), driver(std::move(driverText)), sql(std::move(statement)) {}
  std::string driver;
  std::string sql;
  bool connectionLost = false;  // the connection itself failed; it was not given back to the pool
};

// A record changed or removed by someone else since this thread read it.
class ConcurrencyError : public std::runtime_error {
 public:
  ConcurrencyError(const std::string& what, bool removedRow) : std::runtime_error(what), removed(removedRow) {}
  bool removed;  // the row is gone, not only changed: there is nothing left to write over
};

// A row the back end refused for one of the table's rules. what() is the message for the
// user, naming the record when the statement wrote one.
class ConstraintError : public DbError {
 public:
  ConstraintError(ConstraintKind k, const std::string& what, std::string driverText, std::string statement = {})
      : DbError(what, std::move(driverText), std::move(statement)), kind(k) {}
  ConstraintKind kind;
};


// Throws the DbError a driver's exception stands for: a ConstraintError when the back end
// refused the row (its what() names the record when `table` and `record` are given), and a
// DbError with connectionLost when the connection failed, after marking the thread's
// connection so it is discarded instead of going back to the pool.
// What a lost connection means for the user: inside a transaction the change is gone; outside
// one, only the statement.
extern const char* const kLostInTransaction;
extern const char* const kLostConnection;

[[noreturn]] void throwDbError(const std::string& what, const std::exception& cause, const std::string& statement = {},
                               const TableDef* table = nullptr, const void* record = nullptr);

// The user's message for a row refused by a rule of its table: "Ya existe una clase de ahorro
// con el código A1"; tables without a record name are named by their description.
std::string constraintMessage(const TableDef& t, const void* record, ConstraintKind kind);

// The URL with its password, if it has one, shown as "***": the form for messages and logs.
std::string urlWithoutPassword(const std::string& url);

// The connections of one database (shared with the leases, so a lease outliving its
// Database still has somewhere to go).
struct ConnectionPool;
struct ConnectionPoolIdle;

// A connection taken from the pool. Destroyed, it goes back to the pool, unless a statement
// on it failed at the connection level (markBroken) or it is left inside a transaction or
// with a dead link: then it is closed and the pool may open a new one in its place.
class ConnectionLease {
 public:
  ConnectionLease();
  ConnectionLease(ConnectionLease&& o) noexcept;
  ConnectionLease& operator=(ConnectionLease&& o) noexcept;
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;
  ~ConnectionLease();

  explicit operator bool() const { return session_ != nullptr; }
  soci::session& operator*() const { return *session_; }
  soci::session* operator->() const { return session_.get(); }
  // The database the connection belongs to (Database::id()).
  std::uint64_t databaseId() const { return databaseId_; }
  void markBroken() { broken_ = true; }
  bool broken() const { return broken_; }
  // Marks the connection broken when `e` says the connection failed.
  void noteFailure(const std::exception& e);
  // Gives the connection back (or discards it) now.
  void reset();
  // The statements prepared on this connection; they go wherever the connection goes.
  StatementCache& statements() const { return *statements_; }

 private:
  friend class Database;
  ConnectionLease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<soci::session> s,
                  std::unique_ptr<StatementCache> statements, std::uint64_t id, std::string identity);
  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<soci::session> session_;
  std::unique_ptr<StatementCache> statements_;  // destroyed before the session it was prepared on
  std::uint64_t databaseId_ = 0;
  bool broken_ = false;
  std::string identity_;  // what it was opened on (SqlDialect::connectionIdentity)
};

class Database {
 public:
  // URL forms: "sqlite:PATH", a path ending in .db/.sqlite, "postgresql://..." or
  // "postgres://..." (handed to the driver as written). Throws std::runtime_error with a Spanish
  // message when the URL is not understood or the database cannot be reached.
  static std::unique_ptr<Database> open(const std::string& url, int poolSize = 32);
  // The same, without reaching the database now: for a standby, which may be down at start.
  static std::unique_ptr<Database> openLater(const std::string& url, int poolSize = 32);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Everything that differs between engines; no other code asks which engine this is.
  const SqlDialect& dialect() const { return *dialect_; }
  std::string engineName() const { return dialect_->name(); }  // "SQLITE", "POSTGRESQL" (for GLO:MOTOR)
  const std::string& url() const { return url_; }
  // Never the same for two databases of the process, even one opened where another was.
  std::uint64_t id() const { return id_; }

  // A connection of the pool; waits while all of them are taken. An idle connection that died
  // while it waited (a database restart, a replaced SQLite file) is discarded, not handed out.
  ConnectionLease acquire();
  // An idle connection older than this is asked for one round trip before it is handed out.
  static constexpr std::chrono::seconds kIdleBeforePing{30};
  // The pool's connections out on leases and idle in it, for the server's figures.
  struct PoolFigures {
    int inUse = 0, idle = 0;
  };
  PoolFigures poolFigures() const;

  // The server's names for this process's own connections to the database (see
  // SqlDialect::backendId): a restore tells them from those of other processes.
  std::vector<std::string> backendIds() const;

  // Creates every table and index of the schema; false when they exist already.
  bool createSchema();
  bool hasSchema();
  int schemaVersion();
  // Brings a schema of an older version up to this one; false when there was nothing to do.
  // Version 2 gave the name and description columns the Spanish collation; version 3 added
  // the failed sign-ins (ZSYING), version 4 the audit trail (ZSYAUD).
  // Version 5 adds the interest's class settings (CHI) and payroll novelties (NIN), and the
  // company's directory groups and the users who signed in through it (ZSYGDI, ZSYUDI, ZSYUDG).
  // Tables of the schema that are missing are created.
  bool upgradeSchema();
  static constexpr int kSchemaVersion = 5;

  // Counts the changes of the tables' definitions this process made (a schema made, upgraded
  // or restored): a statement prepared before one may no longer fit its tables (PostgreSQL
  // refuses a plan whose columns changed type), so the connections' statements are prepared
  // again after it.
  std::uint64_t schemaChanges() const { return schemaChanges_.load(); }
  void noteSchemaChange() { ++schemaChanges_; }

  // A read-only copy of this database kept by streaming replication, where the reads of
  // reports, statements and queries go (see ReadOnlyWork). Reads come back here while it lags
  // more than `maxLag` or cannot be reached; its state is looked at no more often than
  // `checkEvery`.
  void attachStandby(std::unique_ptr<Database> standby, std::chrono::milliseconds maxLag,
                     std::chrono::milliseconds checkEvery = std::chrono::seconds(5));
  bool hasStandby() const { return standby_ != nullptr; }
  // The standby when reads may go there now; null otherwise (none, down or lagging).
  Database* readStandby();
  // The standby's lag in seconds at its last check; negative while it cannot be reached.
  double standbyLag() const;
  // Tells the next read to look at the standby again instead of waiting for its next check
  // (a connection to it failed).
  void standbyFailed(const std::string& why);

 private:
  Database();
  std::unique_ptr<soci::session> connect();
  bool stillGood(ConnectionPoolIdle& c);
  std::shared_ptr<const SqlDialect> dialect_;
  std::string url_, connectString_;
  int poolSize_ = 32;
  std::uint64_t id_;
  std::atomic<std::uint64_t> schemaChanges_{0};
  std::shared_ptr<ConnectionPool> pool_;
  struct StandbyState;
  std::unique_ptr<Database> standby_;
  std::unique_ptr<StandbyState> standbyState_;
};

// The process's database, set by the host (or a test) before any procedure runs.
void setDatabase(Database* db);
Database& database();
bool hasDatabase();

// While one is alive on a thread, the thread's reads outside a transaction go to the
// database's standby when it has one that is up and caught up; a transaction, and every read
// and write inside it, stays on the primary. Reports, statements and queries run under one.
class ReadOnlyWork {
 public:
  ReadOnlyWork();
  ~ReadOnlyWork();
  ReadOnlyWork(const ReadOnlyWork&) = delete;
  ReadOnlyWork& operator=(const ReadOnlyWork&) = delete;
};

// True while a ReadOnlyWork is alive on the calling thread (and no PrimaryOnly sets it aside):
// work the thread hands to another one goes where the thread's own reads would.
bool inReadOnlyWork();

// Inside it, ReadOnlyWork's are set aside: a write outside a transaction (which a standby
// refuses) goes to the primary, as does the statement it prepares.
class PrimaryOnly {
 public:
  explicit PrimaryOnly(bool when = true);
  ~PrimaryOnly();
  PrimaryOnly(const PrimaryOnly&) = delete;
  PrimaryOnly& operator=(const PrimaryOnly&) = delete;
 private:
  int readOnly_ = -1;  // the marker set aside, restored after; -1 when nothing was
};

// The calling thread's connection, taken from the pool on first use: the standby's under
// ReadOnlyWork outside a transaction, the primary's otherwise.
soci::session& sql();
// Gives the thread's connection back to the pool unless a transaction or a statement that
// is still being read is open on it.
void releaseConnection();
// Statements being read on the thread's connection (pass-through reads): while one is open
// the thread keeps its connection, even while it waits for its user.
// A statement is opened on the connection sql() last gave, and closed by the generation it
// was opened on (the thread may have turned to its other connection meanwhile).
void statementOpened();
void statementClosed(long generation);
// Closes a server cursor of the connection of `generation`; a cursor already gone (an aborted
// transaction ends its cursors) is only noted in the debug log.
void closeServerCursor(const std::string& cursor, long generation);
// The generation of the connection sql() last gave; it changes whenever that connection is
// dropped, and a statement made on an older one must not be touched again.
long connectionGeneration();
// Whether the connection of `generation` is still the thread's (primary or standby).
bool connectionLive(long generation);
// True when nothing is open on the thread's connection: no transaction, no statement being read.
bool connectionIdle();
// Lets the thread's connection go as broken: it is closed, not given back.
void dropThreadConnection();

// Runs `statement`, which reaches the thread's connection through sql(). A connection found
// dead while nothing was open on it (a pooled link the server dropped in a restart) cost
// nothing but the statement: it is discarded and the statement runs once more on a fresh one.
// A loss with a transaction or a read open reaches the caller as a DbError with
// connectionLost, whose text tells the user the change was not saved.
template <class F>
decltype(auto) retryOnFreshConnection(F&& statement) {
  if (!connectionIdle()) return statement();
  try {
    return statement();
  } catch (const DbError& e) {
    if (!e.connectionLost) throw;
  }
  dropThreadConnection();
  return statement();
}

// A write transaction on the thread's connection. Nested transactions join the outer one;
// only the outermost commits. Destroyed without commit(), or when COMMIT is refused, it rolls
// everything back. A refused BEGIN or COMMIT throws DbError.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  void commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
 private:
  bool done_ = false;
  bool outer_ = false;
  long generation_ = 0;  // of the connection it began on
};
bool inTransaction();

// A part of the open transaction that may fail alone: destroyed without release(), it undoes
// what was written since it began (inner transactions included) and the transaction goes on.
// On PostgreSQL a refused statement otherwise leaves the whole transaction refusing the rest.
// Made only inside a Transaction; a refused SAVEPOINT or RELEASE throws DbError.
class Savepoint {
 public:
  Savepoint();
  ~Savepoint();
  void release();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
 private:
  std::string name_;
  bool done_ = false;
  bool rollbackOnly_ = false;  // the transaction's state when it began
  long generation_ = 0;
};

}  // namespace zade

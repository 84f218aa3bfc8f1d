// Database connections: one pool per database, a connection held by a procedure thread while
// it works and handed back while the thread waits for its user, so a transaction never spans
// a user's think time.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite/data/dialect.h"

namespace soci { class session; }

namespace zade {

// A statement the back end refused: the driver's text is kept apart for the stop message.
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, std::string driverText, std::string statement = {})
      : std::runtime_error(what), driver(std::move(driverText)), sql(std::move(statement)) {}
  std::string driver;
  std::string sql;
};

// A record changed or removed by someone else since this thread read it.
class ConcurrencyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  // URL forms: "sqlite:PATH", a path ending in .db/.sqlite, "postgresql://...", "postgres://...",
  // "odbc:CONNECTION STRING". Throws std::runtime_error with a Spanish message when the URL is
  // not understood or the database cannot be reached.
  static std::unique_ptr<Database> open(const std::string& url, int poolSize = 32);
  ~Database();

  // Everything that differs between engines; no other code asks which engine this is.
  const SqlDialect& dialect() const { return *dialect_; }
  std::string engineName() const { return dialect_->name(); }  // "SQLITE", "POSTGRESQL", "ODBC" (for GLO:MOTOR)
  const std::string& url() const { return url_; }

  std::unique_ptr<soci::session> acquire();
  void release(std::unique_ptr<soci::session> s);

  // Creates every table and index of the schema; false when they exist already.
  bool createSchema();
  bool hasSchema();
  int schemaVersion();
  // Brings a schema of an older version up to this one; false when there was nothing to do.
  // Version 2 gave the name and description columns the Spanish collation.
  bool upgradeSchema();
  static constexpr int kSchemaVersion = 2;

 private:
  Database() = default;
  std::unique_ptr<soci::session> connect();
  std::unique_ptr<SqlDialect> dialect_;
  std::string url_, connectString_;
  int poolSize_ = 32;
  int open_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<soci::session>> idle_;
};

// The process's database, set by the host (or a test) before any procedure runs.
void setDatabase(Database* db);
Database& database();
bool hasDatabase();

// The calling thread's connection, taken from the pool on first use.
soci::session& sql();
// Gives the thread's connection back to the pool unless a transaction or a statement that
// is still being read is open on it.
void releaseConnection();
// Statements being read on the thread's connection (pass-through reads): while one is open
// the thread keeps its connection, even while it waits for its user.
void statementOpened();
void statementClosed();
// Changes whenever the thread's connection is dropped; a statement made on an older one must
// not be touched again.
long connectionGeneration();

// A write transaction on the thread's connection. Nested transactions join the outer one;
// only the outermost commits. Destroyed without commit(), it rolls everything back.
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
};
bool inTransaction();

}  // namespace zade

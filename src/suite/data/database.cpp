// Database connections: the pool and its leases, the calling thread's connection record,
// transactions, and what a refused statement means.
#include "suite/data/database.h"

#include <soci/soci.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/text.h"
#include "suite/data/ddl.h"
#include "suite/data/kept_counts.h"
#include "suite/data/standby_state.h"
#include "suite/data/statement_cache.h"
#include "suite/data/table_def.h"

namespace zade {

// A connection waiting for its next lease, with what is needed to tell whether it died while
// it waited, and the statements prepared on it (let go of before it).
struct ConnectionPoolIdle {
  std::unique_ptr<soci::session> session;
  std::unique_ptr<StatementCache> statements;
  std::string identity;  // SqlDialect::connectionIdentity when it was opened
  std::chrono::steady_clock::time_point since;
};

struct ConnectionPool {
  using Idle = ConnectionPoolIdle;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Idle> idle;
  int open = 0;  // connections out on leases or idle here
  std::multiset<std::string> backends;  // SqlDialect::backendId of each open connection, where it has one
  bool closed = false;
  std::shared_ptr<const SqlDialect> dialect;  // tells whether a connection coming back may be kept

  // A connection coming back: kept for the next lease, or closed and its place freed.
  void giveBack(std::unique_ptr<soci::session> s, std::unique_ptr<StatementCache> statements, std::string identity,
                bool keep) {
    Idle drop;
    // Read outside the lock (a call into the driver); `closed` is read only under it.
    std::string backend = dialect ? dialect->backendId(*s) : std::string();
    {
      std::lock_guard<std::mutex> l(m);
      if (keep && !closed) {
        idle.push_back({std::move(s), std::move(statements), std::move(identity), std::chrono::steady_clock::now()});
      } else {
        drop.session = std::move(s);
        drop.statements = std::move(statements);
        if (open > 0) --open;
        if (auto it = backends.find(backend); it != backends.end()) backends.erase(it);
      }
      cv.notify_one();
    }
    // Closed outside the lock: closing a network connection may take a while. Its statements
    // go first, while the connection they were prepared on is still there.
    drop.statements.reset();
    drop.session.reset();
  }
};

namespace {

std::atomic<std::uint64_t> gNextDatabaseId{1};

}  // namespace

ConnectionLease::ConnectionLease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<soci::session> s,
                                 std::unique_ptr<StatementCache> statements,
                                 std::uint64_t id, std::string identity)
    : pool_(std::move(pool)),
      session_(std::move(s)),
      statements_(std::move(statements)),
      databaseId_(id),
      identity_(std::move(identity)) {}

ConnectionLease::ConnectionLease() = default;

ConnectionLease::ConnectionLease(ConnectionLease&& o) noexcept
    : pool_(std::move(o.pool_)),
      session_(std::move(o.session_)),
      statements_(std::move(o.statements_)),
      databaseId_(o.databaseId_),
      broken_(o.broken_),
      identity_(std::move(o.identity_)) {
  o.databaseId_ = 0;
  o.broken_ = false;
}

ConnectionLease& ConnectionLease::operator=(ConnectionLease&& o) noexcept {
  if (this != &o) {
    reset();
    pool_ = std::move(o.pool_);
    session_ = std::move(o.session_);
    statements_ = std::move(o.statements_);
    databaseId_ = o.databaseId_;
    broken_ = o.broken_;
    identity_ = std::move(o.identity_);
    o.databaseId_ = 0;
    o.broken_ = false;
  }
  return *this;
}

ConnectionLease::~ConnectionLease() { reset(); }

void ConnectionLease::reset() {
  if (session_ && pool_) {
    bool keep = !broken_ && pool_->dialect && pool_->dialect->reusable(*session_);
    pool_->giveBack(std::move(session_), std::move(statements_), std::move(identity_), keep);
  }
  statements_.reset();
  session_.reset();
  pool_.reset();
  identity_.clear();
  databaseId_ = 0;
  broken_ = false;
}

void ConnectionLease::noteFailure(const std::exception& e) {
  if (classifyDriverError(e).connection) broken_ = true;
}

namespace {
std::atomic<Database*> gDatabase{nullptr};

// Generations are counted per thread across both of its connections, so a statement of one
// never passes for a statement of the other.
thread_local long tGenerations = 0;

// The calling thread's connection and what is open on it.
struct ThreadDb {
  ConnectionLease lease;
  Database* owner = nullptr;  // the database of the lease; sql() checks it by id before use
  int depth = 0;
  bool rollbackOnly = false;  // an inner transaction failed: the outer one may not commit
  int openStatements = 0;
  long generation = ++tGenerations;
  // Lets the connection go (back to its own pool, which outlives its Database) and forgets
  // what was open on it.
  void drop() {
    lease.reset();
    owner = nullptr;
    depth = 0;
    rollbackOnly = false;
    openStatements = 0;
    generation = ++tGenerations;
  }
};
// The primary's connection (every transaction runs on it) and the standby's, for reads under
// ReadOnlyWork; tLast is the one sql() gave last, which the statement calls below refer to.
thread_local ThreadDb tDb;
thread_local ThreadDb tStandbyDb;
thread_local ThreadDb* tLast = &tDb;
thread_local int tReadOnly = 0;

ThreadDb* slotOf(long generation) {
  if (tDb.generation == generation) return &tDb;
  if (tStandbyDb.generation == generation) return &tStandbyDb;
  return nullptr;
}

}  // namespace

std::string constraintMessage(const TableDef& t, const void* record, ConstraintKind kind) {
  std::string values;
  for (const auto& c : t.primaryKey().columns)
    if (const FieldDef* f = t.field(c)) values += (values.empty() ? "" : ", ") + trim(fieldText(*f, record));
  bool named = t.names.record && t.names.key;
  // Every unique key of the schema holds the primary key's columns, so a duplicate is always
  // a record with the same primary key.
  std::string which = named ? std::string(t.names.record) + " con " + t.names.key + " " + values
                            : "un registro en " + t.label + " con la llave " + values;
  switch (kind) {
    case ConstraintKind::Unique: return "Ya existe " + which;
    case ConstraintKind::NotNull: return "No se pudo grabar " + which + ": falta un dato obligatorio";
    default: return "No se pudo grabar " + which + ": un dato no cumple las reglas de " + t.label;
  }
}

const char* const kLostInTransaction =
    "Se perdió la conexión con la base de datos; el cambio no se grabó. Intente de nuevo.";
const char* const kLostConnection = "Se perdió la conexión con la base de datos. Intente de nuevo.";

void throwDbError(const std::string& what, const std::exception& cause, const std::string& statement,
                  const TableDef* table, const void* record) {
  DriverFault f = classifyDriverError(cause);
  metrics::statementFailed(f.constraint   ? metrics::StatementFault::Constraint
                           : f.connection ? metrics::StatementFault::LostConnection
                                          : metrics::StatementFault::Other);
  if (f.constraint) {
    std::string text = table && record ? constraintMessage(*table, record, f.kind) : what;
    throw ConstraintError(f.kind, text, cause.what(), statement);
  }
  ThreadDb& used = *tLast;
  if (f.connection || (used.lease && !used.owner->dialect().alive(*used.lease))) {
    if (used.lease) used.lease.markBroken();
    if (&used == &tStandbyDb && hasDatabase()) database().standbyFailed(cause.what());
    // The user is told what it means for the work, in Spanish; the driver's text goes to the log.
    DbError err(tDb.depth > 0 ? kLostInTransaction : kLostConnection, cause.what(), statement);
    err.connectionLost = true;
    throw err;
  }
  throw DbError(what, cause.what(), statement);
}

namespace {
// A URL is handed to the driver as written. The driver's connect-string reader splits on
// blanks and rewrites a word without "=" as "word=word", so a URL must carry its blanks
// encoded and at least one parameter: connections are named after the program unless the URL
// names them itself.
std::string pgConnectString(const std::string& url) {
  if (url.find_first_of(" \t\r\n") != std::string::npos)
    throw std::runtime_error("La dirección de la base de datos no puede llevar espacios (escríbalos como %20): " +
                             urlWithoutPassword(url));
  size_t q = url.find('?');
  if (q != std::string::npos) {
    std::string params = "&" + url.substr(q + 1);
    if (params.find("&application_name=") != std::string::npos) return url;
  }
  std::string out = url;
  if (q == std::string::npos) out += '?';
  else if (out.back() != '?' && out.back() != '&') out += '&';
  return out + "application_name=zade";
}

// "name:" at the start, as URLs of other kinds begin; a file path never does (a colon in a
// path comes after a slash or a dot).
bool hasScheme(const std::string& url) {
  size_t c = url.find(':');
  if (c == std::string::npos || c == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < c; ++i)
    if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-') return false;
  return true;
}
}  // namespace

std::string urlWithoutPassword(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?", start);
  size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

Database::Database() : id_(gNextDatabaseId++), pool_(std::make_shared<ConnectionPool>()) {}

std::unique_ptr<Database> Database::open(const std::string& url, int poolSize) {
  std::unique_ptr<Database> db = openLater(url, poolSize);
  // Reach the database once now, so a wrong URL is reported at start and not at first use.
  db->acquire();
  return db;
}

std::unique_ptr<Database> Database::openLater(const std::string& url, int poolSize) {
  std::unique_ptr<Database> db(new Database());
  db->url_ = url;
  db->poolSize_ = poolSize;
  if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) {
    db->dialect_ = postgresqlDialect();
    db->connectString_ = pgConnectString(url);
  } else if (startsWith(url, "sqlite:") || startsWith(url, "sqlite3:") || !hasScheme(url)) {
    db->dialect_ = sqliteDialect();
    std::string path = hasScheme(url) ? url.substr(url.find(':') + 1) : url;
    if (startsWith(path, "//")) path = path.substr(2);
    if (path.empty()) throw std::runtime_error("La dirección de la base de datos no indica un archivo: " + url);
    if (path.find(' ') != std::string::npos || path.find('"') != std::string::npos)
      db->connectString_ = "db=\"" + path + "\" timeout=30";
    else
      db->connectString_ = "db=" + path + " timeout=30";
  } else {
    throw std::runtime_error("Dirección de base de datos no reconocida: " + urlWithoutPassword(url) +
                             " (use sqlite:ARCHIVO o postgresql://...)");
  }
  db->pool_->dialect = db->dialect_;
  return db;
}

Database::~Database() {
  std::lock_guard<std::mutex> l(pool_->m);
  pool_->closed = true;
  pool_->idle.clear();
}

std::unique_ptr<soci::session> Database::connect() {
  std::unique_ptr<soci::session> s;
  try {
    s = std::make_unique<soci::session>(dialect_->backend(), connectString_);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("No se pudo abrir la base de datos: ") + e.what());
  }
  dialect_->setUpConnection(*s);
  return s;
}

// Whether an idle connection can serve again: the cheap checks always (a link the server
// closed, by a restart or an administrator, has said so on its socket; an SQLite file that was
// replaced is another file now), and one round trip when it waited long enough for a network
// or a firewall to have dropped it without a word.
bool Database::stillGood(ConnectionPoolIdle& c) {
  if (!dialect_->alive(*c.session) || dialect_->connectionIdentity(*c.session, url_) != c.identity) return false;
  if (std::chrono::steady_clock::now() - c.since < kIdleBeforePing) return true;
  try {
    int one = 0;
    *c.session << "SELECT 1", soci::into(one);
    return one == 1;
  } catch (const std::exception& e) {
    logInfo(std::string("Una conexión inactiva de la base de datos no respondió; se abre otra: ") + e.what());
    return false;
  }
}

ConnectionLease Database::acquire() {
  ConnectionPool& p = *pool_;
  std::optional<metrics::PoolWait> waited;  // counted and timed from the first wait to the lease
  std::unique_lock<std::mutex> l(p.m);
  for (;;) {
    if (!p.idle.empty()) {
      ConnectionPool::Idle c = std::move(p.idle.back());
      p.idle.pop_back();
      l.unlock();
      if (stillGood(c)) return ConnectionLease(pool_, std::move(c.session), std::move(c.statements), id_,
                                                     std::move(c.identity));
      // Dead: its place is freed and the next idle one, or a new one, is tried.
      logInfo("Se descarta una conexión de la base de datos que se perdió mientras esperaba");
      p.giveBack(std::move(c.session), std::move(c.statements), {}, false);
      l.lock();
      continue;
    }
    if (p.open < poolSize_) {
      ++p.open;
      l.unlock();
      try {
        auto s = connect();
        std::string identity = dialect_->connectionIdentity(*s, url_);
        if (std::string backend = dialect_->backendId(*s); !backend.empty()) {
          std::lock_guard<std::mutex> held(p.m);
          p.backends.insert(backend);
        }
        return ConnectionLease(pool_, std::move(s), std::make_unique<StatementCache>(), id_, std::move(identity));
      } catch (...) {
        l.lock();
        --p.open;
        p.cv.notify_one();
        throw;
      }
    }
    if (!waited) waited.emplace();
    p.cv.wait(l);
  }
}

Database::PoolFigures Database::poolFigures() const {
  std::lock_guard<std::mutex> l(pool_->m);
  int idle = static_cast<int>(pool_->idle.size());
  return {pool_->open - idle, idle};
}

std::vector<std::string> Database::backendIds() const {
  std::lock_guard<std::mutex> l(pool_->m);
  return {pool_->backends.begin(), pool_->backends.end()};
}

bool Database::hasSchema() {
  auto s = acquire();
  bool found = false;
  try {
    int n = 0;
    std::string table = "ZSYVER";
    *s << dialect_->tableExistsQuery(), soci::use(table), soci::into(n);
    found = n > 0;
  } catch (const std::exception& e) {
    s.noteFailure(e);
    throw;
  }
  return found;
}

int Database::schemaVersion() {
  if (!hasSchema()) return 0;
  auto s = acquire();
  int v = 0;
  soci::indicator ind = soci::i_ok;
  try {
    *s << "SELECT MAX(NUMERO) FROM ZSYVER", soci::into(v, ind);
  } catch (const std::exception& e) {
    s.noteFailure(e);
    throw;
  }
  return ind == soci::i_ok ? v : 0;
}

bool Database::createSchema() {
  if (hasSchema()) return false;
  auto s = acquire();
  try {
    soci::transaction tr(*s);
    for (const auto& stmt : dialect_->schemaPreamble()) *s << stmt;
    for (const TableDef* t : allTables())
      for (const auto& stmt : tableDdl(*dialect_, *t)) *s << stmt;
    *s << "INSERT INTO ZSYVER (COMPONENTE, NUMERO) VALUES ('ZADE', " << kSchemaVersion << ")";
    tr.commit();
    noteSchemaChange();
  } catch (const std::exception& e) {
    s.noteFailure(e);
    throw DbError("No se pudo crear el esquema", e.what());
  }
  return true;
}

bool Database::upgradeSchema() {
  int from = schemaVersion();
  if (from == 0 || from >= kSchemaVersion) return false;
  auto s = acquire();
  try {
    soci::transaction tr(*s);
    for (const auto& stmt : dialect_->schemaPreamble()) *s << stmt;
    if (from < 2)
      for (const TableDef* t : allTables())
        for (const auto& stmt : dialect_->recollate(*t)) *s << stmt;
    for (const TableDef* t : allTables()) {
      int n = 0;
      std::string name = t->code;
      *s << dialect_->tableExistsQuery(), soci::use(name), soci::into(n);
      if (n == 0)
        for (const auto& stmt : tableDdl(*dialect_, *t)) *s << stmt;
    }
    *s << "UPDATE ZSYVER SET NUMERO = " << kSchemaVersion << " WHERE COMPONENTE = 'ZADE'";
    tr.commit();
    noteSchemaChange();
  } catch (const std::exception& e) {
    s.noteFailure(e);
    throw DbError("No se pudo actualizar el esquema", e.what());
  }
  return true;
}

void setDatabase(Database* db) { gDatabase = db; }
bool hasDatabase() { return gDatabase.load() != nullptr; }
Database& database() {
  Database* d = gDatabase.load();
  if (!d) throw std::runtime_error("No hay base de datos abierta");
  return *d;
}

namespace {
// Takes `slot`'s connection to `db`, letting go first of one of another database or one that
// failed at the connection level and has no transaction left on it (statements made on it
// are stale from now on).
soci::session& connectionOf(ThreadDb& slot, Database& db) {
  if (slot.lease && (slot.lease.databaseId() != db.id() || (slot.lease.broken() && slot.depth == 0))) slot.drop();
  if (!slot.lease) {
    slot.lease = db.acquire();
    slot.owner = &db;
  }
  tLast = &slot;
  return *slot.lease;
}

void releaseSlot(ThreadDb& slot) {
  if (slot.lease && slot.depth == 0 && slot.openStatements == 0) {
    slot.lease.reset();
    slot.owner = nullptr;
    slot.generation = ++tGenerations;
  }
}

// The primary's connection, whatever the thread's marker says: transactions begin on it.
soci::session& primarySql() { return connectionOf(tDb, database()); }
}  // namespace

soci::session& sql() {
  Database& db = database();
  // A read of a read-only work outside any transaction, while the standby serves: there.
  if (tReadOnly > 0 && tDb.depth == 0 && db.hasStandby()) {
    if (Database* standby = db.readStandby()) {
      try {
        return connectionOf(tStandbyDb, *standby);
      } catch (const std::exception& e) {
        db.standbyFailed(e.what());
      }
    }
  }
  return connectionOf(tDb, db);
}

ReadOnlyWork::ReadOnlyWork() { ++tReadOnly; }
ReadOnlyWork::~ReadOnlyWork() {
  // The standby's connection goes back as the work ends, unless a read still holds it.
  if (--tReadOnly == 0) {
    releaseSlot(tStandbyDb);
    tLast = &tDb;
  }
}

bool inReadOnlyWork() { return tReadOnly > 0; }

PrimaryOnly::PrimaryOnly(bool when) {
  if (!when) return;
  readOnly_ = tReadOnly;
  tReadOnly = 0;
}
PrimaryOnly::~PrimaryOnly() {
  if (readOnly_ >= 0) tReadOnly = readOnly_;
}

void releaseConnection() {
  releaseSlot(tDb);
  releaseSlot(tStandbyDb);
  tLast = &tDb;
}

void statementOpened() { ++tLast->openStatements; }
void statementClosed(long generation) {
  if (ThreadDb* slot = slotOf(generation); slot && slot->openStatements > 0) --slot->openStatements;
}

void closeServerCursor(const std::string& cursor, long generation) {
  ThreadDb* slot = slotOf(generation);
  if (!slot || !slot->lease) return;
  try {
    *slot->lease << slot->owner->dialect().closeCursor(cursor);
  } catch (const std::exception& e) {
    logDebug("No se pudo cerrar el cursor " + cursor + ": " + e.what());
  }
}
long connectionGeneration() { return tLast->generation; }
bool connectionLive(long generation) { return slotOf(generation) != nullptr; }

StatementCache& connectionStatements() {
  sql();
  return tLast->lease.statements();
}

bool connectionIdle() { return tDb.depth == 0 && tLast->openStatements == 0; }

void dropThreadConnection() {
  if (tLast->lease) tLast->lease.markBroken();
  tLast->drop();
}

bool inTransaction() { return tDb.depth > 0; }

// The back end's refusal of BEGIN or COMMIT reaches the caller as a DbError, as any refused
// statement does.
Transaction::Transaction() try {
  primarySql();
  outer_ = tDb.depth == 0;
  if (outer_) {
    tDb.rollbackOnly = false;
    // Nothing is open yet: a connection that died while it waited is replaced.
    retryOnFreshConnection([] {
      try {
        soci::session& s = primarySql();  // first: after a drop it sets the owner again
        tDb.owner->dialect().begin(s);
      } catch (const std::exception& e) {
        throwDbError(std::string("No se pudo iniciar la transacción: ") + e.what(), e);
      }
    });
  }
  ++tDb.depth;
  generation_ = tDb.generation;
} catch (const DbError&) {
  throw;
} catch (const std::exception& e) {
  throwDbError(std::string("No se pudo iniciar la transacción: ") + e.what(), e);
}

// Done only once COMMIT has returned: a refused COMMIT leaves the transaction to the
// destructor, which rolls it back and restores the depth.
void Transaction::commit() try {
  if (done_) return;
  if (generation_ != tDb.generation) {
    done_ = true;
    throw DbError("Se perdió la conexión con la base de datos; la transacción se deshizo", "");
  }
  if (outer_) {
    if (tDb.rollbackOnly) {
      done_ = true;
      std::string cause;
      try {
        tDb.owner->dialect().rollback(sql());
      } catch (const std::exception& e) {
        // The connection's state is unknown: it is discarded rather than given back.
        tDb.lease.markBroken();
        cause = e.what();
        logError("No se pudo deshacer la transacción; la conexión se descarta: " + cause);
      }
      --tDb.depth;
      throw DbError("La transacción se deshizo porque una parte falló", cause);
    }
    tDb.owner->dialect().commit(sql());
  }
  done_ = true;
  --tDb.depth;
  if (outer_) noteWrite();
} catch (const DbError&) {
  throw;
} catch (const std::exception& e) {
  throwDbError(std::string("No se pudo confirmar la transacción: ") + e.what(), e);
}

Transaction::~Transaction() {
  if (done_) return;
  // The connection it ran on was dropped, and its writes with it.
  if (generation_ != tDb.generation) return;
  if (!outer_) tDb.rollbackOnly = true;
  if (outer_ && tDb.lease.broken()) {
    // A lost connection: the server rolled the work back when the link went; the connection
    // is discarded as the thread next asks for one.
    --tDb.depth;
    return;
  }
  if (outer_) {
    metrics::transactionRolledBack();
    try {
      tDb.owner->dialect().rollback(sql());
    } catch (const std::exception& e) {
      // The connection's state is unknown: it is discarded rather than given back, which is
      // all a destructor can do about it.
      tDb.lease.markBroken();
      logError(std::string("No se pudo deshacer la transacción; la conexión se descarta: ") + e.what());
    }
  }
  --tDb.depth;
}

// Named by the depth of savepoints open on the thread, so nested ones never share a name.
namespace {
thread_local int tSavepoints = 0;
}

Savepoint::Savepoint() try {
  if (tDb.depth == 0) throw DbError("Un punto de recuperación necesita una transacción abierta", "");
  name_ = "zade_sp" + std::to_string(tSavepoints);
  rollbackOnly_ = tDb.rollbackOnly;
  generation_ = tDb.generation;
  sql() << "SAVEPOINT " + name_;
  ++tSavepoints;
} catch (const DbError&) {
  throw;
} catch (const std::exception& e) {
  throwDbError(std::string("No se pudo abrir el punto de recuperación: ") + e.what(), e);
}

// Done only once RELEASE has returned: a refused one leaves the savepoint to the destructor.
void Savepoint::release() try {
  if (done_) return;
  if (generation_ != tDb.generation) {
    done_ = true;
    --tSavepoints;
    throw DbError("Se perdió la conexión con la base de datos; la transacción se deshizo", "");
  }
  sql() << "RELEASE SAVEPOINT " + name_;
  done_ = true;
  --tSavepoints;
} catch (const DbError&) {
  throw;
} catch (const std::exception& e) {
  throwDbError(std::string("No se pudo cerrar el punto de recuperación: ") + e.what(), e);
}

Savepoint::~Savepoint() {
  if (done_) return;
  --tSavepoints;
  // The connection it ran on was dropped, and the transaction with it.
  if (generation_ != tDb.generation) return;
  try {
    sql() << "ROLLBACK TO SAVEPOINT " + name_;
    sql() << "RELEASE SAVEPOINT " + name_;
    // What failed inside it is undone: the transaction may commit as it could before.
    tDb.rollbackOnly = rollbackOnly_;
  } catch (const std::exception& e) {
    // Nothing is known of what the transaction still holds: it may no longer commit.
    tDb.rollbackOnly = true;
    logError(std::string("No se pudo volver al punto de recuperación; la transacción se deshará: ") + e.what());
  }
}

}  // namespace zade

#include "suite/data/database.h"

#include <soci/soci.h>

#include <atomic>

#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/ddl.h"

namespace zade {

namespace {
std::atomic<Database*> gDatabase{nullptr};

struct ThreadDb {
  Database* owner = nullptr;
  std::unique_ptr<soci::session> conn;
  int depth = 0;
  bool rollbackOnly = false;  // an inner transaction failed: the outer one may not commit
  int openStatements = 0;
  long generation = 1;
  ~ThreadDb() {
    if (conn && owner && gDatabase.load() == owner) owner->release(std::move(conn));
  }
};
thread_local ThreadDb tDb;
}  // namespace

namespace {
std::string pctDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
// libpq keyword form of a postgresql:// URL (the driver takes keywords, not URLs).
std::string pgKeywords(const std::string& url) {
  std::string rest = url.substr(url.find("://") + 3);
  std::string params;
  if (auto q = rest.find('?'); q != std::string::npos) {
    params = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string db;
  if (auto sl = rest.find('/'); sl != std::string::npos) {
    db = rest.substr(sl + 1);
    rest = rest.substr(0, sl);
  }
  std::string user, pass;
  if (auto at = rest.rfind('@'); at != std::string::npos) {
    std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    auto c = cred.find(':');
    user = cred.substr(0, c);
    if (c != std::string::npos) pass = cred.substr(c + 1);
  }
  std::string host = rest, port;
  if (auto c = rest.rfind(':'); c != std::string::npos && rest.find(']') == std::string::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
  }
  auto kw = [](const std::string& k, const std::string& v) {
    std::string e;
    for (char ch : v) {
      if (ch == '\\' || ch == '\'') e += '\\';
      e += ch;
    }
    return k + "='" + e + "' ";
  };
  std::string out;
  if (!host.empty()) out += kw("host", pctDecode(host));
  if (!port.empty()) out += kw("port", port);
  if (!user.empty()) out += kw("user", pctDecode(user));
  if (!pass.empty()) out += kw("password", pctDecode(pass));
  if (!db.empty()) out += kw("dbname", pctDecode(db));
  size_t start = 0;
  while (start < params.size()) {
    size_t end = params.find('&', start);
    if (end == std::string::npos) end = params.size();
    std::string p = params.substr(start, end - start);
    if (auto eq = p.find('='); eq != std::string::npos) out += kw(p.substr(0, eq), pctDecode(p.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}
}  // namespace

std::unique_ptr<Database> Database::open(const std::string& url, int poolSize) {
  std::unique_ptr<Database> db(new Database());
  db->url_ = url;
  db->poolSize_ = poolSize;
  if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) {
    db->dialect_ = postgresqlDialect();
    db->connectString_ = pgKeywords(url);
  } else if (startsWith(url, "odbc:")) {
    db->dialect_ = odbcDialect();
    db->connectString_ = url.substr(5);
  } else if (startsWith(url, "sqlite:") || startsWith(url, "sqlite3:") || url.find("://") == std::string::npos) {
    db->dialect_ = sqliteDialect();
    std::string path = url.substr(url.find(':') == std::string::npos ? 0 : url.find(':') + 1);
    if (startsWith(path, "//")) path = path.substr(2);
    if (path.empty()) throw std::runtime_error("La dirección de la base de datos no indica un archivo: " + url);
    if (path.find(' ') != std::string::npos || path.find('"') != std::string::npos)
      db->connectString_ = "db=\"" + path + "\" timeout=30";
    else
      db->connectString_ = "db=" + path + " timeout=30";
  } else {
    throw std::runtime_error("Dirección de base de datos no reconocida: " + url +
                             " (use sqlite:ARCHIVO, postgresql://... u odbc:...)");
  }
  // Reach the database once now, so a wrong URL is reported at start and not at first use.
  db->release(db->connect());
  return db;
}

Database::~Database() {
  std::lock_guard<std::mutex> l(m_);
  idle_.clear();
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

std::unique_ptr<soci::session> Database::acquire() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    if (!idle_.empty()) {
      auto s = std::move(idle_.back());
      idle_.pop_back();
      return s;
    }
    if (open_ < poolSize_) {
      ++open_;
      l.unlock();
      try {
        return connect();
      } catch (...) {
        l.lock();
        --open_;
        throw;
      }
    }
    cv_.wait(l);
  }
}

void Database::release(std::unique_ptr<soci::session> s) {
  if (!s) return;
  std::lock_guard<std::mutex> l(m_);
  if (open_ == 0) open_ = 1;  // the probe connection of open()
  idle_.push_back(std::move(s));
  cv_.notify_one();
}

bool Database::hasSchema() {
  auto s = acquire();
  bool found = false;
  try {
    int n = 0;
    std::string table = "ZSYVER";
    *s << dialect_->tableExistsQuery(), soci::use(table), soci::into(n);
    found = n > 0;
  } catch (...) {
    release(std::move(s));
    throw;
  }
  release(std::move(s));
  return found;
}

int Database::schemaVersion() {
  if (!hasSchema()) return 0;
  auto s = acquire();
  int v = 0;
  soci::indicator ind = soci::i_ok;
  try {
    *s << "SELECT MAX(NUMERO) FROM ZSYVER", soci::into(v, ind);
  } catch (...) {
    release(std::move(s));
    throw;
  }
  release(std::move(s));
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
  } catch (const std::exception& e) {
    release(std::move(s));
    throw DbError("No se pudo crear el esquema", e.what());
  }
  release(std::move(s));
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
    *s << "UPDATE ZSYVER SET NUMERO = " << kSchemaVersion << " WHERE COMPONENTE = 'ZADE'";
    tr.commit();
  } catch (const std::exception& e) {
    release(std::move(s));
    throw DbError("No se pudo actualizar el esquema", e.what());
  }
  release(std::move(s));
  return true;
}

void setDatabase(Database* db) { gDatabase = db; }
bool hasDatabase() { return gDatabase.load() != nullptr; }
Database& database() {
  Database* d = gDatabase.load();
  if (!d) throw std::runtime_error("No hay base de datos abierta");
  return *d;
}

soci::session& sql() {
  if (tDb.conn && tDb.owner != gDatabase.load()) {
    tDb.conn.reset();
    tDb.depth = 0;
    tDb.openStatements = 0;
    ++tDb.generation;
  }
  if (!tDb.conn) {
    tDb.owner = &database();
    tDb.conn = tDb.owner->acquire();
  }
  return *tDb.conn;
}

void releaseConnection() {
  if (tDb.conn && tDb.depth == 0 && tDb.openStatements == 0 && tDb.owner) {
    tDb.owner->release(std::move(tDb.conn));
    ++tDb.generation;
  }
}

void statementOpened() { ++tDb.openStatements; }
void statementClosed() {
  if (tDb.openStatements > 0) --tDb.openStatements;
}
long connectionGeneration() { return tDb.generation; }

bool inTransaction() { return tDb.depth > 0; }

Transaction::Transaction() {
  soci::session& s = sql();
  outer_ = tDb.depth == 0;
  if (outer_) {
    tDb.rollbackOnly = false;
    tDb.owner->dialect().begin(s);
  }
  ++tDb.depth;
}

void Transaction::commit() {
  if (done_) return;
  done_ = true;
  --tDb.depth;
  if (outer_) {
    if (tDb.rollbackOnly) {
      try {
        tDb.owner->dialect().rollback(sql());
      } catch (const std::exception& e) {
        logError(std::string("No se pudo deshacer la transacción: ") + e.what());
      }
      throw DbError("La transacción se deshizo porque una parte falló", "");
    }
    tDb.owner->dialect().commit(sql());
  }
}

Transaction::~Transaction() {
  if (done_) return;
  --tDb.depth;
  if (!outer_) tDb.rollbackOnly = true;
  if (outer_) {
    try {
      tDb.owner->dialect().rollback(sql());
    } catch (const std::exception& e) {
      logError(std::string("No se pudo deshacer la transacción: ") + e.what());
    }
  }
}

}  // namespace zade

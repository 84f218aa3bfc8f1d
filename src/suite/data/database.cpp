#include "suite/data/database.h"

#include <soci/odbc/soci-odbc.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <atomic>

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
  ~ThreadDb() {
    if (conn && owner && gDatabase.load() == owner) owner->release(std::move(conn));
  }
};
thread_local ThreadDb tDb;
}  // namespace

std::unique_ptr<Database> Database::open(const std::string& url, int poolSize) {
  std::unique_ptr<Database> db(new Database());
  db->url_ = url;
  db->poolSize_ = poolSize;
  if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) {
    db->engine_ = Engine::Postgresql;
    db->connectString_ = url;
  } else if (startsWith(url, "odbc:")) {
    db->engine_ = Engine::Odbc;
    db->connectString_ = url.substr(5);
  } else if (startsWith(url, "sqlite:") || startsWith(url, "sqlite3:") || url.find("://") == std::string::npos) {
    db->engine_ = Engine::Sqlite;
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

std::string Database::engineName() const {
  switch (engine_) {
    case Engine::Sqlite: return "SQLITE";
    case Engine::Postgresql: return "POSTGRESQL";
    case Engine::Odbc: return "ODBC";
  }
  return "";
}

std::unique_ptr<soci::session> Database::connect() {
  std::unique_ptr<soci::session> s;
  try {
    switch (engine_) {
      case Engine::Sqlite: s = std::make_unique<soci::session>(*soci::factory_sqlite3(), connectString_); break;
      case Engine::Postgresql: s = std::make_unique<soci::session>(*soci::factory_postgresql(), connectString_); break;
      case Engine::Odbc: s = std::make_unique<soci::session>(*soci::factory_odbc(), connectString_); break;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("No se pudo abrir la base de datos: ") + e.what());
  }
  if (engine_ == Engine::Sqlite) {
    *s << "PRAGMA journal_mode=WAL";
    *s << "PRAGMA busy_timeout=30000";
    *s << "PRAGMA synchronous=NORMAL";
    *s << "PRAGMA foreign_keys=OFF";
  } else if (engine_ == Engine::Postgresql) {
    *s << "SET client_min_messages TO WARNING";
  }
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
    if (engine_ == Engine::Sqlite)
      *s << "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='ZSYVER'", soci::into(n);
    else
      *s << "SELECT COUNT(*) FROM information_schema.tables WHERE lower(table_name)='zsyver'", soci::into(n);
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
    for (const TableDef* t : allTables())
      for (const auto& stmt : tableDdl(engine_, *t)) *s << stmt;
    *s << "INSERT INTO ZSYVER (COMPONENTE, NUMERO) VALUES ('ZADE', " << kSchemaVersion << ")";
    tr.commit();
  } catch (const std::exception& e) {
    release(std::move(s));
    throw DbError("No se pudo crear el esquema", e.what());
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
  }
  if (!tDb.conn) {
    tDb.owner = &database();
    tDb.conn = tDb.owner->acquire();
  }
  return *tDb.conn;
}

void releaseConnection() {
  if (tDb.conn && tDb.depth == 0 && tDb.owner) tDb.owner->release(std::move(tDb.conn));
}

bool inTransaction() { return tDb.depth > 0; }

Transaction::Transaction() {
  soci::session& s = sql();
  outer_ = tDb.depth == 0;
  if (outer_) {
    tDb.rollbackOnly = false;
    // An immediate transaction takes SQLite's write lock at once, so two writers queue
    // instead of failing when one upgrades from reading.
    if (tDb.owner->engine() == Engine::Sqlite) s << "BEGIN IMMEDIATE";
    else s.begin();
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
        if (tDb.owner->engine() == Engine::Sqlite) sql() << "ROLLBACK";
        else sql().rollback();
      } catch (...) {
      }
      throw DbError("La transacción se deshizo porque una parte falló", "");
    }
    if (tDb.owner->engine() == Engine::Sqlite) sql() << "COMMIT";
    else sql().commit();
  }
}

Transaction::~Transaction() {
  if (done_) return;
  --tDb.depth;
  if (!outer_) tDb.rollbackOnly = true;
  if (outer_) {
    try {
      if (tDb.owner->engine() == Engine::Sqlite) sql() << "ROLLBACK";
      else sql().rollback();
    } catch (...) {
    }
  }
}

}  // namespace zade

// GET /api/health: what a load balancer or a monitor asks of a server, with no session: is
// the database reachable (and the company's directory, when there is one), how many sessions
// and running procedures it holds, which version it runs. Nothing in it names a user, a database address or a file.
#include <chrono>

#include "host/web_server.h"
#include <soci/soci.h>

#include "suite/core/log.h"
#include "suite/data/database.h"
#include "suite/services/security.h"

namespace zade::host {

using nlohmann::json;

size_t WebServer::runningProcedures() {
  std::lock_guard<std::mutex> l(m_);
  size_t n = 0;
  for (const auto& [token, ws] : sessions_) n += static_cast<size_t>(ws->session->runningThreads());
  return n;
}

namespace {

// One round trip on a connection of the pool, which reads the schema's version; the connection
// goes straight back.
bool databaseReachable(long long& millis, int& schema) {
  auto started = std::chrono::steady_clock::now();
  // A pooled connection that died between the pool's look at it and this trip says nothing of
  // the database: it is discarded and a fresh one asked once more.
  for (int attempt = 0;; ++attempt) {
    auto lease = ConnectionLease();
    try {
      lease = database().acquire();
      soci::indicator ind = soci::i_ok;
      *lease << "SELECT MAX(NUMERO) FROM ZSYVER", soci::into(schema, ind);
      if (ind != soci::i_ok) schema = 0;
      millis = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      return true;
    } catch (const std::exception& e) {
      bool lost = lease && (classifyDriverError(e).connection || !database().dialect().alive(*lease));
      if (lease) lease.markBroken();
      if (lost && attempt == 0) continue;
      logError(std::string("Prueba de salud: la base de datos no responde: ") + e.what());
      return false;
    }
  }
}

}  // namespace

void installHealth(Router& s, WebServer& w) {
  s.Get("/api/health", [&w](const Request&, Response& res) {
    long long millis = 0;
    int schema = 0;
    bool db = hasDatabase() && databaseReachable(millis, schema);
    // A database restored from an older copy under a running server is as unusable as none.
    bool current = db && schema == Database::kSchemaVersion;
    json body = {{"status", current ? "ok" : "error"},
                 {"database", {{"reachable", db}, {"engine", hasDatabase() ? database().engineName() : ""}}},
                 {"schema", {{"found", schema}, {"expected", Database::kSchemaVersion}}},
                 {"sessions", w.sessionCount()},
                 {"procedures", w.runningProcedures()},
                 {"version", kZadeVersion}};
    if (db) body["database"]["milliseconds"] = millis;
    if (db && !current) logError("Prueba de salud: el esquema de la base de datos es de la versión " + std::to_string(schema) +
                                 " y este programa usa la " + std::to_string(Database::kSchemaVersion));
    // The company's directory is told but never fails the server: its local users still sign in.
    if (w.directory().configured()) {
      Directory::State d = w.directory().state();
      body["directory"] = {{"configured", true}, {"reachable", d.reachable}};
      if (d.reachable) body["directory"]["milliseconds"] = d.milliseconds;
    } else {
      body["directory"] = {{"configured", false}};
    }
    // A server that cannot use its database takes no new users: the balancer sends them on.
    sendJson(res, current ? 200 : 503, body);
  });
}

}  // namespace zade::host

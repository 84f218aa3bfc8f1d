// The metrics listener: GET /metrics in the text format monitoring systems scrape, on an address
// of its own, so the figures never go out through the public listener and the balancer in
// front of it. What only the web server knows (sessions, windows, connections, password checks,
// the pool, the schema and the backups the audit trail holds) is read at each scrape.
#include <soci/soci.h>

#include <ctime>

#include "host/http_server.h"
#include "host/request_checks.h"
#include "host/web_server.h"
#include "suite/core/metrics.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"
#include "suite/services/security.h"

namespace zade::host {

namespace {

// "aaaa-mm-dd hh:mm:ss.mmm" in the server's local time (as the audit trail writes it) to
// seconds since 1970; 0 when it does not read.
double auditMoment(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return t < 0 ? 0 : static_cast<double>(t);
}

// The scrape's worker gives its connection back however the reading ends.
struct ConnectionBack {
  ~ConnectionBack() { releaseConnection(); }
};

}  // namespace

bool WebServer::startMetrics(const std::string& host, int port) {
  if (metricsServer_ || !server_ || stopping_) return false;
  // A scraper or two: few workers and connections, the public listener's deadlines.
  HttpLimits limits;
  limits.workers = 2;
  limits.perAddress = 16;
  limits.maxConnections = 64;
  limits.headerTimeoutSeconds = config_.headerTimeoutSeconds;
  limits.bodyTimeoutSeconds = config_.bodyTimeoutSeconds;
  limits.idleTimeoutSeconds = config_.keepAliveSeconds;
  limits.bodyLimit = 4096;
  // Only the names of this listener and those of NOMBRES: a page of another site that points
  // its own name at the address (DNS rebinding) is refused as on the public listener.
  metricsHosts_ = defaultAllowedHosts(host);
  auto named = splitList(config_.allowedHosts);
  metricsHosts_.insert(metricsHosts_.end(), named.begin(), named.end());
  Router r;
  r.Get("/metrics", [](const Request&, Response& res) { res.setContent(metrics::scrapeText(), metrics::kContentType); });
  auto server = std::make_unique<HttpServer>(limits, std::move(r), [this](const Request& req, Response& res) {
    if (hostAllowed(req.headerValue("Host"), metricsHosts_)) return true;
    metrics::httpRefused(metrics::Refusal::Misdirected);
    sendError(res, 421, "Solicitud rechazada: este servidor no atiende ese nombre.");
    return false;
  });
  if (!server->start(host, port)) return false;
  metricsServer_ = std::move(server);
  return true;
}

int WebServer::metricsPort() const { return metricsServer_ ? metricsServer_->port() : 0; }

void WebServer::sample() {
  std::vector<std::shared_ptr<WebSession>> open;
  {
    std::lock_guard<std::mutex> l(m_);
    for (auto& [token, ws] : sessions_) open.push_back(ws);
  }
  size_t windows = 0;
  for (auto& ws : open) ws->session->desktop.withWindows([&](const std::vector<Window*>& all) { windows += all.size(); });
  metrics::setLive(metrics::Live::SessionsSignedIn, static_cast<double>(open.size()));
  metrics::setLive(metrics::Live::WindowsOpen, static_cast<double>(windows));
  metrics::setLive(metrics::Live::HttpOpenConnections, server_ ? static_cast<double>(server_->openConnections()) : 0);
  metrics::setLive(metrics::Live::PasswordChecksRunning, passwordChecks_.running());
  metrics::setLive(metrics::Live::PasswordChecksWaiting, static_cast<double>(passwordChecks_.waiting()));
  metrics::setBuildVersion(kZadeVersion);
  if (!hasDatabase()) return;
  Database& db = database();
  auto pool = db.poolFigures();
  metrics::setLive(metrics::Live::PoolInUse, pool.inUse);
  metrics::setLive(metrics::Live::PoolIdle, pool.idle);
  metrics::setLive(metrics::Live::SchemaVersion, db.schemaVersion());
  if (db.hasStandby()) {
    db.readStandby();  // looks at it again when its last look is old enough
    metrics::setLive(metrics::Live::StandbyLag, db.standbyLag());
  }
  // Backups are taken by `zade backup`, another process (perhaps on another machine): the audit
  // trail in the database is where every server learns of them.
  ConnectionBack back;
  long long taken = 0;
  std::string newest;
  soci::indicator newestInd = soci::i_null;
  std::string action = audit::kBackup, ok = "ok";
  sql() << "SELECT COUNT(*), MAX(MOMENTO) FROM ZSYAUD WHERE ACCION = :a AND RESULTADO = :r", soci::use(action),
      soci::use(ok), soci::into(taken), soci::into(newest, newestInd);
  metrics::setLive(metrics::Live::BackupsTaken, static_cast<double>(taken));
  metrics::setLive(metrics::Live::LastBackupTime, newestInd == soci::i_ok ? auditMoment(newest) : 0);
}

}  // namespace zade::host

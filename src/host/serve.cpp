// zade serve: loads the module, initialises it with the host's error and INI managers and
// serves it to browsers until SIGINT or SIGTERM; then ends every session's procedures and
// closes the module.
#include <dlfcn.h>
#include <signal.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "host/host.h"
#include "host/http_server.h"
#include "host/request_checks.h"
#include "host/session_folders.h"
#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/ini.h"
#include "suite/runtime/procedures.h"
#include "suite/services/audit.h"

namespace zade::host {

WebServer::WebServer(HostConfig config, std::string dataDir, std::string webDir)
    : config_(std::move(config)),
      dataDir_(std::move(dataDir)),
      webDir_(std::move(webDir)),
      passwordChecks_(config_.passwordChecksAtOnce) {
  if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica");
  auto inData = [&](const std::string& p) {
    return std::filesystem::path(p).is_absolute() ? p : (std::filesystem::path(dataDir_) / p).string();
  };
  HttpLimits limits;
  // Handlers wait on the database and on procedure threads besides working, so a few per core;
  // long polls and idle connections take none.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  limits.workers = config_.httpThreads > 0 ? config_.httpThreads : static_cast<int>(4 * cores);
  limits.backlog = config_.listenBacklog;
  limits.headerTimeoutSeconds = config_.headerTimeoutSeconds;
  limits.bodyTimeoutSeconds = config_.bodyTimeoutSeconds;
  limits.idleTimeoutSeconds = config_.keepAliveSeconds;
  limits.perAddress = config_.connectionsPerAddress;
  limits.maxConnections = config_.maxConnections;
  limits.bodyLimit = 1 << 20;
  // A balancer carries many browsers on its connections: it is not one address's excess.
  for (size_t pos = 0; pos <= config_.trustedProxies.size();) {
    size_t end = config_.trustedProxies.find(',', pos);
    if (end == std::string::npos) end = config_.trustedProxies.size();
    std::string one = trim(config_.trustedProxies.substr(pos, end - pos));
    if (!one.empty()) limits.unlimited.push_back(one);
    pos = end + 1;
  }
  DirectoryConfig directory = config_.directory;
  if (!directory.caFile.empty()) directory.caFile = inData(directory.caFile);
  if (!directory.servicePasswordFile.empty()) directory.servicePasswordFile = inData(directory.servicePasswordFile);
  directory_ = std::make_unique<Directory>(std::move(directory));
  if (!config_.certificate.empty() && !config_.privateKey.empty()) {
    limits.certificate = inData(config_.certificate);
    limits.privateKey = inData(config_.privateKey);
  }
  try {
    server_ = std::make_unique<HttpServer>(limits, routes(), [this](const Request& req, Response& res) { return admit(req, res); });
  } catch (const std::exception& e) {
    logError(std::string("TLS: ") + e.what());
    throw std::runtime_error("No se pudo cargar el certificado o la clave TLS indicados en zade.ini");
  }
  tls_ = server_->tls();
  // Each window's own thread writes what displays read of it.
  Desktop::setSnapshotter([](const Window& w) { return windowSnapshot(w); });
}

WebServer::~WebServer() { stop(); }

Router WebServer::routes() {
  Router r;
  installSignIn(r, *this);
  installApi(r, *this);
  installHealth(r, *this);
  installStatic(r, webDir_);
  return r;
}

void WebServer::refused(const Request& req, const std::string& user, const std::string& reason) {
  audit_.post({audit::kRequestRefused, user.empty() ? "(sin sesión)" : user, req.method + " " + req.path.substr(0, 100),
               "negado", {{"motivo", reason}, {"direccion", req.remoteAddr}}});
}

// Every request names the host it was sent to. A page of another site that has its own name
// point at this server (DNS rebinding) names that one, and is answered 421 before any route.
bool WebServer::answersTo(const std::string& hostHeader) const { return hostAllowed(hostHeader, allowedHosts_); }

// Runs on the event loop for the routes that run there: it only reads what start() set.
bool WebServer::admit(const Request& req, Response& res) {
  if (answersTo(req.headerValue("Host"))) return true;
  refused(req, "", "el servidor no atiende el nombre " + req.headerValue("Host").substr(0, 80));
  metrics::httpRefused(metrics::Refusal::Misdirected);
  sendError(res, 421, "Solicitud rechazada: este servidor no atiende ese nombre.");
  return false;
}

bool WebServer::start(const std::string& host, int port) {
  if (stopping_ || !server_) return false;
  // The names of its own are always there (a monitor may ask for /api/health by address);
  // the configuration adds those the browsers use, such as the balancer's.
  allowedHosts_ = defaultAllowedHosts(host);
  auto named = splitList(config_.allowedHosts);
  allowedHosts_.insert(allowedHosts_.end(), named.begin(), named.end());
  if (named.empty() && !config_.trustedProxies.empty())
    logWarning("zade.ini nombra balanceadores (PROXY) pero no los nombres del servidor (NOMBRES): solo se "
               "atienden la dirección de escucha, localhost y el nombre de este equipo");
  directory_->announce();
  // What a server killed without its clean stop left of its sessions goes before any new one.
  sweepSessionFolders(dataDir_);
  if (!server_->start(host, port)) return false;
  port_ = server_->port();
  reaperThread_ = std::thread([this] { reaper(); });
  sampler_ = metrics::onScrape([this] { sample(); });
  return true;
}

void WebServer::wait() {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [&] { return stopping_.load(); });
}

void WebServer::stop(int waitMs) {
  if (stopping_.exchange(true)) return;
  // The figures stop first: a scrape under way ends before what it reads goes.
  sampler_.reset();
  if (metricsServer_) metricsServer_->stop();
  metricsServer_.reset();
  // Waiting windows end their procedures at once; long polls and waiting events let go.
  std::vector<std::shared_ptr<WebSession>> all;
  {
    std::lock_guard<std::mutex> l(m_);
    for (auto& [t, ws] : sessions_) all.push_back(ws);
    for (auto& ws : retiring_) all.push_back(ws);
    sessions_.clear();
    retiring_.clear();
    cv_.notify_all();
  }
  for (auto& ws : all) ws->session->requestClose();
  // Long polls answer that the server stopped; then the connections close. The server goes
  // whole, with what its connections held of the sessions.
  if (server_) server_->stop();
  server_.reset();
  if (reaperThread_.joinable()) reaperThread_.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (auto& ws : all) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!ws->session->waitIdle(static_cast<int>(left.count() > 0 ? left.count() : 1)))
      logWarning("Al terminar, la sesión " + ws->session->id() + " aún tiene " +
                 std::to_string(ws->session->runningThreads()) + " procedimiento(s) trabajando; se esperan");
    // Freeing a session under its threads is never an option: they are joined, however long
    // the last one takes.
    ws->session->endProcedures();
  }
  // Each session takes its folder with it; the sweep takes what no session owned any more.
  all.clear();
  sweepSessionFolders(dataDir_);
}

// ---- zade serve ------------------------------------------------------------------------------

namespace {

bool splitListen(const std::string& listen, std::string& host, int& port) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return false;
  host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  char* end = nullptr;
  long p = std::strtol(listen.c_str() + colon + 1, &end, 10);
  if (!end || *end || p < 0 || p > 65535) return false;
  port = static_cast<int>(p);
  return true;
}

std::string findWebDir(const std::string& given) {
  if (!given.empty()) return given;
  // Next to the program in a build folder (a link the build makes), beside it in a source tree
  // built in place, /usr/share/zade/web when installed in /usr/lib/zade. None found: the first,
  // which the server names in its error.
  std::filesystem::path dir = programDir();
  const std::filesystem::path candidates[] = {dir / "web", dir / ".." / "web", dir / ".." / ".." / "share" / "zade" / "web"};
  for (const auto& p : candidates)
    if (std::filesystem::exists(p / "index.html")) return p.string();
  return candidates[0].string();
}

bool loopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || startsWith(host, "127.");
}

// The metrics on their own address when one is given; false (said) when it cannot be served.
bool startMetricsListener(WebServer& server, const std::string& listen) {
  if (listen.empty()) return true;
  std::string host;
  int port = 0;
  if (!splitListen(listen, host, port)) {
    logError("Dirección de las métricas inválida '" + listen + "' (use HOST:PUERTO, por ejemplo 127.0.0.1:9464)");
    return false;
  }
  if (!server.startMetrics(host, port)) {
    logError("No se pudo escuchar las métricas en " + listen + " (¿el puerto está en uso?)");
    return false;
  }
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  logInfo("Métricas en http://" + shown + ":" + std::to_string(server.metricsPort()) + "/metrics");
  return true;
}

}  // namespace

int cmdServe(const ServeOptions& o) {
  std::string host;
  int port = 0;
  if (!splitListen(o.listen, host, port)) {
    logError("Dirección de escucha inválida '" + o.listen + "' (use HOST:PUERTO, por ejemplo 127.0.0.1:8080)");
    return 1;
  }
  auto db = openOrSay(o.db);
  if (!db) return 1;
  if (!db->hasSchema()) {
    logError("La base de datos no tiene el esquema de ZADE; créelo con: zade init-db --db " + o.db);
    return 1;
  }
  // A schema of another version lacks tables or columns this program reads: serving on it would
  // answer "ok" and refuse every sign-in.
  if (int version = db->schemaVersion(); version < Database::kSchemaVersion) {
    logError("El esquema de la base de datos es de la versión " + std::to_string(version) + " y este programa usa la " +
             std::to_string(Database::kSchemaVersion) + "; no se atiende a nadie sobre él. Saque una copia (zade backup) y " +
             "actualícelo con: zade init-db --upgrade --db " + urlWithoutPassword(o.db));
    return 1;
  } else if (version > Database::kSchemaVersion) {
    logError("El esquema de la base de datos es de la versión " + std::to_string(version) + ", más nueva que la " +
             std::to_string(Database::kSchemaVersion) + " de este programa; instale la versión de ZADE que la creó " +
             "(zade init-db --upgrade no la baja).");
    return 1;
  }
  // Held while it serves: a restore of this database refuses to run meanwhile, and this
  // server does not start while one runs.
  std::shared_ptr<void> serving;
  try {
    auto lease = db->acquire();
    serving = db->dialect().hold(*lease, false);
  } catch (const std::exception& e) {
    logError(e.what());
    return 1;
  }
  setDatabase(db.get());

  // The host's own error and INI managers, handed to the module.
  static ErrorClass hostErrors;
  static INIClass hostIni;
  hostErrors.init(&threadErrorStatus());
  HostConfig config;
  try {
    config = loadHostConfig(hostIni, o.dataDir, o.configFile);
  } catch (const std::exception& e) {
    logError("No se pudo preparar la carpeta de datos '" + o.dataDir + "' o su configuración: " + e.what());
    return 1;
  }

  if (std::string standby = o.standby.empty() ? config.standbyUrl : o.standby; !standby.empty()) {
    try {
      // Not reached now: a standby that is down only sends the reads to the primary.
      db->attachStandby(Database::openLater(standby), std::chrono::seconds(config.standbyMaxLagSeconds));
    } catch (const std::exception& e) {
      logError(e.what());
      return 1;
    }
    logInfo("Réplica de lectura: " + urlWithoutPassword(standby) + " (retraso máximo " +
            std::to_string(config.standbyMaxLagSeconds) + " s)");
  }

  std::string modulePath = o.modulePath.empty() ? (std::filesystem::path(programDir()) / "libzade.so").string() : o.modulePath;
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!module) {
    logError("No se pudo cargar el módulo '" + modulePath + "': " + dlerror());
    return 1;
  }
  using InitFn = void (*)(ErrorClass*, INIClass*);
  using KillFn = void (*)();
  auto init = reinterpret_cast<InitFn>(dlsym(module, "ZADE:INIT"));
  auto kill = reinterpret_cast<KillFn>(dlsym(module, "ZADE:KILL"));
  // The module names its menu when it loads; the menu must be one of its exports.
  if (!init || !kill || menuProcedure().empty() || !dlsym(module, menuProcedure().c_str())) {
    logError("El archivo '" + modulePath + "' no es el módulo ZADE (faltan sus puntos de entrada)");
    return 1;
  }
  init(&hostErrors, &hostIni);

  // Signals are taken by this thread only, so they never interrupt a procedure.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int rc = 0;
  {
    std::unique_ptr<WebServer> server;
    try {
      server = std::make_unique<WebServer>(config, o.dataDir, findWebDir(o.webDir));
    } catch (const std::exception& e) {
      logError(e.what());
      kill();
      return 1;
    }
    if (!server->start(host, port)) {
      logError("No se pudo escuchar en " + o.listen + " (¿el puerto está en uso?)");
      kill();
      return 1;
    }
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    logInfo(std::string("ZADE sirviendo en ") + (server->tls() ? "https" : "http") + "://" + shown + ":" +
            std::to_string(server->port()) + "/ (base de datos " + db->engineName() + "; Ctrl+C para terminar)");
    if (!loopback(host))
      logWarning("El servidor escucha en " + host + ", fuera de este equipo" + (server->tls() ? "" : ", sin TLS"));
    if (!startMetricsListener(*server, o.metricsListen.empty() ? config.metricsListen : o.metricsListen)) {
      server->stop();
      kill();
      return 1;
    }
    int sig = 0;
    sigwait(&sigs, &sig);
    logInfo(std::string("Terminando por ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ": se cierran las sesiones abiertas");
    server->stop(15000);
  }
  kill();
  releaseConnection();
  logInfo("ZADE terminó");
  return rc;
}

}  // namespace zade::host

// The web host: sign-in, sessions, the HTTP API and the browser client's files.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/directory.h"
#include "host/http_message.h"
#include "host/password_checks.h"
#include "host/sign_in_guard.h"
#include "suite/runtime/ini.h"
#include "suite/runtime/session.h"
#include "suite/services/audit.h"

namespace zade {
class Database;
struct UserInfo;
}

namespace zade::host {

class HttpServer;

// What the host's configuration file (zade.ini in the data folder) says.
struct HostConfig {
  std::string company = "Empresa de Demostración S.A.";
  std::string nit = "900000000-1";
  std::string companyCode = "01";
  std::string site = "01";
  std::string group = "01";
  std::string application = "NOMINA";
  std::string versionLabel;
  std::string hideTree = "0";
  std::string treeStyle = "N";
  int idleMinutes = 30;
  int httpThreads = 0;             // handler threads; 0: four per core
  int listenBacklog = 1024;        // connections the kernel holds before they are taken
  int headerTimeoutSeconds = 10;   // to send a request's head
  int bodyTimeoutSeconds = 30;     // to send its body
  int keepAliveSeconds = 30;       // a kept-alive connection with no request
  int connectionsPerAddress = 256; // open connections of one address (balancers in PROXY apart)
  int maxConnections = 10000;      // open connections in all
  std::string certificate, privateKey;  // TLS when both are given
  bool secureCookie = false;            // Secure cookies also without TLS here (behind a TLS proxy)
  std::string trustedProxies;           // balancers whose X-Forwarded-For names the browser
  int sessionsPerUser = 20;             // beyond it, a user's sign-in ends their longest idle session
  int passwordChecksAtOnce = 0;         // 0: as many as the machine has cores
  std::string allowedHosts;             // names the Host header may give besides defaultAllowedHosts()
  std::string metricsListen;            // HOST:PORT of the metrics listener; empty: none
  std::string standbyUrl;               // a read-only standby of the database; empty: none
  int standbyMaxLagSeconds = 30;        // beyond it the standby's reads go back to the primary
  DirectoryConfig directory;            // the company's directory, beside the local users
};

// Reads zade.ini from the data folder through the host's INI manager, writing the file with
// its defaults on first run.
// Another file may be named instead (it is then only read).
HostConfig loadHostConfig(INIClass& ini, const std::string& dataDir, const std::string& configFile = {});

// One signed-in user of the web host.
struct WebSession {
  std::string token;  // the cookie's value
  std::string csrf;   // carried in X-CSRF-Token on every state-changing call
  std::string user, name;
  std::unique_ptr<Session> session;
  std::atomic<long long> lastActivity{0};  // steady-clock milliseconds of the last user action
  std::mutex hiddenMutex;
  std::map<int, std::vector<int>> hiddenFor;  // thread number -> windows hidden while it runs
  // Per page of the browser showing the session (the `client` it names in its calls), the
  // desktop version its last event answer carried: its long poll does not send that again.
  std::mutex answeredMutex;
  std::vector<std::pair<std::string, long long>> answered;  // the latest few pages
  // The session's threads end before the rest goes: their notifications reach hiddenFor.
  // Never the last owner on one of the session's own threads (they hold no owner).
  ~WebSession();
};

class WebServer {
 public:
  WebServer(HostConfig config, std::string dataDir, std::string webDir);
  ~WebServer();

  // Binds and serves on a thread of its own; port 0 takes a free port. False when it cannot bind.
  bool start(const std::string& host, int port);
  int port() const { return port_; }
  // Serves GET /metrics (the figures for a monitoring system) on an address of its own, never on
  // the public one; port 0 takes a free port. False when it cannot bind. Call after start().
  bool startMetrics(const std::string& host, int port);
  int metricsPort() const;
  // Blocks until stop() is called or the server fails.
  void wait();
  // Stops taking requests, ends every session's procedures (waiting ones end at once) and
  // waits up to the timeout for them.
  void stop(int waitMs = 10000);
  bool stopping() const { return stopping_; }

  // ---- used by the request handlers -------------------------------------------------------
  const HostConfig& config() const { return config_; }
  bool tls() const { return tls_; }
  std::shared_ptr<WebSession> sessionOf(const Request& req);
  std::shared_ptr<WebSession> createSession(const UserInfo& u);
  void endSession(const std::string& token, const char* why = "salida del usuario");
  size_t sessionCount();
  size_t runningProcedures();  // procedure threads of every session
  SignInGuard& guard() { return guard_; }
  // Refusals noted off the request's thread (audit.h): the event loop never waits on the table.
  AuditWriter& audit() { return audit_; }
  // Notes a refused request in the audit trail: who (when known), what and why.
  void refused(const Request& req, const std::string& user, const std::string& reason);
  PasswordChecks& passwordChecks() { return passwordChecks_; }
  Directory& directory() { return *directory_; }
  // Whether a request's Host header names this server (its own names and those of NOMBRES).
  bool answersTo(const std::string& hostHeader) const;
  // Hands a notification to the windows of a session (the menu tree hiding and showing itself).
  static void deliverNotification(WebSession& ws, int code, int thread);
  static void showWindow(WebSession& ws, int windowId);

 private:
  Router routes();
  // Every request passes here before it is routed: false when it is refused (the refusal is
  // in res).
  bool admit(const Request& req, Response& res);
  void reaper();
  void retire(std::shared_ptr<WebSession> ws, const char* why);
  void makeRoomFor(const std::string& user);
  HostConfig config_;
  std::string dataDir_, webDir_;
  std::unique_ptr<HttpServer> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread reaperThread_;
  std::atomic<bool> stopping_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<WebSession>> sessions_;
  std::vector<std::shared_ptr<WebSession>> retiring_;  // signed out, procedures still ending
  SignInGuard guard_;
  AuditWriter audit_;
  std::vector<std::string> allowedHosts_;  // set by start(): the listen address's and the configuration's
  PasswordChecks passwordChecks_;
  std::unique_ptr<Directory> directory_;
  // The metrics listener and what it reads of this server at each scrape (metrics_listener.cpp);
  // the sampler goes first in stop(), before what it reads.
  std::unique_ptr<HttpServer> metricsServer_;
  std::vector<std::string> metricsHosts_;
  std::shared_ptr<void> sampler_;
  void sample();
};

// Request helpers shared by the handler files.
void sendJson(Response& res, int status, const nlohmann::json& body);
void sendError(Response& res, int status, const std::string& text);
long long steadySeconds();
long long steadyMillis();
std::string randomHex(size_t bytes);
bool sameText(const std::string& a, const std::string& b);  // constant time

// The session of a request, or nullptr with the refusal sent (401 without a session; 403 for a
// state-changing call without the session's CSRF token or from another site).
std::shared_ptr<WebSession> authorize(WebServer& w, const Request& req, Response& res,
                                      bool stateChanging);

// Route installers, one per file.
void installSignIn(Router& s, WebServer& w);
void installApi(Router& s, WebServer& w);
void installHealth(Router& s, WebServer& w);
void installStatic(Router& s, const std::string& webDir);

// The display protocol: a session's desktop as JSON (windows topmost last), from each window's
// snapshot (made by its own thread, see Desktop::setSnapshotter). With `base` the version the
// display holds, a window unchanged since is written as {"id", "same": true} and one whose
// controls only changed as {"delta": true, its own fields, "changed": [those controls]}; -1
// writes every window whole.
std::string desktopText(Session& s, long long base = -1, long long* version = nullptr);
// A window's model without what changes apart from its thread (busy, blocked, hidden...), in
// pieces.
WindowSnapshot windowSnapshot(const Window& w);
// Returns the version written.
long long sendDesktop(Response& res, int status, Session& s, long long base = -1);

}  // namespace zade::host

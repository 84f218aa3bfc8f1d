// Signing in and out: passwords checked against their argon2id hashes, a random session
// token in an HttpOnly, SameSite=Strict cookie, and a second random token that every
// state-changing call must carry in X-CSRF-Token.
#include "host/request_checks.h"
#include "host/sign_in_check.h"
#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/procedures.h"
#include "suite/services/security.h"

namespace zade::host {

using nlohmann::json;

void sendJson(Response& res, int status, const json& body) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  res.setContent(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(Response& res, int status, const std::string& text) { sendJson(res, status, {{"error", text}}); }

long long sendDesktop(Response& res, int status, Session& s, long long base) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  long long version = 0;
  res.setContent(desktopText(s, base, &version), "application/json; charset=utf-8");
  return version;
}

namespace {

// The host part of an Origin or Referer ("https://h:p/..." gives "h:p").
std::string hostOf(const std::string& url) {
  auto p = url.find("://");
  if (p == std::string::npos) return "";
  std::string rest = url.substr(p + 3);
  auto slash = rest.find('/');
  return lower(slash == std::string::npos ? rest : rest.substr(0, slash));
}

// A request sent by a page of another site: the browser says so in Sec-Fetch-Site, or its
// Origin names another host than the one it talks to.
bool crossSite(const Request& req) {
  std::string site = lower(req.headerValue("Sec-Fetch-Site"));
  if (site == "cross-site" || site == "same-site") return true;
  std::string origin = req.headerValue("Origin");
  if (!origin.empty() && origin != "null" && hostOf(origin) != lower(req.headerValue("Host"))) return true;
  if (origin == "null") return true;
  return false;
}

// The browser's address: the peer's, unless the peer is a balancer named in zade.ini, whose
// X-Forwarded-For ends with the address it took the request from. A header sent by anyone
// else is ignored, so no client can pick the address it is counted under.
std::string clientAddress(const WebServer& w, const Request& req) {
  const std::string& proxies = w.config().trustedProxies;
  if (proxies.empty() || !req.hasHeader("X-Forwarded-For")) return req.remoteAddr;
  bool trusted = false;
  size_t pos = 0;
  while (pos <= proxies.size() && !trusted) {
    size_t end = proxies.find(',', pos);
    if (end == std::string::npos) end = proxies.size();
    trusted = trim(proxies.substr(pos, end - pos)) == req.remoteAddr;
    pos = end + 1;
  }
  if (!trusted) return req.remoteAddr;
  std::string chain = req.headerValue("X-Forwarded-For");
  size_t comma = chain.rfind(',');
  std::string last = trim(comma == std::string::npos ? chain : chain.substr(comma + 1));
  return last.empty() || last.size() > 45 ? req.remoteAddr : last;
}

std::string cookie(const WebServer& w, const std::string& value, bool clear) {
  std::string c = "zade_sesion=" + value + "; Path=/; HttpOnly; SameSite=Strict";
  if (w.tls() || w.config().secureCookie) c += "; Secure";
  if (clear) c += "; Max-Age=0";
  return c;
}

json sessionInfo(const WebSession& ws) {
  // The client offers the module's menu by this name (its button starts or raises it).
  return {{"csrf", ws.csrf},
          {"user", ws.user},
          {"name", ws.name},
          {"version", kZadeVersion},
          {"menu", menuProcedure()}};
}

// The sign-in's outcome in the server's figures.
void countSignIn(SignInCheck::Outcome o) {
  using O = SignInCheck::Outcome;
  metrics::signIn(o == O::SignedIn ? metrics::SignIn::SignedIn
                  : o == O::Wait   ? metrics::SignIn::Wait
                  : o == O::Unavailable ? metrics::SignIn::Unavailable
                  : o == O::DirectoryUnavailable ? metrics::SignIn::DirectoryUnavailable
                                        : metrics::SignIn::Refused);
}

}  // namespace

// The session of a request, or nullptr with the refusal already sent. State-changing calls
// also need the session's CSRF token and must come from this site's own pages.
std::shared_ptr<WebSession> authorize(WebServer& w, const Request& req, Response& res,
                                      bool stateChanging) {
  auto ws = w.sessionOf(req);
  if (!ws) {
    sendError(res, 401, "La sesión no existe o terminó; ingrese de nuevo.");
    return nullptr;
  }
  if (stateChanging) {
    bool foreign = crossSite(req);
    if (foreign || !sameText(req.headerValue("X-CSRF-Token"), ws->csrf)) {
      w.refused(req, ws->user, foreign ? "origen de otro sitio" : "falta la ficha CSRF o no es la de la sesión");
      sendError(res, 403, "Solicitud rechazada: no viene de esta aplicación.");
      return nullptr;
    }
    ws->lastActivity = steadyMillis();
  }
  return ws;
}

void installSignIn(Router& s, WebServer& w) {
  s.Post("/api/session", [&w](const Request& req, Response& res) {
    // A form of another site cannot send JSON without asking first, and is refused here too.
    if (crossSite(req) || !mediaTypeIsJson(req.headerValue("Content-Type"))) {
      w.refused(req, "", crossSite(req) ? "ingreso desde otro sitio" : "ingreso que no es JSON");
      sendError(res, 403, "Solicitud rechazada: no viene de esta aplicación.");
      return;
    }
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("user") || !body["user"].is_string() || !body.contains("password") ||
        !body["password"].is_string()) {
      sendError(res, 400, "Indique usuario y clave.");
      return;
    }
    std::string user = trim(body["user"].get<std::string>()), password = body["password"].get<std::string>();
    SignInCheck check = checkSignIn(w, user, password, clientAddress(w, req));
    countSignIn(check.outcome);
    if (check.outcome == SignInCheck::Outcome::Wait) {
      res.setHeader("Retry-After", std::to_string(check.wait));
      sendError(res, 429, "Demasiados intentos fallidos. Espere " + std::to_string(check.wait) + " segundos e intente de nuevo.");
      return;
    }
    if (check.outcome == SignInCheck::Outcome::DirectoryUnavailable) {
      sendError(res, 503, "No se pudo consultar el directorio de la empresa; intente de nuevo o use un usuario local");
      return;
    }
    if (check.outcome == SignInCheck::Outcome::Unavailable) {
      sendError(res, 503, "No se pudo consultar la base de datos; intente de nuevo en un momento.");
      return;
    }
    if (check.outcome != SignInCheck::Outcome::SignedIn) {
      sendError(res, 401, "Usuario o clave incorrectos.");
      return;
    }
    const UserInfo& u = check.user;
    // A browser that signs in again leaves its earlier session.
    if (auto old = w.sessionOf(req)) w.endSession(old->token, "nuevo ingreso");
    auto ws = w.createSession(u);
    res.setHeader("Set-Cookie", cookie(w, ws->token, false));
    sendJson(res, 200, sessionInfo(*ws));
  });

  s.Get("/api/session", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, false);
    if (!ws) return;
    sendJson(res, 200, sessionInfo(*ws));
  });

  s.Delete("/api/session", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, true);
    if (!ws) return;
    w.endSession(ws->token);
    res.setHeader("Set-Cookie", cookie(w, "", true));
    sendJson(res, 200, {{"ok", true}});
  });
}

}  // namespace zade::host

// Sessions of the web host: one per signed-in browser, each with its own shared variables,
// windows, procedure threads and output folder; the idle timeout and the cap on a user's sessions.
#include <sodium.h>

#include <filesystem>

#include "host/session_folders.h"
#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/procedures.h"
#include "suite/services/security.h"

namespace zade::host {

long long steadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long long steadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  randombytes_buf(b.data(), b.size());
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), b.data(), b.size());
  out.pop_back();
  return out;
}

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- Sessions --------------------------------------------------------------------------------

namespace {

// Pushes an event to a window's thread without the display's checks: notifications come from
// the host, not from a user.
void pushToWindow(Session& s, int windowId, const Event& e) { s.desktop.push(windowId, e); }

std::string cookieValue(const Request& req, const std::string& name) {
  std::string all = req.headerValue("Cookie");
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string part = trim(all.substr(pos, end - pos));
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=')
      return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return "";
}

}  // namespace

void WebServer::deliverNotification(WebSession& ws, int code, int thread) {
  Session& s = *ws.session;
  if (code == 2) {
    // A window of the calling thread hid itself until `thread` ends (or the user asks for it).
    auto me = std::this_thread::get_id();
    std::vector<int> ids;
    s.desktop.withWindows([&](const std::vector<Window*>& all) {
      for (Window* w : all)
        if (w->thread == me && w->hidden) ids.push_back(w->id());
    });
    std::lock_guard<std::mutex> l(ws.hiddenMutex);
    for (int id : ids) ws.hiddenFor[thread].push_back(id);
    s.desktop.touch();
    return;
  }
  if (code == 99999) {
    std::vector<int> ids;
    {
      std::lock_guard<std::mutex> l(ws.hiddenMutex);
      auto it = ws.hiddenFor.find(thread);
      if (it == ws.hiddenFor.end()) return;
      ids = it->second;
      ws.hiddenFor.erase(it);
    }
    Event e;
    e.type = EventType::Notify;
    e.key = "99999";
    e.row = thread;
    for (int id : ids) pushToWindow(s, id, e);
  }
}

void WebServer::showWindow(WebSession& ws, int windowId) {
  {
    std::lock_guard<std::mutex> l(ws.hiddenMutex);
    for (auto it = ws.hiddenFor.begin(); it != ws.hiddenFor.end();) {
      auto& v = it->second;
      v.erase(std::remove(v.begin(), v.end(), windowId), v.end());
      it = v.empty() ? ws.hiddenFor.erase(it) : std::next(it);
    }
  }
  Event e;
  e.type = EventType::Notify;
  e.key = "99999";
  e.row = 0;
  pushToWindow(*ws.session, windowId, e);
}

std::shared_ptr<WebSession> WebServer::createSession(const UserInfo& u) {
  auto ws = std::make_shared<WebSession>();
  ws->token = randomHex(32);
  ws->csrf = randomHex(32);
  ws->user = trim(u.user);
  ws->name = trim(u.name);
  std::string id = randomHex(12);
  ws->session = std::make_unique<Session>(id, (std::filesystem::path(sessionsRoot(dataDir_)) / id).string());
  ws->lastActivity = steadyMillis();
  SessionVars& v = ws->session->vars;
  const HostConfig& c = config_;
  v.krf.USUARIO = ws->user;
  v.krf.GRUPO = trim(u.group);
  v.krf.APLICACION = c.application;
  v.krf.CNFOPCION = c.versionLabel;
  v.krf.OCULTAARBOL = c.hideTree;
  v.krf.COMPANIA = c.company;
  v.glo.EMPRESA = c.company;
  v.glo.NIT = c.nit;
  v.glo.CIAUSR = trim(u.company).empty() ? c.companyCode : trim(u.company);
  v.glo.IDSEDE = c.site;
  v.glo.GRUPO = c.group;
  v.glo.USUARIO = ws->name.empty() ? ws->user : ws->name;
  v.glo.BOTON = c.treeStyle;
  v.glo.MOTOR = database().engineName();
  // The session's threads are joined before the WebSession goes (~WebSession), so they may
  // reach it by a plain pointer; an owner held by one of them could end it on that thread.
  WebSession* self = ws.get();
  ws->session->notify = [self](int code, int thread) { deliverNotification(*self, code, thread); };
  {
    std::lock_guard<std::mutex> l(m_);
    makeRoomFor(ws->user);
    sessions_[ws->token] = ws;
  }
  // The module's menu is the first window of every session.
  if (!startProcedure(*ws->session, menuProcedure())) logError("No se pudo abrir el menú de la sesión " + id);
  logInfo("Sesión iniciada: sesion=" + id + " usuario=" + ws->user);
  return ws;
}

std::shared_ptr<WebSession> WebServer::sessionOf(const Request& req) {
  std::string token = cookieValue(req, "zade_sesion");
  if (token.size() != 64) return nullptr;
  std::shared_ptr<WebSession> ws;
  {
    std::lock_guard<std::mutex> l(m_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return nullptr;
    ws = it->second;
  }
  if (steadyMillis() - ws->lastActivity.load() > config_.idleMinutes * 60000LL) {
    endSession(token, "inactividad");
    return nullptr;
  }
  return ws;
}

// A user's sessions stay within the configured number: each sign-in beyond it ends the
// session of theirs that has been idle longest, so no user can pile up sessions and their
// threads. Called with m_ held.
void WebServer::makeRoomFor(const std::string& user) {
  const size_t cap = static_cast<size_t>(config_.sessionsPerUser < 1 ? 1 : config_.sessionsPerUser);
  for (;;) {
    size_t count = 0;
    auto oldest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second->user != user) continue;
      ++count;
      if (oldest == sessions_.end() || it->second->lastActivity.load() < oldest->second->lastActivity.load()) oldest = it;
    }
    if (count < cap) return;
    auto ws = oldest->second;
    sessions_.erase(oldest);
    retire(std::move(ws), "límite de sesiones del usuario");
  }
}

WebSession::~WebSession() {
  if (session) session->endProcedures();
}

void WebServer::retire(std::shared_ptr<WebSession> ws, const char* why) {
  logInfo(std::string("Sesión terminada (") + why + "): sesion=" + ws->session->id() + " usuario=" + ws->user);
  ws->session->requestClose();
  retiring_.push_back(std::move(ws));
  cv_.notify_all();
}

void WebServer::endSession(const std::string& token, const char* why) {
  std::lock_guard<std::mutex> l(m_);
  auto it = sessions_.find(token);
  if (it == sessions_.end()) return;
  auto ws = it->second;
  sessions_.erase(it);
  retire(std::move(ws), why);
}

size_t WebServer::sessionCount() {
  std::lock_guard<std::mutex> l(m_);
  return sessions_.size();
}

// Ends idle sessions and frees the ones whose procedures have all ended. A session whose
// procedure still works (a long query before its next look at the display) waits for a later
// round, so one slow procedure holds up no other session.
void WebServer::reaper() {
  std::unique_lock<std::mutex> l(m_);
  while (!stopping_) {
    // Sessions on their way out are looked at often: their folders should not outlive them by
    // more than a moment.
    cv_.wait_for(l, retiring_.empty() ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(100));
    long long now = steadyMillis();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (now - it->second->lastActivity.load() > config_.idleMinutes * 60000LL) {
        auto ws = it->second;
        it = sessions_.erase(it);
        retire(std::move(ws), "inactividad");
      } else {
        ++it;
      }
    }
    std::vector<std::shared_ptr<WebSession>> done;
    for (auto it = retiring_.begin(); it != retiring_.end();) {
      if ((*it)->session->runningThreads() == 0) {
        done.push_back(std::move(*it));
        it = retiring_.erase(it);
      } else {
        ++it;
      }
    }
    if (done.empty()) continue;
    l.unlock();
    for (auto& ws : done) {
      // Ended threads have only their return left: the join is short, and it comes before
      // the session's memory and folder go (the session removes its folder as it ends).
      ws->session->endProcedures();
      ws.reset();
    }
    l.lock();
  }
}

}  // namespace zade::host

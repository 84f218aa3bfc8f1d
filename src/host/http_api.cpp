// The HTTP API the browser client (and any script) drives the module with: the desktop with
// its long poll, starting procedures, events on windows and the files a session was offered.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/shared_vars.h"
#include "suite/services/media_types.h"
#include "suite/services/security.h"
#include "suite/services/audit.h"

namespace zade::host {

using nlohmann::json;

namespace {

bool textField(const json& b, const char* name, std::string& out, size_t max = 10000) {
  if (!b.contains(name)) return true;
  const json& v = b[name];
  if (v.is_string()) out = v.get<std::string>();
  else if (v.is_number_integer()) out = std::to_string(v.get<long long>());
  else if (v.is_number()) out = v.dump();
  else if (v.is_boolean()) out = v.get<bool>() ? "1" : "0";
  else return false;
  return out.size() <= max;
}

bool intField(const json& b, const char* name, long long& out) {
  if (!b.contains(name)) return true;
  const json& v = b[name];
  if (!v.is_number_integer()) return false;
  out = v.get<long long>();
  return true;
}

// The calling thread acts for a session while it lives (O_VERIFI reads and writes the
// session's variables and uses a connection of this thread).
struct ActingFor {
  explicit ActingFor(Session& s) { setCurrentSession(&s); }
  ~ActingFor() {
    releaseConnection();
    setCurrentSession(nullptr);
  }
};

// The status of a refused event: the window is gone (404), busy (409), the event is not one
// the desktop takes (400), or the server does not allow it (403).
int refusalStatus(Refusal r) {
  switch (r) {
    case Refusal::NoWindow: return 404;
    case Refusal::Working: return 409;
    case Refusal::UnknownEvent: return 400;
    default: return 403;
  }
}

bool mayRun(Session& s, const std::string& name) {
  ActingFor acting(s);
  // The check is the start's, not a window's: the flags the session's windows hold stay.
  int a = KRF.A_ADI.get(), m = KRF.A_MOD.get(), d = KRF.A_BOR.get(), v = KRF.A_VERONLY.get();
  bool may = O_VERIFI(KRF.USUARIO.get(), KRF.APLICACION.get(), name);
  KRF.A_ADI = a;
  KRF.A_MOD = m;
  KRF.A_BOR = d;
  KRF.A_VERONLY = v;
  return may;
}

// RFC 6266 file name: a plain ASCII fallback and the UTF-8 name.
std::string disposition(const std::string& kind, const std::string& name) {
  std::string ascii, encoded;
  for (unsigned char c : name) {
    ascii += (c >= 32 && c < 127 && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    if (isalnum(c) || c == '.' || c == '-' || c == '_') encoded += static_cast<char>(c);
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      encoded += b;
    }
  }
  return std::string(kind == "page" || kind == "image" ? "inline" : "attachment") + "; filename=\"" + ascii + "\"; filename*=UTF-8''" +
         encoded;
}

// The offered file, only when it lies inside the session's own output folder.
bool insideOutput(Session& s, const std::string& path, std::string& real) {
  std::error_code ec;
  auto base = std::filesystem::canonical(s.outputDir(), ec);
  if (ec) return false;
  auto p = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(p, ec)) return false;
  std::string b = base.string() + "/", f = p.string();
  if (f.compare(0, b.size(), b) != 0) return false;
  real = f;
  return true;
}

void answerDesktop(WebServer& w, WebSession& ws, Response& res, long long base) {
  Session& se = *ws.session;
  if (se.closing() && w.stopping()) {
    // The browser tells its user the server stopped (not that they were signed out) and
    // keeps asking until it is back.
    sendJson(res, 503, {{"error", "El servidor se detuvo."}, {"stopped", true}});
    return;
  }
  if (se.closing()) {
    sendError(res, 401, "La sesión terminó; ingrese de nuevo.");
    return;
  }
  sendDesktop(res, 200, se, base);
}

// The desktop version the display says it holds (`base`), so its answer carries only what
// changed since; -1 (every window whole) without one or with one that is no version.
long long heldVersion(const Request& req) {
  if (!req.hasParam("base")) return -1;
  long long v = -1;
  const std::string text = req.paramValue("base");
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v >= 0 ? v : -1;
}

// A parked answer's wake-up: the session's desktop passing version `since`.
std::function<std::shared_ptr<void>(std::function<void()>)> desktopChange(std::shared_ptr<WebSession> ws, long long since) {
  return [ws = std::move(ws), since](std::function<void()> wake) {
    return std::shared_ptr<void>(ws->session->desktop.watch(since, std::move(wake)));
  };
}

// The page of the browser a call comes from (`client`, letters, digits, '-' and '_'), empty
// when it names none.
std::string clientOf(const Request& req) {
  if (!req.hasParam("client")) return {};
  std::string c = req.paramValue("client");
  bool plain = !c.empty() && c.size() <= 40 &&
               std::all_of(c.begin(), c.end(), [](unsigned char x) { return std::isalnum(x) || x == '-' || x == '_'; });
  return plain ? c : std::string();
}

// The version the last event answer to a page carried (-1: none), and noting a new one.
long long answeredTo(WebSession& ws, const std::string& client) {
  std::lock_guard<std::mutex> l(ws.answeredMutex);
  for (const auto& [c, v] : ws.answered)
    if (c == client) return v;
  return -1;
}
void noteAnswered(WebSession& ws, const std::string& client, long long version) {
  constexpr size_t kPages = 8;
  std::lock_guard<std::mutex> l(ws.answeredMutex);
  auto it = std::find_if(ws.answered.begin(), ws.answered.end(), [&](const auto& x) { return x.first == client; });
  if (it != ws.answered.end()) ws.answered.erase(it);
  if (ws.answered.size() >= kPages) ws.answered.erase(ws.answered.begin());
  ws.answered.emplace_back(client, version);
}

// A long poll being answered: the version its page holds, the page, and when it answers
// whatever happens.
struct Poll {
  long long base = -1;
  std::string client;
  std::chrono::steady_clock::time_point deadline;
};

// One answer for a burst of changes (an event changes the model and then waits): a short
// quiet spell, up to four times 10 ms, before the desktop is drawn. What the page's own event
// answers already carried is not sent again: the poll waits on for a change past it.
void quietThenAnswer(WebServer& w, std::shared_ptr<WebSession> ws, Response& res, int spells, Poll poll) {
  Session& se = *ws->session;
  auto now = std::chrono::steady_clock::now();
  if (spells >= 4 || se.closing() || now >= poll.deadline) {
    long long v = se.desktop.version();
    if (!se.closing() && now < poll.deadline && !poll.client.empty() && answeredTo(*ws, poll.client) >= v) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(poll.deadline - now);
      res.wait({desktopChange(ws, v), left,
                [&w, ws, poll](Response& res, bool) { quietThenAnswer(w, ws, res, 0, poll); }, true});
      return;
    }
    return answerDesktop(w, *ws, res, poll.base);
  }
  long long v = se.desktop.version();
  res.wait({desktopChange(ws, v),
            std::chrono::milliseconds(10), [&w, ws, spells, poll](Response& res, bool changed) {
              quietThenAnswer(w, ws, res, changed ? spells + 1 : 4, poll);
            },
            true});
}

// An event's answer: the desktop once the window's thread waits again, parked on the loop
// until then (every change of the desktop looks again); 202 while it still works when the
// time is up or the server stops.
void answerWhenThreadWaits(std::shared_ptr<WebSession> ws, std::thread::id thread,
                           std::chrono::steady_clock::time_point deadline, long long base, const std::string& client,
                           Response& res, bool woken) {
  Session& se = *ws->session;
  long long v = 0;
  bool waits = se.desktop.threadWaits(thread, &v);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (waits || se.closing()) {
    long long sent = sendDesktop(res, 200, se, base);
    if (!client.empty()) noteAnswered(*ws, client, sent);
    return;
  }
  if (!woken || left.count() <= 0) {
    sendJson(res, 202, {{"busy", true}, {"version", v}});
    return;
  }
  res.wait({desktopChange(ws, v),
            left,
            [ws, thread, deadline, base, client](Response& res, bool woken) {
              answerWhenThreadWaits(ws, thread, deadline, base, client, res, woken);
            },
            true});
}

}  // namespace

void installApi(Router& s, WebServer& w) {
  s.Get("/api/desktop", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, false);
    if (!ws) return;
    long long base = heldVersion(req);
    if (req.hasParam("since")) {
      long long since = std::atoll(req.paramValue("since").c_str());
      // Parked without a thread until the desktop passes `since`, the session closes or 25 s
      // go by.
      res.timed = false;
      Poll poll{base, clientOf(req), std::chrono::steady_clock::now() + std::chrono::seconds(25)};
      res.wait({desktopChange(ws, since), std::chrono::seconds(25),
                [&w, ws, poll](Response& res, bool woken) { quietThenAnswer(w, ws, res, woken ? 0 : 4, poll); }, true});
      return;
    }
    answerDesktop(w, *ws, res, base);
  });

  s.Post("/api/procedures", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, true);
    if (!ws) return;
    json b = json::parse(req.body, nullptr, false);
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
      sendError(res, 400, "Indique el nombre del procedimiento.");
      return;
    }
    std::string name = upper(trim(b["name"].get<std::string>()));
    std::vector<std::string> args;
    if (b.contains("args")) {
      if (!b["args"].is_array() || b["args"].size() > 4) {
        sendError(res, 400, "Parámetros inválidos.");
        return;
      }
      for (const auto& a : b["args"]) {
        if (!a.is_string() || a.get<std::string>().size() > 10000) {
          sendError(res, 400, "Parámetros inválidos.");
          return;
        }
        args.push_back(a.get<std::string>());
      }
    }
    if (name.empty() || name.size() > 64 || !hasProcedure(name)) {
      sendError(res, 404, "El procedimiento '" + name + "' no existe.");
      return;
    }
    bool may = false;
    try {
      may = mayRun(*ws->session, name);
    } catch (const std::exception& e) {
      logError("No se pudo consultar la seguridad de " + name + ": " + e.what());
      sendError(res, 503, "No se pudo consultar la seguridad; intente de nuevo en un momento.");
      return;
    }
    if (!may) {
      w.audit().post({audit::kRightRefused, ws->user, name, "negado", {{"motivo", "No tiene derecho a ejecutar " + name}}});
      sendError(res, 403, "No tiene derecho a ejecutar " + name + ".");
      return;
    }
    int n = startProcedure(*ws->session, name, args, 25000);
    if (!n) {
      sendError(res, 503, "No se pudo iniciar el procedimiento.");
      return;
    }
    sendJson(res, 202, {{"thread", n}, {"version", ws->session->desktop.version()}});
  });

  // On the loop: the event is posted to the window's thread and the answer parked until that
  // thread waits again, so no worker waits for it.
  s.PostOnLoop(R"(/api/windows/(\d{1,9})/events)", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, true);
    if (!ws) return;
    Session& se = *ws->session;
    int id = std::atoi(req.matches[1].str().c_str());
    json b = json::parse(req.body, nullptr, false);
    Event e;
    long long column = -1;
    if (!b.is_object() || !b.contains("type") || !b["type"].is_string() || !textField(b, "control", e.control, 200) ||
        !textField(b, "value", e.value) || !intField(b, "row", e.row) || !intField(b, "column", column) ||
        !intField(b, "first", e.first) || !intField(b, "rows", e.rows) || !textField(b, "key", e.key, 40) || !textField(b, "button", e.button, 20)) {
      sendError(res, 400, "Evento mal formado.");
      return;
    }
    std::string type = b["type"].get<std::string>();
    e.column = static_cast<int>(column);
    // "show" is the host's own (a hidden window asked for); notifications never come from a browser.
    bool show = type == "show";
    if (!show && (!eventTypeFromName(type, e.type) || e.type == EventType::Notify)) {
      sendError(res, 400, "Tipo de evento desconocido: " + type.substr(0, 40));
      return;
    }
    bool exists = false, hidden = false;
    std::thread::id thread;
    se.desktop.withWindows([&](const std::vector<Window*>&) {
      if (Window* x = se.desktop.findLocked(id)) {
        exists = true;
        hidden = x->hidden;
        thread = x->thread;
      }
    });
    if (!exists) {
      sendError(res, 404, "La ventana no existe.");
      return;
    }
    if (show) {
      // The user asks for a window that hid itself (the menu tree).
      if (hidden) WebServer::showWindow(*ws, id);
      long long v = se.desktop.version();
      // The desktop once the window shows, or as it is after a moment.
      res.wait({desktopChange(ws, v),
                std::chrono::milliseconds(200), [ws, base = heldVersion(req)](Response& res, bool) { sendDesktop(res, 200, *ws->session, base); }, true});
      return;
    }
    if (hidden) {
      sendError(res, 403, "La ventana está oculta.");
      return;
    }
    Refusal refusal = Refusal::None;
    bool working = false;
    if (!se.desktop.post(id, e, refusal, false, std::chrono::milliseconds(0), &working)) {
      int status = refusalStatus(refusal);
      if (refusal == Refusal::NoWindow) sendError(res, status, "La ventana no existe.");
      else if (refusal == Refusal::Working) sendJson(res, status, {{"error", refusalText(refusal)}, {"busy", true}});
      else sendError(res, status, refusalText(refusal));
      return;
    }
    if (working) {
      // Queued for a window that works and polls (progress): it answers as it goes.
      sendJson(res, 202, {{"busy", true}, {"version", se.desktop.version()}});
      return;
    }
    answerWhenThreadWaits(ws, thread, std::chrono::steady_clock::now() + std::chrono::seconds(20), heldVersion(req), clientOf(req),
                          res, true);
  });

  s.Get(R"(/api/files/(\d{1,9}))", [&w](const Request& req, Response& res) {
    auto ws = authorize(w, req, res, false);
    if (!ws) return;
    Offer o;
    std::string real;
    if (!ws->session->desktop.findOffer(req.matches[1].str(), o) || (o.kind != "download" && o.kind != "page" && o.kind != "image") ||
        !insideOutput(*ws->session, o.path, real)) {
      sendError(res, 404, "El archivo no existe.");
      return;
    }
    // Streamed from the file in pieces: a large export or report never sits in memory whole.
    std::error_code ec;
    auto size = std::filesystem::file_size(real, ec);
    if (ec) {
      sendError(res, 404, "El archivo no existe.");
      return;
    }
    std::string name = o.name.empty() ? std::filesystem::path(real).filename().string() : o.name;
    res.setHeader("Content-Disposition", disposition(o.kind, name));
    res.setHeader("Cache-Control", "no-store");
    // A page the module wrote is shown in a sandbox: it can run nothing on this site.
    res.setHeader("Content-Security-Policy", "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    // The status is left to the server: 200, or 206 for the part a Range asks for.
    res.setFile(real, static_cast<std::uint64_t>(size), mediaTypeOf(real));
  });
}

}  // namespace zade::host

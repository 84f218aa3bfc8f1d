// The HTTP API without a browser: the web server runs in-process on a free loopback port
// against a fresh database, and a plain HTTP client plays the browser (and the attacker).
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/progress.h"
#include "suite/ui/window_manager.h"
#include "support/web_server_test.h"
#include "support/thread_probe.h"

namespace zade::test {
namespace {

using nlohmann::json;

// A window with a hidden, a disabled and a read-only control, counting what reaches it; its
// "Espera" button holds its thread until the test opens the gate.
std::atomic<int> gAccepted{0};
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
  void pass() {
    std::unique_lock<std::mutex> l(m);
    entered = true;
    cv.notify_all();
    cv.wait(l, [&] { return open; });
  }
  void waitEntered() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
} gGate;
class ApiTestWindow : public WindowManager {
 public:
  ApiTestWindow() {
    window.procedure = "TEST:APIWIN";
    window.caption = "Prueba";
    entry("?Visible", "@s10", visible);
    entry("?Oculto", "@s10", hidden).visible = false;
    entry("?Inhabilitado", "@s10", disabled).enabled = false;
    entry("?Lectura", "@s10", readOnly).readOnly = true;
    button("?Archivo", "&Archivo");
    button("?Fuera", "&Fuera");
    button("?Espera", "&Espera");
    button("?Mas", "&Más");
    button("?Close", "Salir");
  }
  Level takeAccepted(Control& c) override {
    ++gAccepted;
    if (c.name == "?Close") postClose();
    if (c.name == "?Espera") gGate.pass();
    if (c.name == "?Mas") window.add(ControlKind::String, "?Nuevo" + std::to_string(window.controls().size()), "nuevo");
    if (c.name == "?Archivo") {
      std::string path = currentSession().outputPath("informe.txt");
      std::ofstream(path) << "contenido del informe";
      currentSession().desktop.offer(Offer{"download", "", "informe.txt", path, ""});
    }
    if (c.name == "?Fuera") currentSession().desktop.offer(Offer{"download", "", "passwd", "/etc/passwd", ""});
    return Level::Benign;
  }
  std::string visible, hidden = "oculto", disabled = "fijo", readOnly = "lectura";
};
ProcedureRegistration rApi("TEST:APIWIN", [](const std::vector<std::string>&) { ApiTestWindow().run(); });

// A message waiting for its answer and a report's endless loop, each counted once its thread
// has wholly ended.
std::atomic<int> gThreadsEnded{0}, gReportRows{0};
ProcedureRegistration rAsk("TEST:APIASK", [](const std::vector<std::string>&) {
  armExitProbe(gThreadsEnded);
  message("¿Desea continuar?", "Prueba", Icon::Question, {Button::Yes, Button::No}, Button::Yes);
});
ProcedureRegistration rReport("TEST:APIREPORT", [](const std::vector<std::string>&) {
  armExitProbe(gThreadsEnded);
  ProgressWindow p("Generando Reportes...", "TEST:APIREPORT");
  std::vector<std::string> row;
  for (int i = 0; !p.cancelled(); ++i) {
    queryRow("SELECT COUNT(*) FROM ZSYUSR", {}, row);
    p.update(i % 100, "Procesando", std::to_string(i));
    ++gReportRows;
  }
});

struct Browser {
  explicit Browser(int port) : http("127.0.0.1", port) {
    http.set_read_timeout(30, 0);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);  // as a browser: a small request is not held back for an ACK
  }
  httplib::Client http;
  std::string cookie, csrf, menu;

  httplib::Headers headers(bool withCsrf = true) const {
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    if (withCsrf && !csrf.empty()) h.emplace("X-CSRF-Token", csrf);
    return h;
  }
  int signIn(const std::string& user, const std::string& password) {
    auto r = http.Post("/api/session", json{{"user", user}, {"password", password}}.dump(), "application/json");
    if (!r) return -1;
    if (r->status == 200) {
      std::string set = r->get_header_value("Set-Cookie");
      cookie = set.substr(0, set.find(';'));
      json info = json::parse(r->body);
      csrf = info["csrf"];
      menu = info.value("menu", "");
      setCookie = set;
    }
    return r->status;
  }
  json desktop(long long since = -1) {
    auto r = http.Get(since < 0 ? "/api/desktop" : "/api/desktop?since=" + std::to_string(since), headers(false));
    return r && r->status == 200 ? json::parse(r->body) : json();
  }
  // The desktop for a page that holds version `base` (query: what follows the path).
  json desktopFrom(const std::string& query) {
    auto r = http.Get("/api/desktop?" + query, headers(false));
    return r && r->status == 200 ? json::parse(r->body) : json();
  }
  httplib::Result post(const std::string& path, const json& body, bool withCsrf = true) {
    return http.Post(path.c_str(), headers(withCsrf), body.dump(), "application/json");
  }
  httplib::Result event(int window, const json& body) { return post("/api/windows/" + std::to_string(window) + "/events", body); }
  // Starts the procedure and waits for its window, open and idle: its id, 0 when it does not come.
  int openWindow(const std::string& procedure) {
    auto r = post("/api/procedures", {{"name", procedure}});
    if (!r || r->status != 202) return 0;
    json w = waitWindow(procedure);
    return w.is_null() ? 0 : w["id"].get<int>();
  }
  // Waits until a window of the procedure is open and idle; returns it (null json when not).
  json waitWindow(const std::string& procedure) {
    for (int i = 0; i < 100; ++i) {
      json d = desktop();
      for (const auto& w : d["windows"])
        if (w["procedure"] == procedure && !w["busy"].get<bool>()) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return json();
  }
  std::string setCookie;
};

json control(const json& w, const std::string& name) {
  for (const auto& c : w["controls"])
    if (c["name"] == name) return c;
  return json();
}

class ApiTest : public WebServerTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'admin'", {hashPassword("clave-admin")});
    addUser("ana", "G1", false);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'ana'", {hashPassword("clave-ana")});
    grantRight("NOMINA", "ana", false, "TEST:APIWIN", true, false, false, false, false);
    releaseConnection();
    serve();
  }
};

TEST_F(ApiTest, EveryCallWithoutASessionIsRefused) {
  Browser b(server->port());
  struct Call {
    const char *method, *path;
  } calls[] = {{"GET", "/api/desktop"},       {"GET", "/api/desktop?since=1"},     {"GET", "/api/session"},
               {"DELETE", "/api/session"},    {"POST", "/api/procedures"},         {"POST", "/api/windows/1/events"},
               {"GET", "/api/files/1"}};
  for (const auto& c : calls) {
    httplib::Result r = std::string(c.method) == "GET"      ? b.http.Get(c.path)
                        : std::string(c.method) == "DELETE" ? b.http.Delete(c.path)
                                                            : b.http.Post(c.path, "{\"name\":\"TEST:APIWIN\"}", "application/json");
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 401) << c.method << " " << c.path;
  }
  // A made-up cookie is no session either.
  b.cookie = "zade_sesion=" + std::string(64, 'a');
  auto r = b.http.Get("/api/desktop", b.headers(false));
  EXPECT_EQ(r->status, 401);
}

TEST_F(ApiTest, SignInSetsAStrictCookieAndOpensTheTree) {
  Browser b(server->port());
  EXPECT_EQ(b.signIn("admin", "otra"), 401);
  EXPECT_EQ(b.signIn("nadie", "clave-admin"), 401);
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  EXPECT_NE(b.setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(b.setCookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(b.setCookie.find("Secure"), std::string::npos);  // plain HTTP here
  EXPECT_EQ(b.csrf.size(), 64u);
  EXPECT_EQ(b.menu, "XKHEM:TREEAPP");  // the client takes the menu's name from the session
  json tree = b.waitWindow("XKHEM:TREEAPP");
  ASSERT_FALSE(tree.is_null());
  EXPECT_EQ(tree["caption"], "Ahorros");
  EXPECT_TRUE(tree["dialog"].is_null());
  json l1 = control(tree, "?List1");
  EXPECT_EQ(l1["kind"], "list");
  EXPECT_TRUE(l1["tree"].get<bool>());
  EXPECT_EQ(l1["levels"], json::array({-1}));
  // Signing out ends the session: the cookie no longer works.
  ASSERT_EQ(b.http.Delete("/api/session", b.headers())->status, 200);
  EXPECT_EQ(b.http.Get("/api/desktop", b.headers(false))->status, 401);
}

TEST_F(ApiTest, ForgedCrossSiteRequestsAreRefused) {
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  ASSERT_FALSE(b.waitWindow("XKHEM:TREEAPP").is_null());
  int tree = b.waitWindow("XKHEM:TREEAPP")["id"];
  std::string realCsrf = b.csrf;
  auto threads = [&] { return b.desktop()["running"].get<int>(); };
  int before = threads();
  // No token, a wrong token, the right token from another site's page.
  EXPECT_EQ(b.post("/api/procedures", {{"name", "TEST:APIWIN"}}, false)->status, 403);
  b.csrf = std::string(64, '0');
  EXPECT_EQ(b.post("/api/procedures", {{"name", "TEST:APIWIN"}})->status, 403);
  EXPECT_EQ(b.event(tree, {{"type", "accepted"}, {"control", "?Button7"}})->status, 403);
  EXPECT_EQ(b.http.Delete("/api/session", b.headers())->status, 403);
  b.csrf = realCsrf;
  httplib::Headers h = b.headers();
  h.emplace("Origin", "http://otro-sitio.example");
  EXPECT_EQ(b.http.Post("/api/procedures", h, "{\"name\":\"TEST:APIWIN\"}", "application/json")->status, 403);
  httplib::Headers h2 = b.headers();
  h2.emplace("Sec-Fetch-Site", "cross-site");
  EXPECT_EQ(b.http.Post("/api/procedures", h2, "{\"name\":\"TEST:APIWIN\"}", "application/json")->status, 403);
  // A sign-in posted by another site's form is refused too.
  EXPECT_EQ(b.http.Post("/api/session", "user=admin&password=clave-admin", "application/x-www-form-urlencoded")->status, 403);
  EXPECT_EQ(threads(), before);
  EXPECT_EQ(control(b.waitWindow("XKHEM:TREEAPP"), "?List1")["levels"].size(), 1u);  // not expanded
  // The same call with the token goes through.
  EXPECT_EQ(b.post("/api/procedures", {{"name", "TEST:APIWIN"}})->status, 202);
  EXPECT_FALSE(b.waitWindow("TEST:APIWIN").is_null());
}

TEST_F(ApiTest, EventsOnHiddenDisabledOrReadOnlyControlsChangeNothing) {
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  int id = b.openWindow("TEST:APIWIN");
  ASSERT_NE(id, 0);
  gAccepted = 0;
  struct Case {
    const char* control;
    int status;
  } cases[] = {{"?Oculto", 403}, {"?Inhabilitado", 403}, {"?Lectura", 403}, {"?NoExiste", 403}};
  for (const auto& c : cases) {
    auto r = b.event(id, {{"type", "accepted"}, {"control", c.control}, {"value", "cambiado"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.control;
  }
  EXPECT_EQ(b.event(id, {{"type", "answer"}, {"button", "ok"}})->status, 403);  // no message open
  EXPECT_EQ(b.event(id, {{"type", "bogus"}})->status, 400);
  EXPECT_EQ(b.event(id, {{"type", "notify"}, {"key", "99999"}})->status, 400);  // the host's own, never a browser's
  EXPECT_EQ(b.event(id, {{"type", "accepted"}, {"control", 5}, {"row", "x"}})->status, 400);
  EXPECT_EQ(gAccepted.load(), 0);
  json w = b.waitWindow("TEST:APIWIN");
  EXPECT_EQ(control(w, "?Oculto")["value"], "oculto");
  EXPECT_EQ(control(w, "?Inhabilitado")["value"], "fijo");
  EXPECT_EQ(control(w, "?Lectura")["value"], "lectura");
  // A usable control takes the value, and the answer is the new desktop.
  auto r = b.event(id, {{"type", "accepted"}, {"control", "?Visible"}, {"value", "hola"}});
  ASSERT_EQ(r->status, 200);
  json d = json::parse(r->body);
  bool seen = false;
  for (const auto& x : d["windows"])
    if (x["id"] == id) seen = control(x, "?Visible")["value"] == "hola";
  EXPECT_TRUE(seen);
  EXPECT_EQ(gAccepted.load(), 1);
}

TEST_F(ApiTest, AnotherSessionsWindowsAndFilesAreNotFound) {
  Browser admin(server->port()), ana(server->port());
  ASSERT_EQ(admin.signIn("admin", "clave-admin"), 200);
  ASSERT_EQ(ana.signIn("ana", "clave-ana"), 200);
  int id = admin.openWindow("TEST:APIWIN");
  ASSERT_NE(id, 0);
  ASSERT_EQ(admin.event(id, {{"type", "accepted"}, {"control", "?Archivo"}})->status, 200);
  json d = admin.desktop();
  ASSERT_EQ(d["offers"].size(), 1u);
  std::string url = d["offers"][0]["url"];
  auto file = admin.http.Get(url.c_str(), admin.headers(false));
  ASSERT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "contenido del informe");
  EXPECT_NE(file->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

  gAccepted = 0;
  EXPECT_EQ(ana.event(id, {{"type", "accepted"}, {"control", "?Close"}})->status, 404);
  EXPECT_EQ(ana.http.Get(url.c_str(), ana.headers(false))->status, 404);
  json anas = ana.desktop();  // kept: a loop over a part of a temporary reads freed memory
  for (const auto& x : anas["windows"]) EXPECT_NE(x["id"], id);
  EXPECT_TRUE(ana.desktop()["offers"].empty());
  EXPECT_EQ(gAccepted.load(), 0);
  // A file outside the session's folder is never served, even when offered.
  ASSERT_EQ(admin.event(id, {{"type", "accepted"}, {"control", "?Fuera"}})->status, 200);
  std::string outside = admin.desktop()["offers"][1]["url"];
  EXPECT_EQ(admin.http.Get(outside.c_str(), admin.headers(false))->status, 404);
}

TEST_F(ApiTest, ProceduresTheUserMayNotRunAreRefused) {
  Browser ana(server->port());
  ASSERT_EQ(ana.signIn("ana", "clave-ana"), 200);
  EXPECT_EQ(ana.post("/api/procedures", {{"name", "TNHE:BRWCHE"}})->status, 403);
  EXPECT_EQ(ana.post("/api/procedures", {{"name", "NO:EXISTE"}})->status, 404);
  EXPECT_EQ(ana.post("/api/procedures", {{"name", "TEST:APIWIN"}})->status, 202);
  EXPECT_FALSE(ana.waitWindow("TEST:APIWIN").is_null());
}

TEST_F(ApiTest, RepeatedFailuresLockTheUserOut) {
  Browser b(server->port());
  for (int i = 0; i < host::SignInGuard::kFreeAttempts; ++i) EXPECT_EQ(b.signIn("ana", "mala"), 401);
  EXPECT_EQ(b.signIn("ana", "clave-ana"), 429);  // even the right password waits now
  auto r = b.http.Post("/api/session", json{{"user", "ana"}, {"password", "clave-ana"}}.dump(), "application/json");
  EXPECT_FALSE(r->get_header_value("Retry-After").empty());
}

// Sign-ins, refusals and sign-outs are logged, and no line carries a password (not even one
// typed in the user's box) nor the session's cookie or its CSRF token.
TEST_F(ApiTest, TheLogTellsSignInsWithoutSecrets) {
  std::ostringstream out;
  logRedirect(&out);
  std::string cookie, csrf;
  {
    Browser b(server->port());
    EXPECT_EQ(b.signIn("admin", "otra-clave-mala"), 401);
    EXPECT_EQ(b.signIn("clave-admin", "x"), 401);
    ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
    cookie = b.cookie.substr(b.cookie.find('=') + 1);
    csrf = b.csrf;
    ASSERT_FALSE(b.waitWindow("XKHEM:TREEAPP").is_null());
    EXPECT_EQ(b.http.Delete("/api/session", b.headers())->status, 200);
  }
  server->stop(5000);
  logRedirect(nullptr);
  std::string text = out.str();
  EXPECT_NE(text.find("Ingreso rechazado: usuario=admin"), std::string::npos) << text;
  EXPECT_NE(text.find("Ingreso rechazado: usuario desconocido"), std::string::npos) << text;
  EXPECT_NE(text.find("Sesión iniciada"), std::string::npos) << text;
  EXPECT_NE(text.find("Sesión terminada (salida del usuario)"), std::string::npos) << text;
  for (const std::string& secret : {std::string("otra-clave-mala"), std::string("clave-admin"), cookie, csrf})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(ApiTest, LongPollWaitsForAChange) {
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  json tree = b.waitWindow("XKHEM:TREEAPP");
  long long v = b.desktop()["version"];
  Browser other(server->port());
  other.cookie = b.cookie;
  other.csrf = b.csrf;
  auto start = std::chrono::steady_clock::now();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.event(tree["id"], {{"type", "accepted"}, {"control", "?Button7"}});
  });
  json d = b.desktop(v);
  t.join();
  EXPECT_GT(d["version"].get<long long>(), v);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

// An event is answered once its window's thread waits again, and no handler thread waits for
// it meanwhile: with one handler thread, the desktop is still answered while the event's
// procedure works.
TEST_F(ApiTest, AnEventHoldsNoHandlerThreadWhileItsWindowWorks) {
  host::HostConfig config;
  config.httpThreads = 1;
  serve(config);
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  int id = b.openWindow("TEST:APIWIN");
  ASSERT_NE(id, 0);
  Browser clicker(server->port());
  clicker.cookie = b.cookie;
  clicker.csrf = b.csrf;
  int status = 0;
  std::string body;
  std::thread t([&] {
    if (auto r = clicker.event(id, {{"type", "accepted"}, {"control", "?Espera"}})) {
      status = r->status;
      body = r->body;
    }
  });
  gGate.waitEntered();
  b.http.set_read_timeout(5, 0);
  json d = b.desktop();
  bool busy = false;
  for (const auto& x : d["windows"])
    if (x["id"] == id) busy = x["busy"];
  gGate.release();
  t.join();
  EXPECT_TRUE(busy) << d.dump();
  ASSERT_EQ(status, 200);
  json after = json::parse(body);
  for (const auto& x : after["windows"])
    if (x["id"] == id) {
      EXPECT_FALSE(x["busy"].get<bool>());
    }
}

json windowOf(const json& desktop, int id) {
  for (const auto& w : desktop["windows"])
    if (w["id"] == id) return w;
  return json();
}

std::vector<std::string> namesOf(const json& controls) {
  std::vector<std::string> names;
  for (const auto& c : controls) names.push_back(c["name"]);
  return names;
}

// A page that says which version it holds is sent only what changed since: an unchanged
// window as its live fields, a changed one as its own fields and the controls that changed,
// a window whose controls came or went whole; without a version, everything whole.
TEST_F(ApiTest, AnswersCarryOnlyWhatChangedSinceTheVersionThePageHolds) {
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  int tree = b.waitWindow("XKHEM:TREEAPP")["id"];
  int id = b.openWindow("TEST:APIWIN");
  ASSERT_NE(id, 0);
  json whole = b.desktop();
  long long held = whole["version"];

  auto r = b.post("/api/windows/" + std::to_string(id) + "/events?base=" + std::to_string(held),
                  {{"type", "accepted"}, {"control", "?Visible"}, {"value", "hola"}});
  ASSERT_TRUE(r && r->status == 200);
  json answer = json::parse(r->body);
  EXPECT_EQ(answer["base"], held);
  json t = windowOf(answer, tree), w = windowOf(answer, id);
  EXPECT_EQ(t["same"], true) << t.dump();
  EXPECT_FALSE(t.contains("controls"));
  EXPECT_TRUE(t.contains("busy") && t.contains("revision"));
  EXPECT_EQ(w["delta"], true) << w.dump();
  EXPECT_EQ(w["procedure"], "TEST:APIWIN");
  EXPECT_EQ(namesOf(w["changed"]), std::vector<std::string>{"?Visible"});
  EXPECT_EQ(w["changed"][0]["value"], "hola");
  EXPECT_GT(w["revision"].get<long long>(), windowOf(whole, id)["revision"].get<long long>());

  // Holding that answer, nothing has changed.
  long long now = answer["version"];
  json quiet = b.desktopFrom("base=" + std::to_string(now));
  for (const auto& x : quiet["windows"]) EXPECT_EQ(x["same"], true) << x.dump();

  // A control that came: the window whole, with it.
  r = b.post("/api/windows/" + std::to_string(id) + "/events?base=" + std::to_string(now), {{"type", "accepted"}, {"control", "?Mas"}});
  ASSERT_TRUE(r && r->status == 200);
  w = windowOf(json::parse(r->body), id);
  ASSERT_TRUE(w.contains("controls")) << w.dump();
  EXPECT_FALSE(w.contains("delta"));
  EXPECT_EQ(namesOf(w["controls"]).size(), namesOf(windowOf(whole, id)["controls"]).size() + 1);

  // No version (or one that is no number): everything whole.
  for (const char* q : {"", "base=", "base=abc", "base=-3"}) {
    json d = b.desktopFrom(q);
    for (const auto& x : d["windows"]) EXPECT_TRUE(x.contains("controls")) << q << " " << x.dump();
  }
}

// A page's long poll does not send again what that page's own event answer carried, and
// answers as before for any other change and any other page.
TEST_F(ApiTest, ALongPollLeavesToTheEventAnswerWhatItCarried) {
  Browser b(server->port());
  ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
  int id = b.openWindow("TEST:APIWIN");
  ASSERT_NE(id, 0);
  long long v = b.desktop()["version"];
  Browser poller(server->port()), other(server->port());
  poller.cookie = other.cookie = b.cookie;
  poller.csrf = other.csrf = b.csrf;
  std::atomic<bool> answered{false};
  long long pollVersion = 0;
  std::string q = "since=" + std::to_string(v) + "&base=" + std::to_string(v);
  std::thread t([&] {
    json d = poller.desktopFrom(q + "&client=pagina1");
    pollVersion = d.value("version", 0LL);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto r = b.post("/api/windows/" + std::to_string(id) + "/events?client=pagina1&base=" + std::to_string(v),
                  {{"type", "accepted"}, {"control", "?Visible"}, {"value", "uno"}});
  ASSERT_TRUE(r && r->status == 200);
  long long carried = json::parse(r->body)["version"];
  // Another page of the session polling from the same version is answered at once.
  json d2 = other.desktopFrom(q + "&client=pagina2");
  EXPECT_GE(d2["version"].get<long long>(), carried);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(answered) << "the poll sent again what the event's answer carried";
  // A change no answer of the page carried: an event of another page.
  r = other.post("/api/windows/" + std::to_string(id) + "/events", {{"type", "accepted"}, {"control", "?Visible"}, {"value", "dos"}});
  ASSERT_TRUE(r && r->status == 200);
  t.join();
  EXPECT_TRUE(answered);
  EXPECT_GT(pollVersion, carried);
}

// Many events back to back from several sessions at once: each is answered with the desktop
// as soon as its window's thread waits again, none left parked until its time runs out.
TEST_F(ApiTest, EveryEventIsAnsweredOnceItsWindowWaitsAgain) {
  const int sessions = 8, events = 300;
  std::vector<std::unique_ptr<Browser>> browsers;
  std::vector<int> trees;
  for (int i = 0; i < sessions; ++i) {
    browsers.push_back(std::make_unique<Browser>(server->port()));
    ASSERT_EQ(browsers.back()->signIn("admin", "clave-admin"), 200);
    json tree = browsers.back()->waitWindow("XKHEM:TREEAPP");
    ASSERT_FALSE(tree.is_null());
    trees.push_back(tree["id"]);
  }
  std::atomic<int> answered{0}, other{0}, slow{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < sessions; ++i)
    ts.emplace_back([&, i] {
      for (int k = 0; k < events; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = browsers[i]->event(trees[i], {{"type", "accepted"}, {"control", "?LOC:EXACT"}, {"value", k % 2 ? "1" : "0"}});
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(5)) ++slow;
        if (r && r->status == 200) ++answered;
        else ++other;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(answered, sessions * events);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(slow, 0);
}

// Signing out while a message waits and a report runs ends both, and the session goes only
// after its threads (with the tree's) have wholly ended: shutting down at once finds nothing
// of the session still in use.
TEST_F(ApiTest, SigningOutEndsTheSessionsProceduresBeforeTheSessionGoes) {
  gThreadsEnded = 0;
  gReportRows = 0;
  {
    Browser b(server->port());
    ASSERT_EQ(b.signIn("admin", "clave-admin"), 200);
    ASSERT_FALSE(b.waitWindow("XKHEM:TREEAPP").is_null());
    ASSERT_EQ(b.post("/api/procedures", {{"name", "TEST:APIASK"}})->status, 202);
    ASSERT_EQ(b.post("/api/procedures", {{"name", "TEST:APIREPORT"}})->status, 202);
    bool asking = false;
    for (int i = 0; i < 300 && !(asking && gReportRows > 5); ++i) {
      json d = b.desktop();
      for (const auto& w : d["windows"]) asking = asking || (w.contains("dialog") && !w["dialog"].is_null());
      if (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(asking);
    ASSERT_GT(gReportRows.load(), 5);
    auto out = b.http.Delete("/api/session", b.headers());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 200);
    EXPECT_EQ(server->sessionCount(), 0u);
  }  // the browser's connection closes, as a signed-out browser's does
  server->stop(5000);
  EXPECT_EQ(gThreadsEnded, 2);
}

// What a session's procedures write (employees' data) lives in a folder only the server's user
// may read, and it goes with its session: at sign-out, at a clean stop, and, for a server
// killed without one, at the next start.
TEST_F(ApiTest, SessionFoldersAreOwnerOnlyAndGoWithTheirSessions) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(dataDir) / "sessions";
  auto folders = [&] {
    std::vector<fs::path> v;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) v.push_back(it->path());
    return v;
  };
  auto writeReport = [](Browser& b) {
    ASSERT_EQ(b.post("/api/procedures", {{"name", "TEST:APIWIN"}})->status, 202);
    json w = b.waitWindow("TEST:APIWIN");
    ASSERT_FALSE(w.is_null());
    ASSERT_EQ(b.event(w["id"], {{"type", "accepted"}, {"control", "?Archivo"}})->status, 200);
  };
  {
    Browser leaves(server->port()), stays(server->port());
    ASSERT_EQ(leaves.signIn("admin", "clave-admin"), 200);
    ASSERT_EQ(stays.signIn("ana", "clave-ana"), 200);
    writeReport(leaves);
    writeReport(stays);
    ASSERT_EQ(folders().size(), 2u);
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::mask, ownerOnly);
    for (const auto& f : folders()) {
      EXPECT_EQ(fs::status(f).permissions() & fs::perms::mask, ownerOnly) << f;
      EXPECT_TRUE(fs::exists(f / "informe.txt")) << f;
    }

    ASSERT_EQ(leaves.http.Delete("/api/session", leaves.headers())->status, 200);
    for (int i = 0; i < 500 && folders().size() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(folders().size(), 1u);
  }  // the browsers' connections close, as closed browsers' do
  server->stop(5000);
  EXPECT_TRUE(folders().empty());

  // What a kill leaves: a session's folder with its report, a stray file, a link out.
  fs::create_directories(root / "0123456789abcdef01234567");
  std::ofstream(root / "0123456789abcdef01234567" / "tnhe_Ahe600r-1.pdf") << "%PDF-1.4";
  std::ofstream(root / "suelto.pdf") << "%PDF-1.4";
  fs::path outside = fs::path(dataDir) / "fuera";
  fs::create_directories(outside);
  std::ofstream(outside / "queda.txt") << "de otro";
  fs::create_directory_symlink(outside, root / "enlace");
  serve();
  EXPECT_TRUE(folders().empty());
  EXPECT_TRUE(fs::exists(outside / "queda.txt"));  // the link went, not what it led to
  // Serving before the stop: a server stopped before its listener runs never hears the stop.
  Browser b(server->port());
  EXPECT_EQ(b.signIn("ana", "clave-ana"), 200);
}

}  // namespace
}  // namespace zade::test

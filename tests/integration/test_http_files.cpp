// Files over HTTP: the browser client's own files from the web folder, and the files a session
// was offered, with the types and headers a browser relies on.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/web_server.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

using nlohmann::json;

// Binary mode keeps the bytes as they are on disk, for an exact comparison with a response body. A
// file that cannot be opened gives an empty string. The extra parentheses keep the line from being
// read as a function declaration.
std::string fileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Starts a server of its own for each test, with its own data folder, and a client that talks to
// it over loopback. signIn must come before withCookie, which sends the cookie it stored, and
// before offer, which needs the session it returns.
class HttpFilesTest : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    // Stores the hash of the password that signIn posts later.
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'admin'", {hashPassword("clave-admin")});
    releaseConnection();
    // The process number and a counter make the folder new for each test, even within one run.
    dataDir = (std::filesystem::temp_directory_path() /
               ("zade-files-" + std::to_string(::getpid()) + "-" + std::to_string(++counter())))
                  .string();
    server = std::make_unique<host::WebServer>(host::HostConfig{}, dataDir, webDir);
    // Port 0 lets the system pick a free port, so the client can only be made after the start,
    // when port() tells which one it was.
    ASSERT_TRUE(server->start("127.0.0.1", 0));
    http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    http->set_read_timeout(30, 0);
  }
  void TearDown() override {
    // Taken down in reverse: the client goes first, then the server stops and is destroyed, and
    // only then are its folder and the fixture's database removed, since it works with both.
    http.reset();
    server->stop(5000);
    server.reset();
    std::filesystem::remove_all(dataDir);
    ZadeTest::TearDown();
  }
  // Signs in as the administrator and returns the server's session for the cookie.
  std::shared_ptr<host::WebSession> signIn() {
    auto r = http->Post("/api/session", json{{"user", "admin"}, {"password", "clave-admin"}}.dump(), "application/json");
    // A failed sign-in gives null, which the tests assert on before they use the session.
    if (!r || r->status != 200) return nullptr;
    std::string set = r->get_header_value("Set-Cookie");
    // Only the name=value pair goes back in a Cookie header, so the attributes from the first
    // semicolon on are cut: "a=b; Path=/" gives "a=b".
    cookie = set.substr(0, set.find(';'));
    // A request made by hand with just the cookie gets the same session that the HTTP calls will
    // use, so a test can offer files in it directly.
    host::Request req;
    req.headers.emplace_back("Cookie", cookie);
    return server->sessionOf(req);
  }
  // Offers a file of the session and returns its URL.
  std::string offer(host::WebSession& ws, const std::string& kind, const std::string& name, const std::string& path) {
    // The path goes in unchecked, which lets a test offer one that must not be served. The id is
    // read from the last offer in the list, so nothing else may be offered in between.
    ws.session->desktop.offer(Offer{kind, "", name, path, ""});
    return "/api/files/" + ws.session->desktop.offers().back().id;
  }
  httplib::Headers withCookie(httplib::Headers h = {}) const {
    h.emplace("Cookie", cookie);
    return h;
  }
  const std::string webDir = std::string(ZADE_SOURCE_DIR) + "/web";
  std::string dataDir, cookie;
  std::unique_ptr<host::WebServer> server;
  std::unique_ptr<httplib::Client> http;
};

TEST_F(HttpFilesTest, TheClientsFilesComeWithTheirTypeAndTheSitesHeaders) {
  struct Row {
    const char* path;
    const char* file;  // nullptr: not served
    const char* type;
  };
  // The last three paths try to leave the web folder: with plain dots, with the dots escaped and
  // with the slash escaped. CMakeLists.txt is not one of the client's files, so each must give
  // 404.
  const std::vector<Row> rows = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "style.css", "text/css; charset=utf-8"},
      {"/icon-ayuda.svg", "icon-ayuda.svg", "image/svg+xml"},
      {"/no-existe.js", nullptr, ""},
      {"/../CMakeLists.txt", nullptr, ""},
      {"/%2e%2e/CMakeLists.txt", nullptr, ""},
      {"/..%2fCMakeLists.txt", nullptr, ""},
  };
  for (const auto& r : rows) {
    auto res = http->Get(r.path);
    ASSERT_TRUE(res) << r.path;
    if (!r.file) {
      EXPECT_EQ(res->status, 404) << r.path;
      continue;
    }
    ASSERT_EQ(res->status, 200) << r.path;
    // The expected body is read from the web folder itself, so editing a client file does not
    // break the test.
    EXPECT_EQ(res->body, fileText(webDir + "/" + r.file)) << r.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), r.type) << r.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << r.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << r.path;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << r.path;
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << r.path;
    // The whole policy is compared as text. It allows scripts and styles only from the site
    // itself, so inline ones in the client would not run, and any change to the policy has to be
    // made here too.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
              "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'")
        << r.path;
  }
  // The API's own answers are not the web folder's.
  auto api = http->Get("/api/desktop");
  ASSERT_TRUE(api);
  // 401 shows that the API answered and asked for a session; the web folder would have given 404.
  EXPECT_EQ(api->status, 401);
}

TEST_F(HttpFilesTest, OfferedFilesComeWholeWithTheirNameAndHeaders) {
  auto ws = signIn();
  ASSERT_TRUE(ws);
  Session& s = *ws->session;
  // Larger than any one read, with every byte value, so a lost or repeated chunk shows.
  std::string big;
  // The size is 3145745 bytes, 17 past 3 MiB, so reading in power-of-two chunks ends with a
  // partial one. The pattern repeats every 251 bytes, which divides no such chunk, so a chunk in
  // the wrong place does not line up.
  for (size_t i = 0; big.size() < 3 * 1024 * 1024 + 17; ++i) big += static_cast<char>((i * 7919) % 251);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is asked for.
  std::ofstream(s.outputPath("datos.bin"), std::ios::binary) << big;
  std::ofstream(s.outputPath("registro.html")) << "<p>Corrida</p>";
  std::ofstream(s.outputPath("Año ñ.txt")) << "saldo";
  std::ofstream(s.outputPath("vacio.csv")) << "";
  struct Row {
    std::string kind, name, file, type, disposition, body;
  };
  // A download comes as an attachment and a page inline. The name is sent twice: a plain one,
  // where each byte outside ASCII becomes an underscore, and the full one in UTF-8. The ñ takes
  // two bytes, so "Año ñ.txt" becomes "A__o __.txt".
  const std::vector<Row> rows = {
      {"download", "datos.bin", "datos.bin", "application/octet-stream",
       "attachment; filename=\"datos.bin\"; filename*=UTF-8''datos.bin", big},
      {"page", "registro.html", "registro.html", "text/html; charset=utf-8",
       "inline; filename=\"registro.html\"; filename*=UTF-8''registro.html", "<p>Corrida</p>"},
      // The test client decodes percent escapes in header values: on the wire the UTF-8 name is
      // A%C3%B1o%20%C3%B1.txt.
      {"download", "Año ñ.txt", "Año ñ.txt", "text/plain; charset=utf-8",
       "attachment; filename=\"A__o __.txt\"; filename*=UTF-8''Año ñ.txt", "saldo"},
      {"download", "vacio.csv", "vacio.csv", "text/plain; charset=utf-8",
       "attachment; filename=\"vacio.csv\"; filename*=UTF-8''vacio.csv", ""},
      {"download", "", "datos.bin", "application/octet-stream",  // no name shown: the file's own
       "attachment; filename=\"datos.bin\"; filename*=UTF-8''datos.bin", big},
  };
  for (const auto& r : rows) {
    auto res = http->Get(offer(*ws, r.kind, r.name, s.outputPath(r.file)).c_str(), withCookie());
    ASSERT_TRUE(res) << r.file;
    ASSERT_EQ(res->status, 200) << r.file;
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of
    // content.
    EXPECT_TRUE(res->body == r.body) << r.file << ": " << res->body.size() << " bytes of " << r.body.size();
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(r.body.size())) << r.file;
    EXPECT_EQ(res->get_header_value("Content-Type"), r.type) << r.file;
    EXPECT_EQ(res->get_header_value("Content-Disposition"), r.disposition) << r.file;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << r.file;
    // A sandbox without exceptions stops scripts and gives the page an origin of its own, so an
    // HTML report shown inline cannot act as the signed-in user; its inline styles and embedded
    // images still show.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:")
        << r.file;
  }
  // A part of a file, as a browser asks to resume a download.
  std::string url = offer(*ws, "download", "datos.bin", s.outputPath("datos.bin"));
  // Both ends of a range are included, so this asks for 10 bytes. They start two bytes before 2
  // MiB (2097152) and cross it, where an error of one in the offset would show.
  auto part = http->Get(url.c_str(), withCookie({{"Range", "bytes=2097150-2097159"}}));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2097150-2097159/" + std::to_string(big.size()));
  EXPECT_EQ(part->body, big.substr(2097150, 10));
}

TEST_F(HttpFilesTest, OnlyTheSessionsOfferedFilesAreServed) {
  auto ws = signIn();
  ASSERT_TRUE(ws);
  Session& s = *ws->session;
  std::ofstream(s.outputPath("borrado.txt")) << "x";
  // The offer is made while the file exists and the file is removed afterwards, so the URL has a
  // valid id and only the file is missing.
  std::string gone = offer(*ws, "download", "borrado.txt", s.outputPath("borrado.txt"));
  std::filesystem::remove(s.outputPath("borrado.txt"));
  std::ofstream(s.outputPath("nota.txt")) << "x";
  std::string note = s.outputPath("nota.txt");
  struct Row {
    std::string what, url;
    bool withSession;
  };
  // The offers are made while the table is built, so all of them stand when the first request goes
  // out. The path through the output folder starts with the folder's own name, so comparing only
  // the beginning of the path would let it pass.
  const std::vector<Row> rows = {
      {"never offered", "/api/files/999", true},
      {"removed after it was offered", gone, true},
      {"outside the output folder", offer(*ws, "download", "passwd", "/etc/passwd"), true},
      {"through the output folder", offer(*ws, "download", "x", s.outputDir() + "/../../../etc/passwd"), true},
      {"a folder", offer(*ws, "download", "x", s.outputDir()), true},
      {"not a file offer", offer(*ws, "clipboard", "x", note), true},
      {"without the session", offer(*ws, "download", "nota.txt", note), false},
  };
  for (const auto& r : rows) {
    auto res = http->Get(r.url.c_str(), r.withSession ? withCookie() : httplib::Headers{});
    ASSERT_TRUE(res) << r.what;
    // With a session, each refusal looks the same, 404, whether the id is unknown or the path is
    // not allowed. Without one the answer is 401, even for a file that was properly offered.
    EXPECT_EQ(res->status, r.withSession ? 404 : 401) << r.what;
    // A refusal must not carry the header that would give the file's name.
    EXPECT_EQ(res->get_header_value("Content-Disposition"), "") << r.what;
  }
}

}  // namespace
}  // namespace zade::test

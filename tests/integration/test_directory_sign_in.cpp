// Sign-in through the company's directory, against a real slapd on loopback (tests/directory):
// the account's name and groups make the module's user and rights, read again at each sign-in;
// a wrong or empty password, a name that tries to change the filter, an account named like a
// local user and an untrusted certificate are refused; a directory that is down or silent
// gives its message while local users still sign in.
#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <mutex>
#include <streambuf>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/data/query.h"
#include "suite/services/audit.h"
#include "suite/services/directory_users.h"
#include "support/fixture.h"
#include "support/test_directory.h"

namespace zade::test {
namespace {

using nlohmann::json;

const char* const kDirectoryDown = "No se pudo consultar el directorio de la empresa; intente de nuevo o use un usuario local";
const char* const kNomina = "cn=nomina-consulta,ou=grupos,dc=empresa,dc=co";
const char* const kTesoreria = "cn=tesoreria,ou=grupos,dc=empresa,dc=co";

// The log while a test runs, readable while the servers' threads still write to it; it lives
// as long as the fixture, past the servers' stop in TearDown.
class CapturedLog : std::streambuf {
 public:
  CapturedLog() : out_(this) { logRedirect(&out_); }
  ~CapturedLog() { logRedirect(nullptr); }
  std::string text() {
    std::lock_guard<std::mutex> l(m_);
    return text_;
  }

 private:
  int overflow(int c) override {
    std::lock_guard<std::mutex> l(m_);
    if (c != traits_type::eof()) text_ += static_cast<char>(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> l(m_);
    text_.append(s, static_cast<size_t>(n));
    return n;
  }
  std::mutex m_;
  std::string text_;
  std::ostream out_;
};

class DirectorySignIn : public ZadeTest {
 protected:
  static void SetUpTestSuite() { directory = new TestDirectory(); }
  static void TearDownTestSuite() {
    delete directory;
    directory = nullptr;
  }
  void SetUp() override {
    ZadeTest::SetUp();
    if (!directory->available()) GTEST_SKIP() << "sin slapd (scripts/install-deps.sh lo instala): " << directory->why();
    ASSERT_EQ(sodium_init() < 0, false);
    addUser("ana", "LOC", false);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'ana'", {hashPassword("clave-ana")});
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'admin'", {hashPassword("clave-admin")});
    // Two groups of rights on the savings register: one only looks, the other also adds and changes.
    mapDirectoryGroup("CN=Nomina-Consulta, OU=Grupos, DC=empresa, DC=co", "CON");
    mapDirectoryGroup(kTesoreria, "TES");
    grantRight("NOMINA", "CON", true, "TNHE:BRWAHE", true, false, false, false, true);
    grantRight("NOMINA", "TES", true, "TNHE:BRWAHE", true, true, true, false, false);
    releaseConnection();
    work = std::filesystem::temp_directory_path() / ("zade-dirsign-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    passwordFile = (work / "clave-servicio").string();
    std::ofstream(passwordFile) << "clave-servicio\n";
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  void TearDown() override {
    for (auto& s : servers) s->stop(5000);
    servers.clear();
    if (!work.empty()) std::filesystem::remove_all(work);
    ZadeTest::TearDown();
  }
  host::DirectoryConfig settings(const std::string& url) const {
    host::DirectoryConfig d;
    d.url = url;
    d.caFile = directory->caFile;
    d.base = "ou=personas,dc=empresa,dc=co";
    d.groupBase = "ou=grupos,dc=empresa,dc=co";
    d.serviceDn = "cn=zade,ou=servicios,dc=empresa,dc=co";
    d.servicePasswordFile = passwordFile;
    return d;
  }
  host::WebServer& start(const host::DirectoryConfig& d) {
    host::HostConfig c;
    c.directory = d;
    auto data = work / ("datos" + std::to_string(servers.size()));
    servers.push_back(std::make_unique<host::WebServer>(c, data.string(), std::string(ZADE_SOURCE_DIR) + "/web"));
    EXPECT_TRUE(servers.back()->start("127.0.0.1", 0));
    return *servers.back();
  }
  static httplib::Result post(host::WebServer& w, const std::string& user, const std::string& password) {
    httplib::Client c("127.0.0.1", w.port());
    c.set_read_timeout(60, 0);
    return c.Post("/api/session", json{{"user", user}, {"password", password}}.dump(), "application/json");
  }
  static int status(const httplib::Result& r) { return r ? r->status : -1; }
  static std::string error(const httplib::Result& r) {
    json j = r ? json::parse(r->body, nullptr, false) : json();
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
  }
  // The module's groups the directory user's last sign-in gave it.
  std::vector<std::string> groupsOf(const std::string& user) {
    UserInfo u;
    bool found = findUser(user, u);
    releaseConnection();
    return found ? u.groups : std::vector<std::string>{"(no existe)"};
  }
  struct Rights {
    bool run = false, add = false, change = false, viewOnly = false;
    bool operator==(const Rights&) const = default;
  };
  Rights rightsOf(const std::string& user) {
    Rights r;
    r.run = O_VERIFI(user, "NOMINA", "TNHE:BRWAHE");
    r.add = KRF.A_ADI.get() == 1;
    r.change = KRF.A_MOD.get() == 1;
    r.viewOnly = KRF.A_VERONLY.get() == 1;
    releaseConnection();
    return r;
  }
  static TestDirectory* directory;
  CapturedLog log;
  std::vector<std::unique_ptr<host::WebServer>> servers;
  std::filesystem::path work;
  std::string passwordFile;
};

TestDirectory* DirectorySignIn::directory = nullptr;

TEST_F(DirectorySignIn, AnAccountSignsInByItsNameThereWithTheRightsOfItsGroups) {
  auto& w = start(settings(directory->ldapUrl));
  auto r = post(w, "Luisa", "clave-luisa");
  ASSERT_EQ(status(r), 200) << (r ? r->body : "");
  json s = json::parse(r->body);
  EXPECT_EQ(s["user"], "luisa") << "the directory's account name, not the name as typed";
  EXPECT_EQ(s["name"], "Luisa Gómez");
  EXPECT_EQ(groupsOf("luisa"), (std::vector<std::string>{"CON", "TES"}));
  // The register: the view-only group and the group that adds and changes give together what either gives.
  EXPECT_EQ(rightsOf("luisa"), (Rights{true, true, true, false}));
  auto trail = queryRows("SELECT USUARIO, RESULTADO, DETALLE FROM ZSYAUD WHERE ACCION = :a", {audit::kSignIn});
  releaseConnection();
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0][0], "luisa");
  EXPECT_EQ(trail[0][1], "ok");
  EXPECT_NE(trail[0][2].find("origen=directorio"), std::string::npos) << trail[0][2];

  // Pedro is in no group that carries rights: he signs in to an empty menu.
  ASSERT_EQ(status(post(w, "pedro", "clave-pedro")), 200);
  EXPECT_TRUE(groupsOf("pedro").empty());
  EXPECT_EQ(rightsOf("pedro"), Rights{});

  // A local user signs in as before, with the directory there.
  EXPECT_EQ(status(post(w, "ana", "clave-ana")), 200);
  EXPECT_EQ(log.text().find("clave-servicio"), std::string::npos) << "the service account's password reached the log";
}

TEST_F(DirectorySignIn, AGroupChangeTakesEffectAtTheNextSignIn) {
  auto& w = start(settings(directory->ldapsUrl));
  ASSERT_EQ(status(post(w, "luisa", "clave-luisa")), 200);
  ASSERT_EQ(groupsOf("luisa"), (std::vector<std::string>{"CON", "TES"}));
  const std::string member = "member: uid=luisa,ou=personas,dc=empresa,dc=co\n";
  ASSERT_EQ(directory->modify(std::string("dn: ") + kTesoreria + "\nchangetype: modify\ndelete: member\n" + member), "");
  struct Restore {
    std::string ldif;
    ~Restore() { directory->modify(ldif); }
  } restore{std::string("dn: ") + kTesoreria + "\nchangetype: modify\nadd: member\n" + member};

  EXPECT_EQ(rightsOf("luisa"), (Rights{true, true, true, false})) << "rights change at a sign-in, not in between";
  ASSERT_EQ(status(post(w, "luisa", "clave-luisa")), 200);
  EXPECT_EQ(groupsOf("luisa"), std::vector<std::string>{"CON"});
  EXPECT_EQ(rightsOf("luisa"), (Rights{true, false, false, true}));

  // A mapping changed in the module counts from the next sign-in as well.
  mapDirectoryGroup(kNomina, "");
  releaseConnection();
  ASSERT_EQ(status(post(w, "luisa", "clave-luisa")), 200);
  EXPECT_TRUE(groupsOf("luisa").empty());
  EXPECT_EQ(rightsOf("luisa"), Rights{});
}

TEST_F(DirectorySignIn, WrongEmptyAndBorrowedPasswordsAreRefusedAndCounted) {
  auto& w = start(settings(directory->ldapUrl));
  long long before = directory->binds();
  auto empty = post(w, "luisa", "");
  EXPECT_EQ(status(empty), 401);
  EXPECT_EQ(directory->binds(), before) << "an empty password reached the directory";

  auto wrong = post(w, "luisa", "clave-de-otro");
  EXPECT_EQ(status(wrong), 401);
  EXPECT_EQ(error(wrong), "Usuario o clave incorrectos.");
  EXPECT_NE(log.text().find("Invalid credentials"), std::string::npos) << "the directory's answer goes to the log";
  std::vector<std::string> count;
  ASSERT_TRUE(queryRow("SELECT FALLAS FROM ZSYING WHERE LLAVE = 'u:luisa'", {}, count));
  EXPECT_EQ(count[0], "2") << "both refusals count for the guard";
  // The trail names the account whose password was wrong; an empty one never got as far as a
  // lookup, so the name typed is not written.
  auto refused = queryRows("SELECT USUARIO FROM ZSYAUD WHERE ACCION = :a AND RESULTADO = 'fallido' ORDER BY MOMENTO",
                           {audit::kSignIn});
  releaseConnection();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0][0], "(desconocido)");
  EXPECT_EQ(refused[1][0], "luisa");

  // The directory's account "admin" does not sign in as the local administrator, nor does it
  // stop the local one.
  EXPECT_EQ(status(post(w, "admin", "clave-admin-directorio")), 401);
  EXPECT_EQ(status(post(w, "admin", "clave-admin")), 200);
  // Nor does one whose name a local user bears in another case.
  addUser("PEDRO", "", false);
  releaseConnection();
  EXPECT_EQ(status(post(w, "pedro", "clave-pedro")), 401);

  // The guard waits a directory user out like a local one.
  for (int i = 0; i < 2; ++i) post(w, "luisa", "clave-de-otro");
  EXPECT_EQ(status(post(w, "luisa", "clave-luisa")), 429);
}

TEST_F(DirectorySignIn, NamesWithFilterCharactersFindNobodyAndBindNothing) {
  // Looked up anonymously, so a lookup itself binds nothing either.
  auto d = settings(directory->ldapUrl);
  d.serviceDn.clear();
  d.servicePasswordFile.clear();
  auto& w = start(d);
  const std::string names[] = {"lu*", "*", "luisa)(uid=*", "*)(|(uid=luisa", "lu\\69sa", "(uid=luisa)",
                               std::string("luisa\0", 6), "luisa\\00"};
  long long before = directory->binds();
  for (const auto& name : names) {
    // Each name meets the guard afresh, so each is answered by the lookup, not by a wait.
    execute("DELETE FROM ZSYING");
    releaseConnection();
    auto r = post(w, name, "clave-luisa");
    EXPECT_EQ(status(r), 401) << name;
  }
  EXPECT_EQ(directory->binds(), before) << "a hostile name reached a bind";
  EXPECT_EQ(status(post(w, "luisa", "clave-luisa")), 200) << "the anonymous lookup finds the plain name";
  EXPECT_GT(directory->binds(), before);
}

TEST_F(DirectorySignIn, TheDirectorysCertificateIsCheckedAgainstTheCaOfTheSettings) {
  struct Case {
    const char* what;
    bool secure, withCa, verify;
    int status;
  } cases[] = {
      {"StartTLS, CA given", false, true, true, 200},
      {"ldaps, CA given", true, true, true, 200},
      {"StartTLS, no CA", false, false, true, 503},
      {"ldaps, no CA", true, false, true, 503},
      {"ldaps, no CA, checks turned off", true, false, false, 200},
  };
  for (const auto& c : cases) {
    const size_t from = log.text().size();
    auto d = settings(c.secure ? directory->ldapsUrl : directory->ldapUrl);
    if (!c.withCa) d.caFile.clear();
    d.verifyCertificates = c.verify;
    auto& w = start(d);
    auto r = post(w, "luisa", "clave-luisa");
    EXPECT_EQ(status(r), c.status) << c.what;
    if (c.status == 503) {
      EXPECT_EQ(error(r), kDirectoryDown) << c.what;
    }
    bool warned = log.text().find("VERIFICARCERTIFICADO=0", from) != std::string::npos;
    EXPECT_EQ(warned, !c.verify) << c.what << ": the start warns exactly when certificates go unchecked";
  }
}

TEST_F(DirectorySignIn, ADirectoryDownOrSilentGivesItsMessageAndLocalUsersStillSignIn) {
  auto& w = start(settings(directory->ldapUrl));
  directory->stop();
  // Started again whatever happens here: the tests after this one use it.
  struct Restart {
    bool down = true;
    ~Restart() {
      if (down) directory->start();
    }
  } restart;
  auto r = post(w, "luisa", "clave-luisa");
  EXPECT_EQ(status(r), 503);
  EXPECT_EQ(error(r), kDirectoryDown);
  EXPECT_EQ(status(post(w, "ana", "clave-ana")), 200);
  httplib::Client c("127.0.0.1", w.port());
  auto h = c.Get("/api/health");
  ASSERT_EQ(status(h), 200) << "a directory down does not take the server out of the balancer";
  json health = json::parse(h->body);
  EXPECT_EQ(health["status"], "ok");
  EXPECT_EQ(health["directory"]["reachable"], false);
  EXPECT_EQ(h->body.find(directory->ldapUrl), std::string::npos);

  // A directory that takes the connection and never answers: the sign-in gives up after ESPERA.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
  auto d = settings("ldap://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  d.timeoutSeconds = 1;
  auto& hung = start(d);
  auto rh = post(hung, "luisa", "clave-luisa");
  ::close(silent);
  EXPECT_EQ(status(rh), 503);
  EXPECT_EQ(error(rh), kDirectoryDown);

  directory->start();
  restart.down = false;
  EXPECT_EQ(status(post(w, "luisa", "clave-luisa")), 200) << "signing in again works once the directory is back";
}

TEST_F(DirectorySignIn, SettingsThatCannotWorkStopTheServerFromStarting) {
  auto refused = [&](const host::DirectoryConfig& d) {
    host::HostConfig c;
    c.directory = d;
    EXPECT_THROW(host::WebServer(c, (work / "x").string(), std::string(ZADE_SOURCE_DIR) + "/web"), std::runtime_error)
        << d.url << " " << d.filter;
  };
  auto plain = settings("http://127.0.0.1:1");
  auto mixed = settings(directory->ldapUrl + " " + directory->ldapsUrl);
  auto noFilter = settings(directory->ldapUrl);
  noFilter.filter = "(uid=luisa)";
  auto noCa = settings(directory->ldapsUrl);
  noCa.caFile = (work / "no-existe.pem").string();
  for (const auto& d : {plain, mixed, noFilter, noCa}) refused(d);
  // The service account's password readable by others is no longer a secret.
  std::filesystem::permissions(passwordFile, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  refused(settings(directory->ldapUrl));
}

}  // namespace
}  // namespace zade::test

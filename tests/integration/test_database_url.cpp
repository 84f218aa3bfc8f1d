// Database addresses: a PostgreSQL URL reaches the driver as written (percent-encoded
// passwords, parameters, IPv6 hosts), and addresses of no supported kind are refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/fixture.h"

namespace zade::test {
namespace {

// The parts of the test server's URL (postgresql://USER@HOST:PORT/DB).
struct ServerUrl {
  std::string port, db;
};
ServerUrl testServer() {
  std::string url = std::getenv("ZADE_TEST_PG");
  std::string rest = url.substr(url.find("://") + 3);
  std::string authority = rest.substr(0, rest.find('/'));
  std::string db = rest.substr(rest.find('/') + 1);
  db = db.substr(0, db.find('?'));
  return {authority.substr(authority.rfind(':') + 1), db};
}

std::vector<std::string> row(Database& d, const std::string& select) {
  auto l = d.acquire();
  soci::row r;
  *l << select, soci::into(r);
  std::vector<std::string> out;
  for (size_t i = 0; i < r.size(); ++i) out.push_back(columnText(r, i));
  return out;
}

bool listensOnIpv6Loopback(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(static_cast<uint16_t>(port));
  a.sin6_addr = in6addr_loopback;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

class DatabaseUrlTest : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    if (!onPostgres()) GTEST_SKIP() << "PostgreSQL addresses need the test server";
  }
};

// A password with the characters a URL reserves, percent-encoded, signs in; parameters reach
// the session, their own encoded blanks and "=" included.
TEST_F(DatabaseUrlTest, EncodedPasswordAndParametersReachTheServer) {
  ServerUrl s = testServer();
  execute("DROP ROLE IF EXISTS zade_clave");
  execute("CREATE ROLE zade_clave LOGIN PASSWORD 'p@ss:w/rd ñ=&?'");
  std::string base = "postgresql://zade_clave:";
  std::string where = "@127.0.0.1:" + s.port + "/" + s.db;
  try {
    Database::open(base + "equivocada" + where, 1);
    execute("DROP ROLE zade_clave");
    GTEST_SKIP() << "the test server does not ask this role for its password";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No se pudo abrir"), std::string::npos) << e.what();
  }
  {
    auto d = Database::open(base + "p%40ss%3Aw%2Frd%20%C3%B1%3D%26%3F" + where +
                                "?options=-c%20search_path%3Dzade_otro&application_name=zade%20pruebas",
                            1);
    EXPECT_EQ(row(*d, "SELECT current_user, current_setting('application_name'), current_setting('search_path')"),
              (std::vector<std::string>{"zade_clave", "zade pruebas", "zade_otro"}));
  }
  execute("DROP ROLE zade_clave");
}

// Connections are named after the program unless the URL names them.
TEST_F(DatabaseUrlTest, ConnectionsAreNamedAfterTheProgram) {
  EXPECT_EQ(row(*db, "SELECT current_setting('application_name')"), std::vector<std::string>{"zade"});
}

// An IPv6 host in brackets, with its port.
TEST_F(DatabaseUrlTest, Ipv6HostWithPort) {
  ServerUrl s = testServer();
  if (!listensOnIpv6Loopback(std::atoi(s.port.c_str()))) GTEST_SKIP() << "the test server is not on [::1]";
  auto d = Database::open("postgresql://postgres@[::1]:" + s.port + "/" + s.db + "?connect_timeout=5", 1);
  EXPECT_EQ(row(*d, "SELECT inet_client_addr()"), std::vector<std::string>{"::1"});
}

// Addresses of no supported kind are refused before anything is opened or created, and the
// refusal never shows the password the address carries.
TEST(DatabaseUrl, UnsupportedAddressesAreRefused) {
  struct Case {
    const char* url;
    const char* message;
  };
  const Case cases[] = {
      {"odbc:DRIVER=SQLite3;Database=/tmp/zade-odbc.db", "no reconocida"},
      {"mysql://ana:secreta@localhost/zade", "no reconocida: mysql://ana:***@localhost/zade"},
      {"postgresql://ana:secreta@127.0.0.1:1/zade base", "espacios"},
  };
  for (const auto& c : cases) {
    try {
      Database::open(c.url, 1);
      ADD_FAILURE() << c.url << ": opened";
    } catch (const std::runtime_error& e) {
      std::string text = e.what();
      EXPECT_NE(text.find(c.message), std::string::npos) << c.url << ": " << text;
      EXPECT_EQ(text.find("secreta"), std::string::npos) << c.url << ": " << text;
    }
  }
}

}  // namespace
}  // namespace zade::test

// The web host's connections under abuse, on loopback with raw sockets: sockets that send
// their head a line at a time or nothing at all hold no worker, kept-alive and slow sockets are
// closed when their time is up, one address over its limit gets 503 with Retry-After, bodies
// over the limit get 413 whatever their length says, heads two readers could read differently
// get 400, and the server stops at any moment.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/web_server.h"
#include "support/web_server_test.h"
#include "support/metrics_probe.h"

namespace zade::test {
namespace {

using Clock = std::chrono::steady_clock;

// A plain loopback socket, closed with its owner.
class RawSocket {
 public:
  explicit RawSocket(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  bool connected() const { return connected_; }
  bool send(const std::string& s) { return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size()); }
  // What arrives until the peer closes or `ms` pass; `closed` says which.
  std::string receive(int ms, bool& closed, bool oneAnswer = false) {
    std::string out;
    closed = false;
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (oneAnswer && complete(out)) return out;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[8192];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  std::string answer(int ms = 5000) {
    bool closed = false;
    return receive(ms, closed, true);
  }

 private:
  // A head and as much body as its Content-Length says.
  static bool complete(const std::string& s) {
    auto end = s.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    auto cl = s.find("Content-Length: ");
    size_t length = cl != std::string::npos && cl < end ? std::stoul(s.substr(cl + 16)) : 0;
    return s.size() >= end + 4 + length;
  }
  int fd_ = -1;
  bool connected_ = false;
};

int statusOf(const std::string& answer) { return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0; }

class HttpServerLimits : public WebServerTest {
 protected:
  std::string get(const std::string& path, int ms = 5000) {
    RawSocket s(server->port());
    s.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return s.answer(ms);
  }
};

TEST_F(HttpServerLimits, SlowAndSilentSocketsHoldNoWorker) {
  host::HostConfig c;
  c.httpThreads = 2;
  serve(c);
  // Far more sockets than workers: half send their head a piece at a time, half send nothing.
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server->port()));
    ASSERT_TRUE(slow.back()->connected());
    if (i % 2) slow.back()->send("GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  auto started = Clock::now();
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 1; i < slow.size(); i += 2) slow[i]->send("X-Lento: " + std::to_string(round) + "\r\n");
    std::string a = get("/app.js", 3000);
    EXPECT_EQ(statusOf(a), 200) << a.substr(0, 200);
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
}

TEST_F(HttpServerLimits, SocketsAreClosedWhenTheirTimeIsUp) {
  host::HostConfig c;
  c.headerTimeoutSeconds = 1;
  c.bodyTimeoutSeconds = 1;
  c.keepAliveSeconds = 1;
  serve(c);
  // A head or body cut by its deadline is counted by phase; a kept-alive connection that goes
  // quiet after its answer is no request cut.
  struct Case {
    const char* what;
    std::string sent;
    const char* cut;  // the phase counted, or none
  } cases[] = {
      {"kept alive after an answer", "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", nullptr},
      {"a head that never ends", "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n", "cabecera"},
      {"a body that never comes", "POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n{\"user\"", "cuerpo"},
      {"nothing at all", "", "cabecera"},
  };
  auto cuts = [](const char* phase) { return seriesNow(std::string("zade_http_requests_timed_out_total{phase=\"") + phase + "\"}"); };
  for (const auto& k : cases) {
    double head = cuts("cabecera"), body = cuts("cuerpo");
    RawSocket s(server->port());
    if (!k.sent.empty()) s.send(k.sent);
    auto started = Clock::now();
    bool closed = false;
    s.receive(6000, closed);
    EXPECT_TRUE(closed) << k.what;
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3500)) << k.what;
    bool isHead = k.cut && std::string(k.cut) == "cabecera", isBody = k.cut && std::string(k.cut) == "cuerpo";
    EXPECT_EQ(cuts("cabecera") - head, isHead ? 1 : 0) << k.what;
    EXPECT_EQ(cuts("cuerpo") - body, isBody ? 1 : 0) << k.what;
  }
}

TEST_F(HttpServerLimits, OneAddressOverItsLimitIsToldToComeBack) {
  host::HostConfig c;
  c.connectionsPerAddress = 3;
  serve(c);
  std::vector<std::unique_ptr<RawSocket>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawSocket>(server->port()));
  double counted = seriesNow(R"(zade_http_connections_refused_total{reason="por_direccion"})");
  std::string refused = get("/app.js");
  EXPECT_EQ(statusOf(refused), 503) << refused.substr(0, 200);
  EXPECT_EQ(seriesNow(R"(zade_http_connections_refused_total{reason="por_direccion"})") - counted, 1);
  EXPECT_NE(refused.find("Retry-After: "), std::string::npos);
  EXPECT_NE(refused.find("Connection: close"), std::string::npos);
  // Once the address lets go of one, it is served again (as soon as the server has seen it go,
  // and the refused one before).
  held.pop_back();
  int status = 0;
  for (int i = 0; i < 100 && (status = statusOf(get("/app.js"))) != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status, 200);
}

TEST_F(HttpServerLimits, BodiesOverTheLimitAreRefusedWith413) {
  serve(host::HostConfig{});
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a length no number holds", "Content-Length: 99999999999999999999\r\n\r\n", 413},
      {"a length over the limit", "Content-Length: 1048577\r\n\r\n", 413},
      {"a length over the limit, asking to continue", "Content-Length: 5000000\r\nExpect: 100-continue\r\n\r\n", 413},
      {"chunks adding up over the limit",
       "Transfer-Encoding: chunked\r\n\r\n100000\r\n" + std::string(0x100000, 'a') + "\r\n10\r\n" + std::string(16, 'a') + "\r\n0\r\n\r\n",
       413},
      {"a length that is no number", "Content-Length: doce\r\n\r\n", 400},
      {"a body within the limit (no JSON session asked)", "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 400},
  };
  auto tooLarge = [] { return seriesNow(R"(zade_http_connections_refused_total{reason="demasiado_grande"})"); };
  for (const auto& k : cases) {
    double before = tooLarge();
    RawSocket s(server->port());
    s.send("POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n" + k.request);
    std::string a = s.answer();
    EXPECT_EQ(statusOf(a), k.status) << k.what << ": " << a.substr(0, 200);
    EXPECT_EQ(tooLarge() - before, k.status == 413 ? 1 : 0) << k.what;
  }
}

// Heads two readers could take for different requests (a balancer and this server): refused
// before anything reads them, and no cookie is given.
TEST_F(HttpServerLimits, AmbiguousHeadsAreRefusedWith400) {
  serve(host::HostConfig{});
  const std::string signIn = "POST /api/session HTTP/1.1\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"two Host headers", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", 400},
      {"two Host headers on a sign-in",
       signIn + "Host: 127.0.0.1\r\nhost: evil.example\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"no Host in HTTP/1.1", "GET /api/health HTTP/1.1\r\n\r\n", 400},
      {"a folded line", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Nota: una\r\n  dos\r\n\r\n", 400},
      {"a folded Host", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\tevil.example\r\n\r\n", 400},
      {"two differing lengths",
       signIn + "Host: 127.0.0.1\r\nContent-Length: 2\r\nContent-Length: 12\r\n\r\n{}{\"a\":\"b\"}", 400},
      {"one Host, one length", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
      {"HTTP/1.0 without Host (only the server's names are answered)", "GET /api/health HTTP/1.0\r\n\r\n", 421},
  };
  for (const auto& k : cases) {
    RawSocket s(server->port());
    s.send(k.request);
    std::string a = s.answer();
    EXPECT_EQ(statusOf(a), k.status) << k.what << ": " << a.substr(0, 200);
    EXPECT_EQ(a.find("Set-Cookie"), std::string::npos) << k.what;
  }
}

TEST_F(HttpServerLimits, StopsAtAnyMoment) {
  // Never started, started and stopped at once, stopped twice: each returns promptly.
  auto started = Clock::now();
  for (int i = 0; i < 20; ++i) {
    host::WebServer never(host::HostConfig{}, (std::filesystem::temp_directory_path() / "zade-http-stop").string(),
                          std::string(ZADE_SOURCE_DIR) + "/web");
    never.stop(1000);
    host::WebServer w(host::HostConfig{}, (std::filesystem::temp_directory_path() / "zade-http-stop").string(),
                      std::string(ZADE_SOURCE_DIR) + "/web");
    ASSERT_TRUE(w.start("127.0.0.1", 0));
    std::unique_ptr<RawSocket> idle;
    if (i % 2) idle = std::make_unique<RawSocket>(w.port());
    w.stop(1000);
    w.stop(1000);
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "zade-http-stop");
}

}  // namespace
}  // namespace zade::test

// The web host's HTTP server (see http_server.h). A few event-loop threads read every
// connection's request with a deadline for its head, one for its body and one for the quiet
// between kept-alive requests; a complete request goes to a worker, and its answer comes back
// to the loop to be written. A long poll parks on the loop (no thread) until its wake-up fires
// or its time is up. Files go out in pieces from disk.
#include "host/http_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "suite/core/log.h"
#include "suite/core/metrics.h"

namespace zade::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kPiece = 64 * 1024;
constexpr int kMaxRequestsPerConnection = 1000;
constexpr int kRetryAfterSeconds = 5;

std::string errorBody(const std::string& text) { return nlohmann::json{{"error", text}}.dump(); }

void plainError(Response& res, int status, const std::string& text) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  res.setContent(errorBody(text), "application/json; charset=utf-8");
}

// The Content-Length of a head the parser refused, when it is plain digits: a length too large
// to be a number is a body over the limit, not a malformed request.
bool lineNamed(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0;
}

// What HTTP forbids in a head and a lenient parser lets through, each a way to make this server
// and a balancer before it read one request differently: a line folded onto the one before
// (obs-fold), more than one Host (or none, in HTTP/1.1), more than one Content-Length.
bool soundHead(std::string_view head) {
  size_t first = head.find('\n');
  if (first == std::string_view::npos) return false;
  std::string_view requestLine = head.substr(0, first);
  bool http11 = requestLine.find("HTTP/1.1") != std::string_view::npos;
  int hosts = 0, lengths = 0;
  for (size_t p = first + 1; p < head.size();) {
    size_t e = head.find('\n', p);
    if (e == std::string_view::npos) e = head.size();
    std::string_view line = head.substr(p, e - p);
    p = e + 1;
    if (line.empty() || line == "\r") continue;
    if (line[0] == ' ' || line[0] == '\t') return false;
    if (lineNamed(line, "host:")) ++hosts;
    if (lineNamed(line, "content-length:")) ++lengths;
  }
  return hosts <= 1 && (hosts == 1 || !http11) && lengths <= 1;
}

bool digitsLength(const std::string& head) {
  static const std::string name = "content-length:";
  for (size_t p = 0; (p = head.find('\n', p)) != std::string::npos;) {
    ++p;
    if (head.size() - p < name.size() || strncasecmp(head.data() + p, name.data(), name.size()) != 0) continue;
    size_t i = p + name.size();
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    size_t digits = 0;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i, ++digits;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    return digits > 0 && i < head.size() && (head[i] == '\r' || head[i] == '\n');
  }
  return false;
}

// One "bytes=" range of a file of `size` bytes: false when the header asks for none we take
// (the whole file goes); `satisfiable` false when it lies outside the file.
bool parseRange(const std::string& h, std::uint64_t size, std::uint64_t& first, std::uint64_t& last, bool& satisfiable) {
  satisfiable = true;
  if (h.compare(0, 6, "bytes=") != 0 || h.find(',') != std::string::npos) return false;
  std::string spec = h.substr(6);
  auto dash = spec.find('-');
  if (dash == std::string::npos) return false;
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  auto number = [](const std::string& s, std::uint64_t& out) {
    if (s.empty() || s.size() > 19 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    out = std::stoull(s);
    return true;
  };
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!number(b, y)) return false;
    if (y == 0 || size == 0) return satisfiable = false, true;
    first = y >= size ? 0 : size - y;
    last = size - 1;
    return true;
  }
  if (!number(a, x)) return false;
  if (!b.empty() && (!number(b, y) || y < x)) return false;
  if (x >= size) return satisfiable = false, true;
  first = x;
  last = b.empty() || y >= size ? size - 1 : y;
  return true;
}

std::string cleanHeaderValue(const std::string& v) {
  std::string out;
  for (char c : v)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// What every connection shares with the server: limits, routes, the workers, the counts.
struct HttpServer::Impl {
  struct Connection {
    virtual ~Connection() = default;
    // The server stops: a connection waiting for a request closes, a parked one wakes, one
    // whose answer is under way finishes it and closes.
    virtual void serverStopping() = 0;
    virtual void forceClose() = 0;
  };

  HttpLimits limits;
  Router router;
  Check check;
  std::atomic<bool> stopping{false};
  bool started = false;
  int port = 0;

  mutable std::mutex m;
  std::condition_variable drained;
  std::unordered_map<std::string, int> perAddress;
  size_t open = 0;
  std::uint64_t nextId = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections;

  // Declared after what connections reach in their destructors, so the loop's leftover
  // handlers (and the connections they hold) go first.
  asio::io_context ioc;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptPause{ioc};
  std::unique_ptr<asio::ssl::context> ssl;
  std::unique_ptr<asio::thread_pool> workers;
  std::vector<std::thread> loopThreads;

  bool unlimited(const std::string& address) const {
    return std::find(limits.unlimited.begin(), limits.unlimited.end(), address) != limits.unlimited.end();
  }

  // Counts a new connection in; the refusal it must get when it is over a limit (empty: none).
  std::string admit(const std::string& address, std::uint64_t& id) {
    std::lock_guard<std::mutex> l(m);
    id = nextId++;
    ++open;
    int& mine = perAddress[address];
    ++mine;
    if (open > static_cast<size_t>(limits.maxConnections)) {
      metrics::httpRefused(metrics::Refusal::TooManyConnections);
      return "El servidor tiene demasiadas conexiones abiertas; intente de nuevo en unos segundos.";
    }
    if (mine > limits.perAddress && !unlimited(address)) {
      metrics::httpRefused(metrics::Refusal::PerAddress);
      return "Demasiadas conexiones desde su dirección; intente de nuevo en unos segundos.";
    }
    return {};
  }
  void enlist(std::uint64_t id, std::weak_ptr<Connection> c) {
    std::lock_guard<std::mutex> l(m);
    connections[id] = std::move(c);
  }
  void left(std::uint64_t id, const std::string& address) {
    std::lock_guard<std::mutex> l(m);
    connections.erase(id);
    --open;
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    drained.notify_all();
  }
  std::vector<std::shared_ptr<Connection>> live() {
    std::lock_guard<std::mutex> l(m);
    std::vector<std::shared_ptr<Connection>> out;
    for (auto& [id, w] : connections)
      if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
  }

  void accept();
  template <class Stream> void serve(Stream stream, const std::string& address);
};

namespace {

// Where a connection is, so a stopping server knows what it may cut.
enum class Phase { Handshake, Idle, Head, Body, Working, Parked, Writing, Closing };

template <class Stream>
class Conn : public HttpServer::Impl::Connection, public std::enable_shared_from_this<Conn<Stream>> {
 public:
  Conn(HttpServer::Impl* server, Stream stream, std::string address, std::uint64_t id, std::string refusal)
      : server_(server),
        stream_(std::move(stream)),
        address_(std::move(address)),
        id_(id),
        refusal_(std::move(refusal)),
        timer_(stream_.get_executor()) {}
  ~Conn() override { server_->left(id_, address_); }

  void run() {
    if constexpr (kTls) {
      phase_ = Phase::Handshake;
      lowest().expires_after(std::chrono::seconds(server_->limits.headerTimeoutSeconds));
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->close(false);
        self->readRequest(true);
      });
    } else {
      readRequest(true);
    }
  }

  void serverStopping() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      switch (self->phase_) {
        case Phase::Handshake:
        case Phase::Idle:
        case Phase::Head:
        case Phase::Body: self->lowest().close(); break;
        case Phase::Parked: self->wake(self->parkSeq_, false); break;
        default: break;  // its answer is under way; it closes after it
      }
    });
  }
  void forceClose() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      // A working connection's socket may be written by its worker: it is shut, not closed, so
      // its descriptor cannot be taken by another socket under the worker.
      beast::error_code ignored;
      if (self->phase_ == Phase::Working) self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
      else self->lowest().close();
    });
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
  const HttpLimits& limits() const { return server_->limits; }

  void readRequest(bool first) {
    if (server_->stopping) return close(true);
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(limits().bodyLimit);
    if (first || buffer_.size() > 0) return readHead();
    // A kept-alive connection waits for its next request's first bytes under the idle
    // deadline; the head's own deadline starts with them.
    phase_ = Phase::Idle;
    lowest().expires_after(std::chrono::seconds(limits().idleTimeoutSeconds));
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->close(false);
      self->buffer_.commit(n);
      self->readHead();
    });
  }

  // The head is gathered whole before it is parsed, under one deadline from its first byte:
  // a peer that sends it a line at a time gains nothing, and a refused head is still there
  // to be looked at.
  void readHead() {
    phase_ = Phase::Head;
    // An address over its limit gets little time to say what it wanted before its refusal.
    int seconds = refusal_.empty() ? limits().headerTimeoutSeconds : std::min(limits().headerTimeoutSeconds, 5);
    lowest().expires_after(std::chrono::seconds(seconds));
    scanHead();
  }

  void scanHead() {
    auto data = buffer_.data();
    std::string_view seen(static_cast<const char*>(data.data()), data.size());
    if (seen.find("\r\n\r\n") != std::string_view::npos) return parseHead();
    if (seen.size() > kHeaderLimit) return refuseBroken(http::error::header_limit);
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->countCut(ec), self->close(false);
      self->buffer_.commit(n);
      self->scanHead();
    });
  }

  void parseHead() {
    auto raw = buffer_.data();
    std::string_view seen(static_cast<const char*>(raw.data()), raw.size());
    if (!soundHead(seen.substr(0, seen.find("\r\n\r\n") + 2))) {
      res_ = Response{};
      plainError(res_, 400, "Solicitud mal formada.");
      return sendClosing();
    }
    beast::error_code ec;
    size_t used = parser_->put(buffer_.data(), ec);
    if (!ec && !parser_->is_header_done()) ec = http::error::header_limit;
    if (ec) return refuseBroken(ec);
    buffer_.consume(used);
    onHead({});
  }

  void onHead(beast::error_code ec) {
    if (ec) return refuseBroken(ec);
    if (!refusal_.empty()) {
      res_ = Response{};
      plainError(res_, 503, refusal_);
      res_.setHeader("Retry-After", std::to_string(kRetryAfterSeconds));
      return sendClosing();
    }
    auto& head = parser_->get();
    if (auto length = parser_->content_length(); length && *length > limits().bodyLimit) return tooLarge();
    if (parser_->is_done()) return onRequest();
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      phase_ = Phase::Writing;
      lowest().expires_after(std::chrono::seconds(limits().bodyTimeoutSeconds));
      asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = this->shared_from_this()](beast::error_code ec, size_t) {
                          if (ec) return self->close(false);
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    phase_ = Phase::Body;
    lowest().expires_after(std::chrono::seconds(limits().bodyTimeoutSeconds));
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->refuseBroken(ec);
      self->onRequest();
    });
  }

  // A request that could not be read: quiet close when the peer went or took too long, an
  // answer when what it sent was wrong.
  void refuseBroken(beast::error_code ec) {
    countCut(ec);
    if (ec == http::error::body_limit) return tooLarge();
    if (ec == http::error::bad_content_length) {
      auto data = buffer_.data();
      std::string head(static_cast<const char*>(data.data()), std::min<size_t>(data.size(), kHeaderLimit));
      if (digitsLength(head)) return tooLarge();
    }
    if (ec == http::error::header_limit) {
      res_ = Response{};
      plainError(res_, 431, "Las cabeceras de la solicitud son demasiado grandes.");
      return sendClosing();
    }
    if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message) {
      res_ = Response{};
      plainError(res_, 400, "Solicitud mal formada.");
      return sendClosing();
    }
    close(false);
  }

  // A head or body that did not arrive before its deadline.
  void countCut(beast::error_code ec) {
    if (ec == beast::error::timeout) metrics::httpCut(phase_ == Phase::Body ? metrics::Cut::Body : metrics::Cut::Head);
  }

  void tooLarge() {
    metrics::httpRefused(metrics::Refusal::TooLarge);
    res_ = Response{};
    plainError(res_, 413, "La solicitud es demasiado grande.");
    sendClosing();
  }

  void sendClosing() {
    keepAlive_ = false;
    linger_ = true;
    head_ = false;
    send();
  }

  void onRequest() {
    lowest().expires_never();
    started_ = std::chrono::steady_clock::now();
    auto& msg = parser_->get();
    req_ = Request{};
    res_ = Response{};
    req_.method = std::string(msg.method_string());
    head_ = msg.method() == http::verb::head;
    keepAlive_ = msg.keep_alive() && ++served_ < kMaxRequestsPerConnection;
    req_.remoteAddr = address_;
    for (const auto& f : msg) req_.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    std::string target(msg.target());
    auto q = target.find('?');
    bool ok = percentDecode(target.substr(0, q), req_.path, false) && !req_.path.empty() && req_.path[0] == '/';
    if (ok && q != std::string::npos) {
      std::string query = target.substr(q + 1);
      size_t pos = 0;
      while (ok && pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(pos, end - pos), k, v;
        auto eq = part.find('=');
        if (!part.empty()) {
          ok = percentDecode(part.substr(0, eq), k, true) &&
               (eq == std::string::npos || percentDecode(part.substr(eq + 1), v, true));
          req_.params.emplace_back(k, v);
        }
        pos = end + 1;
      }
    }
    req_.body = std::move(msg.body());
    parser_.reset();
    if (!ok) {
      plainError(res_, 400, "Solicitud mal formada.");
      return send();
    }
    phase_ = Phase::Working;
    route_ = server_->router.find(req_);
    if (route_ && route_->onLoop) {
      handle();
      return answered();
    }
    asio::post(*server_->workers, [self = this->shared_from_this()] {
      self->handle();
      self->sendAhead();
      asio::post(self->stream_.get_executor(), [self] { self->answered(); });
    });
  }

  // On a worker, or on the loop for the routes that run there.
  void handle() {
    try {
      if (!server_->check || server_->check(req_, res_)) {
        if (route_) route_->handler(req_, res_);
        else plainError(res_, 404, "No existe.");
      }
    } catch (const std::exception& e) {
      logError("Error en " + req_.method + " " + req_.path + ": " + e.what());
      res_ = Response{};
      plainError(res_, 500, "Error interno del servidor");
    } catch (...) {
      logError("Error desconocido en " + req_.method + " " + req_.path);
      res_ = Response{};
      plainError(res_, 500, "Error interno del servidor");
    }
  }

  // Back on the loop with the handler's answer: sent, or parked until its wake-up.
  void answered() {
    if (!res_.waiting())
      metrics::httpAnswered(req_.method, route_ ? route_->source : std::string(), res_.status,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(), res_.timed);
    if (std::exchange(wroteAhead_, false)) return sendRest();
    if (!res_.waiting()) return send();
    wait_ = res_.takeWait();
    phase_ = Phase::Parked;
    std::uint64_t seq = ++parkSeq_;
    std::weak_ptr<Conn> weak = this->shared_from_this();
    auto exec = stream_.get_executor();
    timer_.expires_after(wait_.timeout);
    // The timer holds the parked connection; the wake-up only finds it while it lives.
    timer_.async_wait([self = this->shared_from_this(), seq](beast::error_code ec) {
      if (!ec) self->wake(seq, false);
    });
    try {
      watch_ = wait_.watch([weak, seq, exec] {
        asio::post(exec, [weak, seq] {
          if (auto self = weak.lock()) self->wake(seq, true);
        });
      });
    } catch (const std::exception& e) {
      logError("No se pudo esperar en " + req_.method + " " + req_.path + ": " + e.what());
      wake(seq, false);
    }
    if (server_->stopping) wake(seq, false);
  }

  void wake(std::uint64_t seq, bool woken) {
    if (phase_ != Phase::Parked || seq != parkSeq_) return;
    phase_ = Phase::Working;
    timer_.cancel();
    watch_.reset();
    if (wait_.onLoop) {
      ResponseWait w = std::move(wait_);
      resume(w, woken);
      return answered();
    }
    asio::post(*server_->workers, [self = this->shared_from_this(), woken] {
      ResponseWait w = std::move(self->wait_);
      self->resume(w, woken);
      self->sendAhead();
      asio::post(self->stream_.get_executor(), [self] { self->answered(); });
    });
  }

  void resume(ResponseWait& w, bool woken) {
    try {
      w.resume(res_, woken);
    } catch (const std::exception& e) {
      logError("Error en " + req_.method + " " + req_.path + ": " + e.what());
      res_ = Response{};
      plainError(res_, 500, "Error interno del servidor");
    }
  }

  void send() {
    phase_ = Phase::Writing;
    if (server_->stopping) keepAlive_ = false;
    std::uint64_t length = res_.body.size();
    if (!res_.file().empty()) {
      file_ = ::open(res_.file().c_str(), O_RDONLY | O_CLOEXEC);
      if (file_ < 0) {
        res_ = Response{};
        plainError(res_, 404, "El archivo no existe.");
        length = res_.body.size();
      } else {
        std::uint64_t size = res_.fileSize();
        offset_ = 0;
        length = size;
        res_.setHeader("Accept-Ranges", "bytes");
        std::uint64_t first = 0, last = 0;
        bool satisfiable = true;
        if (res_.status == 200 && parseRange(req_.headerValue("Range"), size, first, last, satisfiable)) {
          if (!satisfiable) {
            closeFile();
            res_.status = 416;
            res_.setHeader("Content-Range", "bytes */" + std::to_string(size));
            res_.body.clear();
            length = 0;
          } else {
            res_.status = 206;
            res_.setHeader("Content-Range",
                            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
            offset_ = first;
            length = last - first + 1;
          }
        }
        remaining_ = file_ >= 0 ? length : 0;
      }
    }
    composeHead(length);
    if (head_) {
      closeFile();
      remaining_ = 0;
    } else if (file_ < 0) {
      out_ += res_.body;
    }
    // The head goes out with the first piece of a file in one write.
    size_t first = 0;
    if (file_ >= 0 && remaining_ > 0) {
      piece_.resize(static_cast<size_t>(std::min<std::uint64_t>(remaining_, kPiece)));
      ssize_t n = ::pread(file_, piece_.data(), piece_.size(), static_cast<off_t>(offset_));
      if (n <= 0) return cutShort();
      first = static_cast<size_t>(n);
      offset_ += first;
      remaining_ -= first;
    }
    lowest().expires_after(std::chrono::seconds(limits().idleTimeoutSeconds));
    std::array<asio::const_buffer, 2> both{asio::buffer(out_), asio::buffer(piece_.data(), first)};
    asio::async_write(stream_, both, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close(false);
      self->sendPiece();
    });
  }

  void composeHead(std::uint64_t length) {
    auto reason = http::obsolete_reason(static_cast<http::status>(res_.status));
    std::string head = "HTTP/1.1 " + std::to_string(res_.status) + " " + std::string(reason.empty() ? "Status" : reason) + "\r\n";
    for (const auto& [k, v] : res_.headers)
      if (!beast::iequals(k, "Content-Length") && !beast::iequals(k, "Connection"))
        head += cleanHeaderValue(k) + ": " + cleanHeaderValue(v) + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += keepAlive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out_ = std::move(head);
  }

  // On the worker, right after its handler: a plain text answer over plain TCP is written from
  // here when the socket takes it at once, so the user does not wait for the loop's turn; the
  // loop sends whatever the socket did not take and goes on reading. Nothing else touches the
  // socket meanwhile (the connection is working: no read or write of the loop is pending).
  void sendAhead() {
    if constexpr (!kTls) {
      if (res_.waiting() || !res_.file().empty() || server_->stopping) return;
      wroteAhead_ = true;
      composeHead(res_.body.size());
      if (!head_) out_ += res_.body;
      int fd = lowest().socket().native_handle();
      while (ahead_ < out_.size()) {
        ssize_t n = ::send(fd, out_.data() + ahead_, out_.size() - ahead_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        ahead_ += static_cast<size_t>(n);
      }
    }
  }

  // The rest of an answer a worker began.
  void sendRest() {
    phase_ = Phase::Writing;
    size_t from = std::exchange(ahead_, 0);
    if (from >= out_.size()) return sent();
    lowest().expires_after(std::chrono::seconds(limits().idleTimeoutSeconds));
    asio::async_write(stream_, asio::buffer(out_.data() + from, out_.size() - from),
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->close(false);
                        self->sent();
                      });
  }

  // A file cut short since its size was read ends the answer: the length already sent
  // cannot be kept, so the connection goes.
  void cutShort() {
    logWarning("El archivo " + res_.file() + " se acortó mientras se enviaba");
    closeFile();
    close(false);
  }

  // The next piece of the file, or the end of the answer.
  void sendPiece() {
    if (file_ < 0 || remaining_ == 0) {
      closeFile();
      return sent();
    }
    piece_.resize(static_cast<size_t>(std::min<std::uint64_t>(remaining_, kPiece)));
    ssize_t n = ::pread(file_, piece_.data(), piece_.size(), static_cast<off_t>(offset_));
    if (n <= 0) return cutShort();
    offset_ += static_cast<std::uint64_t>(n);
    remaining_ -= static_cast<std::uint64_t>(n);
    lowest().expires_after(std::chrono::seconds(limits().idleTimeoutSeconds));
    asio::async_write(stream_, asio::buffer(piece_.data(), static_cast<size_t>(n)),
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->close(false);
                        self->sendPiece();
                      });
  }

  void sent() {
    out_.clear();
    res_ = Response{};
    req_ = Request{};
    if (keepAlive_ && !server_->stopping) return readRequest(false);
    close(true);
  }

  void closeFile() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
  }

  // A clean end says so to the peer; after a refusal whose request was left unread, what it
  // still sends is read and dropped for a moment, so the refusal is not lost to a reset.
  void close(bool clean) {
    closeFile();
    if (phase_ == Phase::Closing) return;
    phase_ = Phase::Closing;
    timer_.cancel();
    watch_.reset();
    if (!clean || !lowest().socket().is_open()) return lowest().close();
    if constexpr (kTls) {
      lowest().expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->lowest().close(); });
    } else {
      beast::error_code ec;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      if (!linger_ || ec) return lowest().close();
      lowest().expires_after(std::chrono::seconds(2));
      drain();
    }
  }

  void drain() {
    piece_.resize(16 * 1024);
    lowest().async_read_some(asio::buffer(piece_), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > 4 * 1024 * 1024) return self->lowest().close();
      self->drain();
    });
  }

  static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

  // The server outlives its connections: they live in its loop and its workers, which it
  // empties before it goes.
  HttpServer::Impl* server_;
  Stream stream_;
  std::string address_;
  std::uint64_t id_;
  std::string refusal_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::Head;
  Request req_;
  Response res_;
  const Router::Route* route_ = nullptr;
  ResponseWait wait_;
  std::shared_ptr<void> watch_;
  std::uint64_t parkSeq_ = 0;
  bool wroteAhead_ = false;  // a worker began the answer (sendAhead)
  size_t ahead_ = 0;         // the bytes of out_ it sent
  bool keepAlive_ = false, head_ = false, linger_ = false;
  int served_ = 0;
  std::chrono::steady_clock::time_point started_;  // the request's, once read
  std::string out_;
  std::vector<char> piece_;
  int file_ = -1;
  std::uint64_t offset_ = 0, remaining_ = 0, drained_ = 0;
};

}  // namespace

template <class Stream>
void HttpServer::Impl::serve(Stream stream, const std::string& address) {
  std::uint64_t id = 0;
  std::string refusal = admit(address, id);
  if (!refusal.empty()) logWarning("Conexión rechazada por límite: direccion=" + address);
  auto c = std::make_shared<Conn<Stream>>(this, std::move(stream), address, id, refusal);
  enlist(id, c);
  c->run();
}

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || self->stopping) return;
    if (ec) {
      // Out of descriptors or another passing fault: a short pause, not a busy loop.
      logWarning("No se pudo aceptar una conexión: " + ec.message());
      self->acceptPause.expires_after(std::chrono::milliseconds(100));
      self->acceptPause.async_wait([self](beast::error_code e) {
        if (!e && !self->stopping) self->accept();
      });
      return;
    }
    beast::error_code ignored;
    // Small answers go out at once instead of waiting for the peer's delayed ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    auto remote = socket.remote_endpoint(ignored);
    std::string address = ignored ? std::string("?") : remote.address().to_string();
    if (self->ssl)
      self->serve(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *self->ssl), address);
    else
      self->serve(beast::tcp_stream(std::move(socket)), address);
    self->accept();
  });
}

HttpServer::HttpServer(HttpLimits limits, Router router, Check check) : impl_(std::make_unique<Impl>()) {
  impl_->limits = std::move(limits);
  impl_->router = std::move(router);
  impl_->check = std::move(check);
  if (!impl_->limits.certificate.empty() && !impl_->limits.privateKey.empty()) {
    auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    ctx->use_certificate_chain_file(impl_->limits.certificate);
    ctx->use_private_key_file(impl_->limits.privateKey, asio::ssl::context::pem);
    impl_->ssl = std::move(ctx);
  }
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::tls() const { return static_cast<bool>(impl_->ssl); }
int HttpServer::port() const { return impl_->port; }

size_t HttpServer::openConnections() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->open;
}

bool HttpServer::start(const std::string& host, int port) {
  Impl& s = *impl_;
  if (s.started || s.stopping) return false;
  beast::error_code ec;
  auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) {
    // A host name: its first address.
    tcp::resolver resolver(s.ioc);
    auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) return false;
    address = found.begin()->endpoint().address();
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(std::max(s.limits.backlog, 1), ec);
  if (ec) {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    return false;
  }
  s.port = s.acceptor.local_endpoint().port();
  s.started = true;
  // Every connection is a descriptor: the soft limit (often 1,024) goes up to the hard one.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  s.workers = std::make_unique<asio::thread_pool>(static_cast<size_t>(std::max(s.limits.workers, 1)));
  s.work.emplace(s.ioc.get_executor());
  s.accept();
  // The loop moves bytes and serves the client's small files: a few threads carry thousands
  // of connections.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned loops = std::clamp(cores / 2, 2u, 8u);
  for (unsigned i = 0; i < loops; ++i) s.loopThreads.emplace_back([&s] { s.ioc.run(); });
  return true;
}

void HttpServer::stop(std::chrono::milliseconds grace) {
  Impl& s = *impl_;
  if (s.stopping.exchange(true) || !s.started) return;
  asio::post(s.ioc, [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.acceptPause.cancel();
  });
  for (auto& c : s.live()) c->serverStopping();
  {
    std::unique_lock<std::mutex> l(s.m);
    s.drained.wait_for(l, grace, [&] { return s.open == 0; });
  }
  // Handlers still running finish (they may be answering); what they answer is not sent.
  for (auto& c : s.live()) c->forceClose();
  s.workers->join();
  s.work.reset();
  s.ioc.stop();
  for (auto& t : s.loopThreads) t.join();
  s.loopThreads.clear();
}

}  // namespace zade::host

// The web host's HTTP server: an event loop (Boost.Asio, requests parsed by Boost.Beast) takes
// every connection's bytes in and out, so a slow, idle or long-polling browser costs a socket
// and no thread; handlers run on a pool of worker threads. Its limits keep one address or a
// flood of sockets from taking what the rest need.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/http_message.h"

namespace zade::host {

struct HttpLimits {
  int workers = 16;                 // threads that run the handlers
  int backlog = 1024;               // connections the kernel queues before they are taken
  int headerTimeoutSeconds = 10;    // to send a request's head (and the TLS handshake)
  int bodyTimeoutSeconds = 30;      // to send its body
  int idleTimeoutSeconds = 30;      // a kept-alive connection with no request
  int perAddress = 256;             // open connections of one address
  int maxConnections = 10000;       // open connections in all
  size_t bodyLimit = 1 << 20;       // bytes of a request's body
  std::vector<std::string> unlimited;  // addresses the per-address limit does not count (balancers)
  std::string certificate, privateKey;  // PEM files: TLS when both are given
};

class HttpServer {
 public:
  // Runs before routing for every request, on the thread that runs its handler (the event
  // loop's for its own routes, so it must never wait): false when it filled the refusal.
  using Check = std::function<bool(const Request&, Response&)>;
  // Throws when the certificate or key cannot be loaded.
  HttpServer(HttpLimits limits, Router router, Check check);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (port 0 takes a free one) and starts the loop and the workers. False when
  // it cannot bind.
  bool start(const std::string& host, int port);
  int port() const;
  bool tls() const;
  // Takes no more connections, lets answers under way finish for up to `grace`, closes the
  // rest and joins every thread it started. Any time, any number of times.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // Connections open now (tests and the health answer).
  size_t openConnections() const;

  // The loop, its connections and the workers (http_server.cpp).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zade::host

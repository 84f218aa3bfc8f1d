// The web host's own HTTP request, answer and routing table: what a handler reads and writes,
// apart from how the event loop takes the bytes in and sends them out (http_server.cpp).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace zade::host {

// One request, whole: its body is read before a handler sees it.
struct Request {
  std::string method;
  std::string path;  // percent escapes decoded, without the query
  std::string body;
  std::string remoteAddr;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::vector<std::pair<std::string, std::string>> params;   // the query, decoded
  std::smatch matches;                                       // the route's captures, on `path`

  // Header names are case-insensitive; the first of repeated ones is taken.
  bool hasHeader(const std::string& name) const;
  std::string headerValue(const std::string& name) const;
  bool hasParam(const std::string& name) const;
  std::string paramValue(const std::string& name) const;
};

class Response;

// A long poll's wait, held without a thread: the event loop arms `watch` with a wake-up and
// keeps the connection parked until it fires or `timeout` passes; then `resume` runs on a
// worker and fills the answer (or parks it again).
struct ResponseWait {
  // Arms the wake-up; the wait holds while the returned handle lives. `wake` may run on any
  // thread, even before watch returns, and only hands the news on.
  std::function<std::shared_ptr<void>(std::function<void()> wake)> watch;
  std::chrono::milliseconds timeout{0};
  std::function<void(Response& res, bool woken)> resume;
  // Resumes on the event loop itself instead of a worker: for a resume that only reads what is
  // ready (the desktop) and never blocks, which saves the trip to a worker and back.
  bool onLoop = false;
};

// The answer a handler builds: a status, headers and either a text body, a file streamed in
// pieces, or a wait.
class Response {
 public:
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // False for an answer that waits by design (the long poll): its latency says nothing of the
  // server and stays out of the figures.
  bool timed = true;

  void setHeader(const std::string& name, const std::string& value);
  std::string headerValue(const std::string& name) const;
  void setContent(std::string content, const std::string& type);
  // The file is sent from disk in pieces (never read whole): all of it, or the part a Range
  // header of the request asks for.
  void setFile(std::string path, std::uint64_t size, const std::string& type);
  void wait(ResponseWait w);

  const std::string& file() const { return file_; }
  std::uint64_t fileSize() const { return fileSize_; }
  bool waiting() const { return static_cast<bool>(wait_.resume); }
  // Hands the wait to the event loop and leaves none behind.
  ResponseWait takeWait() { return std::exchange(wait_, ResponseWait{}); }

 private:
  std::string file_;
  std::uint64_t fileSize_ = 0;
  ResponseWait wait_;
};

using Handler = std::function<void(const Request&, Response&)>;

// Routes by method and a pattern matched against the whole decoded path, in the order they
// were added. HEAD takes the GET routes (the event loop sends the head only).
class Router {
 public:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
    // Runs on the event loop itself, skipping the trip to a worker: only for handlers that
    // never block (the client's own small files; an event, posted and parked until its
    // window's thread waits again).
    bool onLoop = false;
    std::string source;  // the pattern as written: the route's name in the figures
  };
  void Get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h), false); }
  void Post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h), false); }
  void Delete(const std::string& pattern, Handler h) { add("DELETE", pattern, std::move(h), false); }
  void GetOnLoop(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h), true); }
  void PostOnLoop(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h), true); }
  // Finds the route and fills req.matches; nullptr when none takes the request.
  const Route* find(Request& req) const;

 private:
  void add(const std::string& method, const std::string& pattern, Handler h, bool onLoop);
  std::vector<Route> routes_;
};

// "%41b+c" to "Ab c" (with plus as space in a query); false on a broken escape or a NUL byte.
bool percentDecode(const std::string& in, std::string& out, bool plusIsSpace);

}  // namespace zade::host

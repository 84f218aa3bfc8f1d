// The web host's request, answer and routing table (see http_message.h).
#include "host/http_message.h"

#include <strings.h>

namespace zade::host {

namespace {

// Looks up and edits the name/value lists of requests and answers, picks a route for a request and
// decodes percent escapes. Header lookups ignore case while parameter lookups are exact, both
// through one linear search whose result points into the list. Routes are tried in the order
// added, and the match leaves its captures in the request.
const std::string* findIn(const std::vector<std::pair<std::string, std::string>>& all, const std::string& name,
                          bool caseless) {
  for (const auto& [k, v] : all)
    if (caseless ? (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) : k == name) return &v;
  return nullptr;
}

// Returns -1 for a non-digit, since 0 is a valid digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Request::hasHeader(const std::string& name) const { return findIn(headers, name, true) != nullptr; }

std::string Request::headerValue(const std::string& name) const {
  const std::string* v = findIn(headers, name, true);
  return v ? *v : std::string();
}

bool Request::hasParam(const std::string& name) const { return findIn(params, name, false) != nullptr; }

std::string Request::paramValue(const std::string& name) const {
  const std::string* v = findIn(params, name, false);
  return v ? *v : std::string();
}

void Response::setHeader(const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) {
      // Replacing keeps the entry's place and the spelling of its name.
      v = value;
      return;
    }
  headers.emplace_back(name, value);
}

std::string Response::headerValue(const std::string& name) const {
  const std::string* v = findIn(headers, name, true);
  return v ? *v : std::string();
}

void Response::setContent(std::string content, const std::string& type) {
  body = std::move(content);
  // Text and file exclude each other: a path left here would make the server send the file instead
  // of the body.
  file_.clear();
  setHeader("Content-Type", type);
}

void Response::setFile(std::string path, std::uint64_t size, const std::string& type) {
  body.clear();
  file_ = std::move(path);
  fileSize_ = size;
  setHeader("Content-Type", type);
}

void Response::wait(ResponseWait w) { wait_ = std::move(w); }

void Router::add(const std::string& method, const std::string& pattern, Handler h, bool onLoop) {
  // The pattern is compiled once here; a malformed one throws std::regex_error.
  routes_.push_back({method, std::regex(pattern, std::regex::ECMAScript | std::regex::optimize), std::move(h), onLoop, pattern});
}

const Router::Route* Router::find(Request& req) const {
  std::string method = req.method == "HEAD" ? "GET" : req.method;
  // The captures are iterators into req.path, so the path must stay unchanged while they are used.
  // The returned pointer lasts until routes_ changes.
  for (const auto& r : routes_)
    if (r.method == method && std::regex_match(req.path, req.matches, r.pattern)) return &r;
  return nullptr;
}

bool percentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // An escape needs two characters after the sign: "%4" has size 2, and 0 + 2 >= 2 refuses it.
      if (i + 2 >= in.size()) return false;
      int h = hexValue(in[i + 1]), l = hexValue(in[i + 2]);
      if (h < 0 || l < 0) return false;
      // For "%41", 4 * 16 + 1 = 65, which is 'A'. The result isn't decoded again, so "%2541" gives
      // "%41".
      c = static_cast<char>(h * 16 + l);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      c = ' ';
    }
    // Tested after decoding, so "%00" is refused as well as a raw NUL; out then keeps what was
    // decoded before it.
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

}  // namespace zade::host

// The browser client's own files, served from the web folder by plain name only.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "host/web_server.h"

namespace zade::host {

namespace {

std::string typeOf(const std::string& ext) {
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  return "application/octet-stream";
}

void serveFile(const std::string& webDir, const std::string& name, const std::string& ext, httplib::Response& res) {
  std::ifstream in(std::filesystem::path(webDir) / name, std::ios::binary);
  if (!in) {
    sendError(res, 404, "No existe.");
    return;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                 "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
  res.set_content(std::move(data), typeOf(ext));
}

}  // namespace

void installStatic(httplib::Server& s, const std::string& webDir) {
  s.Get("/", [webDir](const httplib::Request&, httplib::Response& res) { serveFile(webDir, "index.html", "html", res); });
  s.Get(R"(/([A-Za-z0-9_\-]{1,64})\.(html|js|css|svg|png|ico))",
        [webDir](const httplib::Request& req, httplib::Response& res) {
          serveFile(webDir, req.matches[1].str() + "." + req.matches[2].str(), req.matches[2].str(), res);
        });
}

}  // namespace zade::host

// The browser client's own files, served from the web folder (no path may climb out of it)
// under the system's media types and the site's security headers.
#include <filesystem>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/services/media_types.h"

namespace zade::host {

namespace {

// A path inside the folder: its segments name no parent and no hidden file.
bool plainPath(const std::string& path) {
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (!part.empty() && part[0] == '.') return false;
    pos = end + 1;
  }
  return true;
}

}  // namespace

void installStatic(Router& s, const std::string& webDir) {
  if (!std::filesystem::is_directory(webDir)) logError("No existe la carpeta del cliente web " + webDir);
  // Whatever the folder does not have, outside the API, is answered as the API answers. Small
  // files of the page cache, so answered on the event loop.
  s.GetOnLoop(R"(/(?!api/).*)", [webDir](const Request& req, Response& res) {
    if (!plainPath(req.path)) {
      sendError(res, 404, "No existe.");
      return;
    }
    std::filesystem::path file = std::filesystem::path(webDir) / req.path.substr(1);
    std::error_code ec;
    // "/" is the folder's index.html.
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    auto size = std::filesystem::file_size(file, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
      sendError(res, 404, "No existe.");
      return;
    }
    res.setHeader("Cache-Control", "no-cache");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("Referrer-Policy", "no-referrer");
    res.setHeader("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                   "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
    res.setFile(file.string(), static_cast<std::uint64_t>(size), mediaTypeOf(file.string()));
  });
}

}  // namespace zade::host

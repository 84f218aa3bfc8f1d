// The browser client's own files, served by the HTTP library from the web folder (it refuses
// paths that climb out of it) under the system's media types and the site's security headers.
#include <httplib.h>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/services/media_types.h"

namespace zade::host {

void installStatic(httplib::Server& s, const std::string& webDir) {
  for (const auto& t : mediaTypes()) s.set_file_extension_and_mimetype_mapping(t.extension, t.type);
  httplib::Headers headers = {
      {"Cache-Control", "no-cache"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
       "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'"},
  };
  // "/" is the folder's index.html.
  if (!s.set_mount_point("/", webDir, headers))
    logError("No existe la carpeta del cliente web " + webDir);
  // Whatever the folder does not have, outside the API, is answered as the API answers.
  s.Get(R"(/(?!api/).*)", [](const httplib::Request&, httplib::Response& res) { sendError(res, 404, "No existe."); });
}

}  // namespace zade::host

// The one table of media types (see media_types.h).
#include "suite/services/media_types.h"

#include <filesystem>

#include "suite/core/text.h"

namespace zade {

const std::vector<MediaType>& mediaTypes() {
  // Text goes out as UTF-8, which is what every file the system writes is in.
  static const std::vector<MediaType> table = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"log", "text/plain; charset=utf-8"},
      {"syt", "text/plain; charset=utf-8"},
      {"csv", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"pdf", "application/pdf"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
  };
  return table;
}

std::string mediaTypeOf(const std::string& path) {
  std::string ext = lower(std::filesystem::path(path).extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  for (const auto& t : mediaTypes())
    if (ext == t.extension) return t.type;
  return "application/octet-stream";
}

}  // namespace zade

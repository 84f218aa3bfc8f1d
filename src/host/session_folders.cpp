// Sweeping the sessions' output folders at start and at a clean stop.
#include "host/session_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "suite/core/log.h"

namespace zade::host {

std::string sessionsRoot(const std::string& dataDir) { return (std::filesystem::path(dataDir) / "sessions").string(); }

void sweepSessionFolders(const std::string& dataDir, const std::set<std::string>& live) {
  namespace fs = std::filesystem;
  fs::path root = sessionsRoot(dataDir);
  std::error_code ec;
  fs::create_directories(root.parent_path(), ec);
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    logWarning("No se pudo crear la carpeta de las sesiones " + root.string() + ": " +
               std::error_code(errno, std::generic_category()).message());
    return;
  }
  // A link in its place would lead the sweep elsewhere: the root must be a folder of its own.
  if (fs::is_symlink(root, ec) || !fs::is_directory(root, ec)) {
    logWarning("La carpeta de las sesiones " + root.string() + " no es una carpeta; no se limpia");
    return;
  }
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) logWarning("No se pudieron fijar los permisos de " + root.string() + ": " + ec.message());
  int removed = 0;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (live.count(it->path().filename().string())) continue;
    std::error_code rec;
    // remove_all takes a link itself, never what it points to.
    fs::remove_all(it->path(), rec);
    if (rec) logWarning("No se pudo borrar " + it->path().string() + ": " + rec.message());
    else ++removed;
  }
  if (ec) logWarning("No se pudo recorrer la carpeta de las sesiones " + root.string() + ": " + ec.message());
  if (removed) logInfo("Carpetas de sesiones sin dueño borradas: " + std::to_string(removed));
}

}  // namespace zade::host

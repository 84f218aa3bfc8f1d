#include "suite/runtime/session.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "suite/core/log.h"
#include "suite/core/text.h"

namespace zade {

namespace {
thread_local Session* tSession = nullptr;

// Log lines name the calling thread's session by its id (never its sign-in token) and user.
std::vector<std::pair<std::string, std::string>> logContext() {
  if (!tSession) return {};
  return {{"sesion", tSession->id()}, {"usuario", tSession->vars.krf.USUARIO.get()}};
}
const bool kLogContextSet = (setLogContextSource(logContext), true);
}

Session::Session(std::string id, std::string outputDir) : id_(std::move(id)), outputDir_(std::move(outputDir)) {
  desktop.closing = &closing_;
}

Session::~Session() {
  endProcedures();
  removeOutput();
}

void Session::removeOutput() {
  std::lock_guard<std::mutex> l(outputMutex_);
  if (keepOutput_ || outputDir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(outputDir_, ec);
  if (ec) logWarning("No se pudo borrar la carpeta de la sesión " + outputDir_ + ": " + ec.message());
}

int Session::startThread(size_t stackBytes, std::function<void(int)> body) {
  if (closing()) return 0;
  return threads_.start(stackBytes, std::move(body));
}

void Session::requestClose() {
  // Set under the desktop's lock, then the touch wakes the waiting windows and the
  // displays' long polls.
  desktop.change([&] { closing_ = true; });
}

void Session::endProcedures() {
  requestClose();
  threads_.joinAll();
}

std::string Session::outputDir() {
  namespace fs = std::filesystem;
  std::lock_guard<std::mutex> l(outputMutex_);
  if (outputDir_.empty()) outputDir_ = (fs::temp_directory_path() / ("zade-" + id_)).string();
  fs::path dir(outputDir_);
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path());
  // Made owner-only at once (no moment with wider rights), and put right if an older folder of
  // the same name was wider.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw fs::filesystem_error("No se pudo crear la carpeta de la sesión", dir,
                               std::error_code(errno, std::generic_category()));
  if (!fs::is_directory(dir))
    throw fs::filesystem_error("La carpeta de la sesión no es una carpeta", dir,
                               std::make_error_code(std::errc::not_a_directory));
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  return outputDir_;
}

std::string Session::outputPath(const std::string& typedName) {
  std::string name = trim(typedName);
  // Keep the base name only, whichever separator the user typed (a:\Ach.txt gives Ach.txt).
  auto cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  std::string safe;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      safe += '_';
    else
      safe += c;
  }
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  if (safe.empty()) safe = "salida.txt";
  return (std::filesystem::path(outputDir()) / safe).string();
}

Session& defaultSession() {
  static Session s("local");
  static const bool kept = (s.keepOutput_ = true);
  (void)kept;
  return s;
}

Session& currentSession() { return tSession ? *tSession : defaultSession(); }
bool hasCurrentSession() { return true; }
void setCurrentSession(Session* s) { tSession = s; }

SessionVars& currentVars() { return currentSession().vars; }

namespace {
// Windows live below the sessions and find their thread's desktop through its session.
struct DesktopSource {
  DesktopSource() { setCurrentDesktopSource([]() -> Desktop& { return currentSession().desktop; }); }
} desktopSource;
}  // namespace

}  // namespace zade

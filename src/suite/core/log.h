// The log of the host and the runtime: one event a line on stderr, with its level and, where
// the calling thread knows them, the session, the user and the procedure. Under systemd the
// level goes first as the journal's priority prefix, so journalctl can filter by it.
// Nothing secret is written: callers never pass passwords or session tokens, and every line
// is scrubbed of passwords in connection strings and URLs before it leaves.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zade {

enum class LogLevel { Debug, Info, Warning, Error };

void logWrite(LogLevel level, std::string_view text);
inline void logDebug(std::string_view text) { logWrite(LogLevel::Debug, text); }
inline void logInfo(std::string_view text) { logWrite(LogLevel::Info, text); }
inline void logWarning(std::string_view text) { logWrite(LogLevel::Warning, text); }
inline void logError(std::string_view text) { logWrite(LogLevel::Error, text); }

// Names the procedure the calling thread runs in its lines while the scope lives.
class LogProcedureScope {
 public:
  explicit LogProcedureScope(std::string procedure);
  ~LogProcedureScope();
  LogProcedureScope(const LogProcedureScope&) = delete;
  LogProcedureScope& operator=(const LogProcedureScope&) = delete;

 private:
  std::string previous_;
};

// A text made fit for one log line: passwords in key=value connection strings and in URLs
// are replaced and line breaks are folded.
std::string logRedact(std::string_view text);

// Where the calling thread's session and user come from (set once by the sessions, so the
// log itself depends on nothing and every layer may write to it). Returns the pairs as
// (name, value), empty ones left out.
using LogContextSource = std::vector<std::pair<std::string, std::string>> (*)();
void setLogContextSource(LogContextSource source);

// Sends the lines to `out` instead of stderr (nullptr: back to stderr), for tests.
void logRedirect(std::ostream* out);

}  // namespace zade

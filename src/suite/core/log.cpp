// The log's one logger (spdlog, on stderr). It sits at the bottom of the suite, so every layer
// may write to it. The context of each line comes from the calling
// thread: its session (the session's id, never its sign-in token) and user, through the
// source the sessions set, and the procedure it runs.
#include "suite/core/log.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <regex>

namespace zade {

namespace {

thread_local std::string tProcedure;
std::atomic<LogContextSource> gContext{nullptr};

spdlog::level::level_enum levelFromEnvironment() {
  const char* v = std::getenv("ZADE_LOG_LEVEL");
  std::string s = v ? v : "";
  if (s == "debug") return spdlog::level::debug;
  if (s == "warning" || s == "warn") return spdlog::level::warn;
  if (s == "error") return spdlog::level::err;
  if (s == "off") return spdlog::level::off;
  return spdlog::level::info;
}

// systemd sets JOURNAL_STREAM for a service whose stderr goes to the journal: there the
// journal stamps the time and reads the priority from a "<N>" prefix.
std::string pattern() {
  const char* j = std::getenv("JOURNAL_STREAM");
  return j && *j ? "%v" : "%Y-%m-%d %H:%M:%S.%e %v";
}

struct Logger {
  // Writers hold it shared while they write; a redirect holds it alone, so a stream a test
  // hands in is never written to after the test takes it back.
  std::shared_mutex m;
  std::shared_ptr<spdlog::logger> logger;
  Logger() { use(std::make_shared<spdlog::sinks::stderr_sink_mt>()); }
  void use(spdlog::sink_ptr sink) {
    logger = std::make_shared<spdlog::logger>("zade", std::move(sink));
    logger->set_pattern(pattern());
    logger->set_level(levelFromEnvironment());
    logger->flush_on(spdlog::level::trace);
  }
};

Logger& theLogger() {
  static Logger l;
  return l;
}

const char* levelWord(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

int syslogPriority(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return 7;
    case LogLevel::Info: return 6;
    case LogLevel::Warning: return 4;
    case LogLevel::Error: return 3;
  }
  return 6;
}

spdlog::level::level_enum spdLevel(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

// A value of the context, quoted when it holds a space so the line still splits on spaces.
std::string field(const char* name, const std::string& value) {
  std::string v = logRedact(value);
  if (v.find_first_of(" \"") != std::string::npos) {
    std::string q = "\"";
    for (char c : v) q += c == '"' ? '\'' : c;
    v = q + "\"";
  }
  return std::string(" ") + name + "=" + v;
}

}  // namespace

std::string logRedact(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  // postgresql://user:secret@host and the like.
  static const std::regex url(R"(([A-Za-z][A-Za-z0-9+.-]*://[^:/@\s]*):[^@\s]*@)");
  // password=secret, PWD=secret; (libpq keywords, ODBC attributes), quoted or not.
  static const std::regex keyword(R"(\b(password|passwd|pwd)(\s*=\s*)('[^']*'|"[^"]*"|[^\s;]*))",
                                  std::regex::icase);
  s = std::regex_replace(s, url, "$1:***@");
  s = std::regex_replace(s, keyword, "$1$2***");
  return s;
}

void logWrite(LogLevel level, std::string_view text) {
  Logger& l = theLogger();
  {
    std::shared_lock<std::shared_mutex> reading(l.m);
    if (!l.logger->should_log(spdLevel(level))) return;
  }
  // The line is made outside the lock: the context source reads the session's variables.
  std::string line;
  const char* j = std::getenv("JOURNAL_STREAM");
  if (j && *j) line = "<" + std::to_string(syslogPriority(level)) + ">";
  line += levelWord(level);
  if (LogContextSource source = gContext.load())
    for (const auto& [name, value] : source())
      if (!value.empty()) line += field(name.c_str(), value);
  if (!tProcedure.empty()) line += field("procedimiento", tProcedure);
  line += ": ";
  line += logRedact(text);
  std::shared_lock<std::shared_mutex> writing(l.m);
  l.logger->log(spdLevel(level), line);
}

LogProcedureScope::LogProcedureScope(std::string procedure) : previous_(std::move(tProcedure)) {
  tProcedure = std::move(procedure);
}

LogProcedureScope::~LogProcedureScope() { tProcedure = std::move(previous_); }

void setLogContextSource(LogContextSource source) { gContext = source; }

void logRedirect(std::ostream* out) {
  Logger& l = theLogger();
  std::unique_lock<std::shared_mutex> g(l.m);
  if (out)
    l.use(std::make_shared<spdlog::sinks::ostream_sink_mt>(*out, true));
  else
    l.use(std::make_shared<spdlog::sinks::stderr_sink_mt>());
}

}  // namespace zade

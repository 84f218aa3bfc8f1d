// The audit trail's rows and log lines (audit.h).
#include "suite/services/audit.h"

#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "suite/core/log.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"

namespace zade {

namespace {

// Records acts and refusals twice, as a row of ZSYAUD and as a structured log line. writeAudit
// lets a failed row reach its caller, noteAudit only logs that failure, and logAudit leaves the
// row out. AuditWriter moves the work to a thread of its own: post puts a record in a bounded
// queue, run takes records out in order and hands them to noteAudit when there is a database, and
// flush waits until nothing is queued or being written. One mutex guards the queue, the flags and
// the count of dropped records, and it is released while a record is written.
std::string randomId() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

std::string serverName() {
  static const std::string name = [] {
    char h[256] = {};
    if (gethostname(h, sizeof h - 1) != 0 || !h[0]) std::snprintf(h, sizeof h, "servidor");
    return std::string(h) + ":" + std::to_string(getpid());
  }();
  return name;
}

std::string fold(const std::string& v) {
  std::string s = v;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string userOf(const AuditRecord& r) {
  if (!r.user.empty()) return r.user;
  if (hasCurrentSession()) {
    std::string u = currentSession().vars.krf.USUARIO.get();
    if (!u.empty()) return u;
  }
  return "(sistema)";
}

// A value for one field of the log line: quoted when it holds a space or a quote.
std::string logValue(const std::string& v) {
  // A value with an equals sign and an empty one are quoted too, so the fields of the line can
  // still be told apart.
  if (v.find_first_of(" \"=") == std::string::npos && !v.empty()) return v;
  std::string q = "\"";
  for (char c : v) q += c == '"' ? '\'' : c;
  return q + "\"";
}

void logLine(const AuditRecord& r, const std::string& user) {
  std::string line = "auditoria accion=" + logValue(r.action) + " usuario=" + logValue(user);
  if (!r.object.empty()) line += " objeto=" + logValue(fold(r.object));
  if (!r.outcome.empty()) line += " resultado=" + logValue(r.outcome);
  for (const auto& [k, v] : r.details) line += " " + k + "=" + logValue(fold(v));
  logWrite(r.outcome == "ok" || r.outcome.empty() ? LogLevel::Info : LogLevel::Warning, line);
}

void insertRow(const AuditRecord& r, const std::string& user) {
  execute("INSERT INTO ZSYAUD (ID, MOMENTO, USUARIO, ACCION, OBJETO, RESULTADO, SERVIDOR, DETALLE) "
          "VALUES (:i, :m, :u, :a, :o, :r, :s, :d)",
          {randomId(), r.moment.empty() ? auditNow() : r.moment, user.substr(0, 60), r.action, fold(r.object).substr(0, 120), r.outcome,
           serverName(), auditDetailText(r.details).substr(0, 2000)});
}

}  // namespace

std::string auditNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two cannot fall on different sides of
  // a second.
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

std::string auditDetailText(const AuditDetails& d) {
  std::string s;
  for (const auto& [k, v] : d) {
    if (!s.empty()) s += '\n';
    s += fold(k) + "=" + fold(v);
  }
  return s;
}

AuditDetails auditDetailsFrom(const std::string& text) {
  AuditDetails d;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Only the first equals sign splits, so "ruta=a=b" comes back as "ruta" with the value "a=b";
    // a line without one becomes a key with an empty value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) d.emplace_back(line, "");
    else d.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    at = end + 1;
  }
  return d;
}

void writeAudit(const AuditRecord& r) {
  std::string user = userOf(r);
  // The row goes first: if it throws, no log line claims an act whose record was not stored.
  insertRow(r, user);
  logLine(r, user);
}

void logAudit(const AuditRecord& r) noexcept {
  try {
    logLine(r, userOf(r));
  } catch (...) {
    // Only an allocation can fail here.
  }
}

void noteAudit(const AuditRecord& r) noexcept {
  try {
    std::string user = userOf(r);
    logLine(r, user);
    try {
      insertRow(r, user);
    } catch (const std::exception& e) {
      logError(std::string("No se pudo grabar el registro de auditoría: ") + e.what());
    }
  } catch (...) {
    // Only an allocation can fail here; the request it records is refused either way.
  }
}

// thread_ is the last member declared, so the mutex, conditions and queue that run uses exist
// before it starts.
AuditWriter::AuditWriter() : thread_([this] { run(); }) {}

AuditWriter::~AuditWriter() {
  {
    std::lock_guard<std::mutex> l(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void AuditWriter::post(AuditRecord r) noexcept {
  try {
    std::lock_guard<std::mutex> l(m_);
    if (queue_.size() >= kMaxQueued) {
      // A drop happens only while the queue is full, so run still has a record to take and will
      // report the count with it.
      ++dropped_;
      return;
    }
    if (r.moment.empty()) r.moment = auditNow();
    queue_.push_back(std::move(r));
  } catch (...) {
    // Only an allocation can fail here; the request it records is refused either way.
    return;
  }
  cv_.notify_one();
}

void AuditWriter::flush() {
  std::unique_lock<std::mutex> l(m_);
  drained_.wait(l, [this] { return queue_.empty() && !writing_; });
}

void AuditWriter::run() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [this] { return stopping_ || !queue_.empty(); });
    // Stopping alone does not end the loop: what is still queued is written first, so the
    // destructor's join can wait for up to 1000 records.
    if (queue_.empty() && stopping_) break;
    AuditRecord r = std::move(queue_.front());
    queue_.pop_front();
    unsigned long long dropped = dropped_;
    dropped_ = 0;
    // Marks the record already out of the queue, so flush does not return while it is still
    // unwritten.
    writing_ = true;
    l.unlock();
    if (dropped > 0)
      logWarning("auditoria: " + std::to_string(dropped) + " solicitudes rechazadas más no se anotaron una a una (demasiadas a la vez)");
    if (hasDatabase()) noteAudit(r);
    else logLine(r, userOf(r));
    releaseConnection();
    l.lock();
    writing_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
  drained_.notify_all();
}

}  // namespace zade

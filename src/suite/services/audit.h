// The audit trail: who paid what, when, and who tried what they may not. Each act of money or
// security is one row of ZSYAUD and one structured log line ("auditoria accion=... usuario=...
// clave=valor ..."). The row is written on the calling thread's connection, so an act done in a
// transaction (a refund run) and its record commit or roll back together. Callers never pass a
// password, a cookie or a token; details are facts the administrator reads back with
// `zade audit`.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zade {

// The acts recorded (ACCION). Kept as text in the table so the trail reads on its own.
namespace audit {
inline constexpr const char* kRefundRun = "devolucion.generar";
inline constexpr const char* kRefundUndo = "devolucion.reversar";
inline constexpr const char* kBackup = "copia.sacar";
inline constexpr const char* kRestore = "copia.restaurar";
inline constexpr const char* kUserChange = "usuario.cambiar";
inline constexpr const char* kRightChange = "derecho.cambiar";
inline constexpr const char* kSecuritySave = "seguridad.grabar";
inline constexpr const char* kSignIn = "ingreso";
inline constexpr const char* kRightRefused = "derecho.negado";
inline constexpr const char* kRequestRefused = "solicitud.negada";
inline constexpr const char* kMigrate = "empresa.migrar";
inline constexpr const char* kInterestSend = "interes.enviar";
inline constexpr const char* kInterestUndo = "interes.reversar";
}  // namespace audit

using AuditDetails = std::vector<std::pair<std::string, std::string>>;

struct AuditRecord {
  std::string action;   // one of audit::k...
  std::string user;     // empty: the calling thread's session user (the host's for commands)
  std::string object;   // what it acted on: a procedure, a path, a range, a user
  std::string outcome;  // "ok", "negado", "fallido"...
  AuditDetails details;
  std::string moment;   // as MOMENTO holds it; empty: when it is written (AuditWriter sets it when posted)
};

// Writes the record (a row and a log line). Inside a Transaction it joins it; outside it is a
// statement of its own. A failure to write the row is the caller's failure: the act must not go
// on without its trail (throws DbError).
void writeAudit(const AuditRecord& r);

// The record's log line alone, where no table can hold it.
void logAudit(const AuditRecord& r) noexcept;

// As writeAudit, for acts refused or failed where the work itself stops anyway (a refused
// request, a failed sign-in): a row that cannot be written is logged as an error instead of
// thrown, and the log line is always written.
void noteAudit(const AuditRecord& r) noexcept;

// Notes of refusals made where no statement may wait (a server's event loop answering a
// request it refuses before any route): queued and written, as noteAudit writes them, by a
// thread of the writer's own, joined when the writer is destroyed. The queue is bounded: a flood
// of refused requests costs the database at most kMaxQueued rows behind, and those beyond are
// counted in the log instead of each written. Records carry their user (there is no session on
// the writer's thread).
class AuditWriter {
 public:
  AuditWriter();
  ~AuditWriter();
  AuditWriter(const AuditWriter&) = delete;
  AuditWriter& operator=(const AuditWriter&) = delete;
  void post(AuditRecord r) noexcept;
  // Waits until every record posted so far is written (for tests and an orderly stop).
  void flush();
  static constexpr size_t kMaxQueued = 1000;

 private:
  void run();
  std::mutex m_;
  std::condition_variable cv_, drained_;
  std::deque<AuditRecord> queue_;
  bool stopping_ = false, writing_ = false;
  unsigned long long dropped_ = 0;
  std::thread thread_;
};

// The details as the DETALLE column holds them ("clave=valor" a line; line breaks in values
// folded), and back.
std::string auditDetailText(const AuditDetails& d);
AuditDetails auditDetailsFrom(const std::string& text);

// The server's local time as MOMENTO holds it.
std::string auditNow();

}  // namespace zade

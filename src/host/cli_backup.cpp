// zade backup and zade restore: the administrator's copies of the database, taken while the
// servers keep serving and put back with the servers stopped.
#include <filesystem>
#include <iostream>

#include "host/host.h"
#include "suite/core/log.h"
#include "suite/data/backup.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"

namespace zade::host {

namespace {

// The trail of a copy or a restore, on the command's database; a trail that cannot be written
// is logged and does not undo what was done.
void noteCopy(Database& db, const char* action, const std::string& file, const std::string& outcome,
              const std::string& reason) {
  setDatabase(&db);
  AuditDetails d = {{"archivo", std::filesystem::absolute(file).string()}, {"motor", db.engineName()}};
  if (!reason.empty()) d.push_back({"motivo", reason});
  AuditRecord r{action, consoleUser(), urlWithoutPassword(db.url()), outcome, d};
  // A schema of another version (the copy the package takes before it upgrades one) may lack the
  // trail's table: the log line is the whole record then.
  bool current = false;
  try {
    current = db.schemaVersion() == Database::kSchemaVersion;
  } catch (const std::exception& e) {
    logWarning(std::string("No se pudo leer la versión del esquema: ") + e.what());
  }
  if (current) noteAudit(r);
  else logAudit(r);
  releaseConnection();
  setDatabase(nullptr);
}

}  // namespace

int cmdBackup(const std::string& url, const std::string& file) {
  auto db = openOrSay(url);
  if (!db) return 1;
  try {
    backupDatabase(*db, file);
  } catch (const std::exception& e) {
    std::cerr << "No se pudo sacar la copia: " << e.what() << "\n";
    noteCopy(*db, audit::kBackup, file, "fallido", e.what());
    return 1;
  }
  noteCopy(*db, audit::kBackup, file, "ok", "");
  std::cout << "Copia de " << urlWithoutPassword(url) << " escrita en " << file << ".\n";
  return 0;
}

int cmdRestore(const std::string& url, const std::string& file, bool force) {
  // A restore refused into a new SQLite file leaves no empty database behind.
  std::string newFile;
  if (std::string path; sqliteFileOf(url, path) && !std::filesystem::exists(path)) newFile = path;
  auto removeNew = [&](std::unique_ptr<Database>& db) {
    if (newFile.empty()) return;
    db.reset();
    for (const std::string& f : {newFile, newFile + "-wal", newFile + "-shm", newFile + "-journal"}) {
      std::error_code ec;
      std::filesystem::remove(f, ec);
    }
  };
  auto db = openOrSay(url);
  if (!db) return 1;
  // Restoring over a company's data by a slip of the shell history would lose a day's work.
  bool hasData = false;
  try {
    hasData = db->hasSchema();
  } catch (const std::exception& e) {
    std::cerr << "No se pudo leer la base de datos: " << e.what() << "\n";
    removeNew(db);
    return 1;
  }
  if (hasData && !force) {
    std::cerr << "La base de datos " << urlWithoutPassword(url)
              << " ya tiene datos de ZADE; detenga los servidores y repita con --force para reemplazarlos.\n";
    return 1;
  }
  try {
    restoreDatabase(*db, file);
    int version = db->schemaVersion();
    if (version < Database::kSchemaVersion)
      std::cout << "La copia es de la versión " << version << " del esquema; actualícela con: zade init-db --db "
                << urlWithoutPassword(url) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "No se pudo restaurar la copia: " << e.what() << "\n";
    if (newFile.empty()) noteCopy(*db, audit::kRestore, file, "fallido", e.what());
    removeNew(db);
    return 1;
  }
  // Written into the restored data: the copy's own trail goes on from here.
  noteCopy(*db, audit::kRestore, file, "ok", "");
  std::cout << "Base de datos " << urlWithoutPassword(url) << " restaurada desde " << file << ".\n";
  return 0;
}

}  // namespace zade::host

// Online backups: SQLite's backup API copies the pages under one read transaction, which in
// WAL mode never holds up a writer; PostgreSQL's own pg_dump reads one snapshot and pg_restore
// puts it back in a single transaction. The tools are run with an argument vector, never
// through a shell, and the password reaches them in their environment, out of the process list.
#include "suite/data/backup.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "suite/core/log.h"
#include "suite/data/collation.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"

extern char** environ;

namespace zade {

using namespace sqlite_api;

namespace {

// ---- SQLite ---------------------------------------------------------------------------------

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

SqliteHandle openFile(const std::string& file, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  SqliteHandle h(raw);
  if (rc != SQLITE_OK)
    throw BackupError("No se pudo abrir '" + file + "': " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(raw, 30000);
  return h;
}

int compareNames(void* collator, int aLength, const void* a, int bLength, const void* b) {
  return static_cast<const NameCollator*>(collator)->compare(
      std::string_view(static_cast<const char*>(a), static_cast<size_t>(aLength)),
      std::string_view(static_cast<const char*>(b), static_cast<size_t>(bLength)));
}
void closeCollator(void* collator) { std::unique_ptr<NameCollator> owned(static_cast<NameCollator*>(collator)); }

// The name columns' indexes are ordered by the Spanish collation: checking them needs it.
void registerCollation(sqlite3* db) {
  auto collator = std::make_unique<NameCollator>();
  if (sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, collator.get(), compareNames, closeCollator) !=
      SQLITE_OK)
    throw BackupError(std::string("No se pudo registrar el orden alfabético: ") + sqlite3_errmsg(db));
  (void)collator.release();
}

// The rows of a one-column statement, as text.
std::vector<std::string> column(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
    throw BackupError(std::string("La copia no se pudo leer: ") + sqlite3_errmsg(db));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    auto* t = sqlite3_column_text(raw, 0);
    rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  if (rc != SQLITE_DONE) throw BackupError(std::string("La copia no se pudo leer: ") + sqlite3_errmsg(db));
  return rows;
}

void checkIntegrity(sqlite3* db, const std::string& file) {
  auto rows = column(db, "PRAGMA integrity_check");
  if (rows.size() != 1 || rows[0] != "ok")
    throw BackupError("La copia '" + file + "' está dañada: " + (rows.empty() ? std::string("sin respuesta") : rows[0]));
}

// Copies every page of `from` into `to` in one step, so the copy is one snapshot. Busy means
// a lock could not be had at once (a checkpoint, or a writer on the destination): try again.
void copyPages(sqlite3* to, sqlite3* from) {
  for (int attempt = 0;; ++attempt) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) throw BackupError(std::string("No se pudo iniciar la copia: ") + sqlite3_errmsg(to));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return;
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt == 50)
      throw BackupError(std::string("La copia no se pudo completar: ") + sqlite3_errstr(rc));
    sqlite3_sleep(100);
  }
}

// ---- PostgreSQL -----------------------------------------------------------------------------

std::string conninfoValue(const char* v) {
  std::string out = "'";
  for (const char* p = v; *p; ++p) {
    if (*p == '\'' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "'";
}

// Where the open connection goes, as a connection string without the password.
std::string conninfoOf(PGconn* pg) {
  std::string c;
  auto add = [&](const char* key, const char* value) {
    if (value && *value) c += std::string(c.empty() ? "" : " ") + key + "=" + conninfoValue(value);
  };
  add("host", PQhost(pg));
  add("port", PQport(pg));
  add("user", PQuser(pg));
  add("dbname", PQdb(pg));
  if (PQsslInUse(pg)) add("sslmode", "require");
  add("application_name", "zade-copia");
  return c;
}

// Runs a PostgreSQL tool to its end; its own messages go to stderr.
void runTool(PGconn* pg, std::vector<std::string> args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PGPASSWORD=", 11) != 0) env.emplace_back(*e);
  if (const char* pass = PQpass(pg); pass && *pass) env.push_back(std::string("PGPASSWORD=") + pass);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0)
    throw BackupError("No se pudo ejecutar " + args[0] + " (instale el paquete postgresql-client): " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw BackupError("No se pudo esperar a " + args[0] + ": " + std::strerror(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw BackupError(args[0] + " no terminó bien (código " +
                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")");
}

// A new empty file only its owner may read: a copy holds the users' password hashes.
void createPrivate(const std::string& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw BackupError("No se pudo crear '" + file + "': " + std::strerror(errno));
  ::close(fd);
}

// The first bytes of a copy tell its engine: a restore of the other engine's copy is told so
// in words, not with the tool's error.
std::string copyStart(const std::string& file) {
  char head[16] = {};
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n > 0 ? std::string(head, static_cast<size_t>(n)) : std::string();
}
bool isSqliteCopy(const std::string& start) { return start.compare(0, 15, "SQLite format 3") == 0; }
bool isPostgresqlCopy(const std::string& start) { return start.compare(0, 5, "PGDMP") == 0; }

// "zade serve (proceso 1234)": what a process is, from its command line.
std::string processText(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0; at < all.size() && args.size() < 2;) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  std::string what = args.empty() ? "un proceso" : std::filesystem::path(args[0]).filename().string();
  if (args.size() > 1) what += " " + args[1];
  return what + " (proceso " + std::to_string(pid) + ")";
}

// The processes holding a whole-file lock (flock) on the file of `st`, from the kernel's list.
std::vector<long> flockHolders(const struct stat& st) {
  std::ifstream f("/proc/locks");
  std::vector<long> pids;
  std::string line;
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string id, kind, advisory, mode, where;
    long pid = 0;
    if (!(in >> id >> kind)) continue;
    if (kind == "->") in >> kind;  // a request waiting behind the lock
    if (kind != "FLOCK" || !(in >> advisory >> mode >> pid >> where)) continue;
    if (where == device && pid != ::getpid()) pids.push_back(pid);
  }
  return pids;
}

// Partial copies of `target` that a backup killed before its end left behind (their process is
// gone): they hold a whole database, the password hashes included, and would pile up. Those of
// a backup still running, and those of other targets, are left alone.
void removeStalePartials(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const std::string prefix = target.filename().string() + ".parcial-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t end = prefix.size();
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    std::string rest = name.substr(end);
    if (end == prefix.size() || !(rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm")) continue;
    long pid = std::atol(name.substr(prefix.size(), end - prefix.size()).c_str());
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      std::error_code rm;
      if (fs::remove(entry.path(), rm)) logInfo("Se borró la copia a medias que dejó una copia interrumpida: " + entry.path().string());
      else if (rm) logWarning("No se pudo borrar la copia a medias " + entry.path().string() + ": " + rm.message());
    }
  }
}

}  // namespace

void sqliteBackup(void* connection, const std::string& file) {
  auto* from = static_cast<sqlite3*>(connection);
  auto to = openFile(file, SQLITE_OPEN_READWRITE);
  copyPages(to.get(), from);
  // The copy is one self-contained file, whatever journal the live database keeps.
  column(to.get(), "PRAGMA journal_mode=DELETE");
  registerCollation(to.get());
  checkIntegrity(to.get(), file);
}

// A whole-file lock on the database file, beside SQLite's own byte-range locks (the two kinds
// do not meet): servers hold it shared while they serve, a restore exclusive while it restores.
std::shared_ptr<void> sqliteHold(void* connection, bool exclusive) {
  const char* path = sqlite3_db_filename(static_cast<sqlite3*>(connection), "main");
  if (!path || !*path) return nullptr;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw BackupError(std::string("No se pudo abrir '") + path + "': " + std::strerror(errno));
  std::shared_ptr<void> held(new int(fd), [](void* p) {
    int* f = static_cast<int*>(p);
    ::close(*f);  // releases the lock
    delete f;
  });
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return held;
  struct stat st {};
  std::string who;
  if (::fstat(fd, &st) == 0)
    for (long pid : flockHolders(st)) who += (who.empty() ? "" : ", ") + processText(pid);
  if (!exclusive)
    throw BackupError(std::string("Se está restaurando una copia en '") + path + "'" +
                      (who.empty() ? "" : " (" + who + ")") + "; espere a que termine");
  throw BackupError(std::string("La base de datos '") + path + "' está en uso por " +
                    (who.empty() ? std::string("otro proceso") : who) +
                    ". Detenga los servidores que la usan (sudo systemctl stop zade) y repita; no se cambió nada");
}

std::vector<std::string> postgresqlOtherUsers(void* connection, const std::vector<std::string>& ours) {
  auto* pg = static_cast<PGconn*>(connection);
  std::string except = std::to_string(PQbackendPID(pg));
  for (const auto& id : ours)
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) except += "," + id;
  std::string q =
      "SELECT COUNT(*), COALESCE(NULLIF(application_name, ''), '(sin nombre)'), COALESCE(host(client_addr), 'este equipo') "
      "FROM pg_stat_activity WHERE datname = current_database() AND backend_type = 'client backend' AND pid NOT IN (" +
      except + ") GROUP BY 2, 3 ORDER BY 2, 3";
  // A client that has just closed its connection is listed until its backend has ended, which
  // takes the server a moment: a server stopped right before is given up to three seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::unique_ptr<PGresult, void (*)(PGresult*)> r(nullptr, PQclear);
  for (;;) {
    r.reset(PQexec(pg, q.c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
      throw BackupError(std::string("No se pudo saber quién usa la base de datos: ") + PQerrorMessage(pg));
    if (PQntuples(r.get()) == 0 || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    std::string n = PQgetvalue(r.get(), i, 0);
    out.push_back(n + (n == "1" ? " conexión de " : " conexiones de ") + PQgetvalue(r.get(), i, 1) + " desde " +
                  PQgetvalue(r.get(), i, 2));
  }
  return out;
}

void sqliteRestore(void* connection, const std::string& file) {
  if (isPostgresqlCopy(copyStart(file)))
    throw BackupError("'" + file + "' es una copia de una base de datos PostgreSQL (pg_dump) y esta base es SQLite: " +
                      "restáurela en una base PostgreSQL, o pase después la empresa con zade migrate");
  auto from = openFile(file, SQLITE_OPEN_READONLY);
  registerCollation(from.get());
  checkIntegrity(from.get(), file);
  std::vector<std::string> version;
  try {
    version = column(from.get(), "SELECT MAX(NUMERO) FROM ZSYVER");
  } catch (const BackupError&) {
    throw BackupError("'" + file + "' no es una copia de una base de datos de ZADE");
  }
  if (version.empty() || version[0].empty()) throw BackupError("'" + file + "' no es una copia de una base de datos de ZADE");
  if (std::stoi(version[0]) > Database::kSchemaVersion)
    throw BackupError("La copia es de una versión más nueva del esquema (" + version[0] + "); este programa maneja hasta la " +
                      std::to_string(Database::kSchemaVersion));
  copyPages(static_cast<sqlite3*>(connection), from.get());
  // The restored file holds what the copy held, the password hashes included: it is no more
  // readable than the copy was.
  struct stat copy {};
  if (::stat(file.c_str(), &copy) == 0)
    if (const char* path = sqlite3_db_filename(static_cast<sqlite3*>(connection), "main"); path && *path)
      for (const std::string& f : {std::string(path), std::string(path) + "-wal", std::string(path) + "-shm"})
        if (::chmod(f.c_str(), copy.st_mode & 0777) != 0 && errno != ENOENT)
          logWarning("No se pudieron dar a '" + f + "' los permisos de la copia: " + std::strerror(errno));
}

void postgresqlBackup(void* connection, const std::string& file) {
  auto* pg = static_cast<PGconn*>(connection);
  runTool(pg, {"pg_dump", "--format=custom", "--no-owner", "--no-privileges", "--file=" + file,
               "--dbname=" + conninfoOf(pg)});
  // The archive's table of contents reads back: the file is whole.
  runTool(pg, {"pg_restore", "--list", "--file=/dev/null", file});
}

void postgresqlRestore(void* connection, const std::string& file) {
  if (isSqliteCopy(copyStart(file)))
    throw BackupError("'" + file + "' es una copia de una base de datos SQLite y esta base es PostgreSQL: " +
                      "restáurela en un archivo SQLite (sqlite:RUTA), o pase después la empresa con zade migrate");
  auto* pg = static_cast<PGconn*>(connection);
  runTool(pg, {"pg_restore", "--list", "--file=/dev/null", file});
  runTool(pg, {"pg_restore", "--clean", "--if-exists", "--single-transaction", "--exit-on-error", "--no-owner",
               "--no-privileges", "--dbname=" + conninfoOf(pg), file});
}

void backupDatabase(Database& db, const std::string& file) {
  namespace fs = std::filesystem;
  fs::path target = fs::absolute(file);
  if (fs::is_directory(target)) throw BackupError("'" + file + "' es una carpeta; indique el nombre del archivo de la copia");
  if (!fs::is_directory(target.parent_path()))
    throw BackupError("La carpeta '" + target.parent_path().string() + "' no existe");
  removeStalePartials(target);
  fs::path part = target;
  part += ".parcial-" + std::to_string(::getpid());
  fs::remove(part);
  createPrivate(part.string());
  try {
    auto lease = db.acquire();
    db.dialect().backup(*lease, part.string());
    fs::rename(part, target);
  } catch (...) {
    std::error_code ec;
    fs::remove(part, ec);
    throw;
  }
  logInfo("Copia de seguridad de " + urlWithoutPassword(db.url()) + " escrita en " + target.string());
}

void restoreDatabase(Database& db, const std::string& file) {
  if (!std::filesystem::is_regular_file(file)) throw BackupError("La copia '" + file + "' no existe");
  auto lease = db.acquire();
  // Nobody may write into the data the restore puts back, nor keep serving the data it replaces.
  auto held = db.dialect().hold(*lease, true);
  std::vector<std::string> others = db.dialect().otherUsers(*lease, db.backendIds());
  if (!others.empty()) {
    std::string who;
    for (const auto& o : others) who += (who.empty() ? "" : ", ") + o;
    throw BackupError("La base de datos está en uso (" + who +
                      "). Detenga los servidores que la usan (sudo systemctl stop zade en cada equipo) y repita; no se " +
                      "cambió nada");
  }
  db.dialect().restore(*lease, file);
  db.noteSchemaChange();
  logInfo("Base de datos " + urlWithoutPassword(db.url()) + " restaurada desde " + file);
}

}  // namespace zade

// The zade program's commands.
#pragma once
#include <memory>
#include <string>

namespace zade { class Database; }

namespace zade::host {

struct ServeOptions {
  std::string db;
  std::string listen = "127.0.0.1:8080";
  std::string dataDir = "data";
  std::string modulePath;  // libzade.so; next to the program by default
  std::string webDir;      // the browser client's files
  std::string configFile;  // zade.ini; the one in the data folder by default
  std::string metricsListen;  // HOST:PORT for GET /metrics; empty: the configuration's METRICAS
  std::string standby;        // the standby's URL; empty: the configuration's REPLICA
};

int cmdInitDb(const std::string& db, const std::string& adminPassword, bool upgrade);
int cmdDemo(const std::string& db, int employees, unsigned seed);
int cmdServe(const ServeOptions& o);
int cmdUserAdd(const std::string& db, const std::string& user, const std::string& name, const std::string& group,
               const std::string& password, bool admin);
int cmdUserPasswd(const std::string& db, const std::string& user, const std::string& password);
// The mapping of the company's directory groups to the module's groups of rights: listed, and
// set (or removed) for one directory group.
int cmdUserGroups(const std::string& db);
int cmdUserMapGroup(const std::string& db, const std::string& directoryGroup, const std::string& group, bool remove);
int cmdUserGrant(const std::string& db, const std::string& subject, bool group, const std::string& procedure,
                 const std::string& rights);
int cmdBackup(const std::string& db, const std::string& file);
int cmdRestore(const std::string& db, const std::string& file, bool force);
int cmdProcedures(const std::string& modulePath);
// The audit trail from `since` on ("aaaa-mm-dd [hh:mm]"), for one user when given.
int cmdAudit(const std::string& db, const std::string& since, const std::string& user);

// Moves the company of `from` into `to` (either engine); a target with data needs `force`.
int cmdMigrate(const std::string& from, const std::string& to, bool force);

// Opens the database or prints a clear message; nullptr when it cannot be opened.
std::unique_ptr<Database> openOrSay(const std::string& db);
// The directory of the running program (to find libzade.so and web/).
std::string programDir();
// Who runs a console command, as the audit trail names them ("consola:ana"; through sudo, the
// one who typed it).
std::string consoleUser();
// The path of an SQLite URL's file; false for a URL of another engine.
bool sqliteFileOf(const std::string& url, std::string& path);
// Loads the module (libzade.so next to the program when no path is given), so its procedures
// and tables join the suite's; says why on failure and returns null. It stays loaded for the
// rest of the process; loading it again gives the same handle.
void* loadModule(const std::string& path = {});

}  // namespace zade::host

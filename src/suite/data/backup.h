// Online backups of the database and their restore: a copy taken while clerks keep working
// holds every transaction committed before it began and none half-written, and a restore puts
// a copy back whole or not at all. How each engine does it lives in its dialect.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zade {

class Database;

// A backup or restore that could not be made; the database is left as it was.
class BackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes a consistent copy of `db` into `file` (readable by its owner only). The copy is made
// under a temporary name, checked, and renamed into place: `file` is either the old file or
// the whole new copy.
void backupDatabase(Database& db, const std::string& file);

// Replaces the contents of `db` with the copy in `file`, in one transaction. A copy that is
// damaged, is not of ZADE, is of the other engine or is of a newer schema than this program's
// is refused untouched; so is any restore while a server (or anyone else) uses the database.
// A restored SQLite file takes the copy's permissions.
void restoreDatabase(Database& db, const std::string& file);

// For the dialects: each engine's way of copying and putting back.
void sqliteBackup(void* connection, const std::string& file);
void sqliteRestore(void* connection, const std::string& file);
void postgresqlBackup(void* connection, const std::string& file);
void postgresqlRestore(void* connection, const std::string& file);
std::shared_ptr<void> sqliteHold(void* connection, bool exclusive);
std::vector<std::string> postgresqlOtherUsers(void* connection, const std::vector<std::string>& ours);

}  // namespace zade

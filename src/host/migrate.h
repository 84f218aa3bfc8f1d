// zade migrate: a company moved whole from one database to another, either engine to either:
// every table of the schema (counters, users, rights and sign-in data included), read from one
// snapshot of the source and written in one transaction of the target, one pass a table, then
// each table's rows counted and summed again on both sides.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zade {
class Database;
}

namespace zade::host {

// A move that could not be made; the target is left as it was.
class MigrateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One table as both sides hold it after the move: its rows and a sum of their hashes, the same
// whatever order the engine returns them in.
struct TableTally {
  std::string table;
  long long rows = 0;
  std::uint64_t checksum = 0;
};

// Counts and sums every table of `db` (the module's tables must be registered).
std::vector<TableTally> tallyTables(Database& db);

// Moves everything of `from` into `to`. The source must have this program's schema; a target
// without the schema gets it; a target with rows is refused unless `replace`, and then its
// rows go in the same transaction. Either side used by a server (or anyone else) is refused.
// `progress` gets a line at each table's start and end and every 100.000 rows. Returns the
// tallies of the target, which match the source's (otherwise it throws and nothing stays).
std::vector<TableTally> migrateDatabase(Database& from, Database& to, bool replace,
                                        const std::function<void(const std::string&)>& progress);

}  // namespace zade::host

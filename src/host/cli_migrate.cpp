// zade migrate --from URL --to URL [--force]: the administrator's move of a company between
// databases (SQLite to PostgreSQL as it grows, or back), with each table's progress and, at the
// end, the rows and checksum of every table as both sides hold them.
#include <filesystem>
#include <iomanip>
#include <iostream>

#include "host/host.h"
#include "host/migrate.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"

namespace zade::host {

int cmdMigrate(const std::string& fromUrl, const std::string& toUrl, bool force) {
  // The schema holds the module's tables too: they are known once the module is loaded.
  if (!loadModule()) return 1;
  std::string newFile;
  if (std::string path; sqliteFileOf(toUrl, path) && !std::filesystem::exists(path)) newFile = path;
  auto from = openOrSay(fromUrl);
  if (!from) return 1;
  auto to = openOrSay(toUrl);
  if (!to) return 1;
  std::vector<TableTally> tallies;
  try {
    tallies = migrateDatabase(*from, *to, force, [](const std::string& line) { std::cout << line << std::endl; });
  } catch (const std::exception& e) {
    std::cerr << "No se pasó la empresa: " << e.what() << "\n";
    // A refused move into a new SQLite file leaves no file.
    if (!newFile.empty()) {
      to.reset();
      for (const std::string& f : {newFile, newFile + "-wal", newFile + "-shm", newFile + "-journal"}) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
      }
    }
    return 1;
  }
  long long rows = 0;
  std::cout << "\nTablas comprobadas en el destino (filas y suma de control, iguales a las del origen):\n";
  for (const auto& t : tallies) {
    rows += t.rows;
    std::cout << "  " << std::left << std::setw(10) << t.table << std::right << std::setw(12) << t.rows << "  "
              << std::hex << std::setw(16) << std::setfill('0') << t.checksum << std::dec << std::setfill(' ') << "\n";
  }
  setDatabase(to.get());
  noteAudit({audit::kMigrate, consoleUser(), urlWithoutPassword(toUrl), "ok",
             {{"origen", urlWithoutPassword(fromUrl)}, {"tablas", std::to_string(tallies.size())}, {"filas", std::to_string(rows)}}});
  releaseConnection();
  setDatabase(nullptr);
  std::cout << "Empresa pasada de " << urlWithoutPassword(fromUrl) << " a " << urlWithoutPassword(toUrl) << ": "
            << tallies.size() << " tablas, " << rows << " filas.\n";
  return 0;
}

}  // namespace zade::host

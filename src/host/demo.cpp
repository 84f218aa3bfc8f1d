// zade demo: loads a demo company into a database that init-db made. The company itself is the
// module's (zadeDemoCompany, found by name in the loaded module): it fills the module's tables.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>

#include "host/host.h"
#include "suite/core/text.h"
#include "suite/data/database.h"

namespace zade::host {

namespace {

struct UsingDb {
  explicit UsingDb(Database* d) { setDatabase(d); }
  ~UsingDb() {
    releaseConnection();
    setDatabase(nullptr);
  }
};

}  // namespace

int cmdDemo(const std::string& url, int employees, unsigned seed) {
  // A database file that does not exist is not created here: it would be left without schema.
  std::string path;
  if (startsWith(url, "sqlite:") || startsWith(url, "sqlite3:")) {
    path = url.substr(url.find(':') + 1);
    if (startsWith(path, "//")) path = path.substr(2);
  } else if (url.find("://") == std::string::npos && !startsWith(url, "odbc:")) {
    path = url;
  }
  if (!path.empty()) {
    if (!std::filesystem::exists(path)) {
      std::cerr << "La base de datos '" << path << "' no existe. Créela primero con: zade init-db --db " << url << "\n";
      return 1;
    }
  }
  void* module = loadModule();
  if (!module) return 1;
  auto load = reinterpret_cast<int (*)(int, unsigned)>(dlsym(module, "zadeDemoCompany"));
  if (!load) {
    std::cerr << "El módulo no trae la empresa de demostración (zadeDemoCompany).\n";
    return 1;
  }
  auto db = openOrSay(url);
  if (!db) return 1;
  UsingDb use(db.get());
  int version = db->schemaVersion();
  if (version == 0) {
    std::cerr << "La base de datos no tiene el esquema de ZADE. Créelo primero con: zade init-db --db " << urlWithoutPassword(url) << "\n";
    return 1;
  }
  if (version != Database::kSchemaVersion) {
    std::cerr << "La base de datos tiene otra versión del esquema (" << version << ", se esperaba "
              << Database::kSchemaVersion << "); no se cargó nada.\n";
    return 1;
  }
  return load(employees, seed);
}

}  // namespace zade::host

// init-db, user and procedures: the administrator's commands (the directory groups' mapping too).
#include <dlfcn.h>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "host/host.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/services/audit.h"
#include "suite/services/directory_users.h"
#include "suite/services/security.h"

namespace zade::host {

// Carries out the administrator's commands: create or upgrade the database, add users, change
// passwords, grant rights, map directory groups and list procedures. A command that needs the
// database opens it, makes it the current one through Using, and returns 0 when done or 1 after
// printing why it refused. Using is declared after the database pointer, so it is destroyed first
// and the connection is released while the database still exists. Steps that need the module's
// tables or procedure names call loadModule first.
std::string programDir() {
  char buf[4096];
  // readlink does not end the text with a null, so one byte is kept free for the terminator added
  // below. If the link cannot be read, the current folder is used.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path().string();
}

// Prints the reason and returns null on failure, so the callers only test the pointer and return
// 1.
std::unique_ptr<Database> openOrSay(const std::string& db) {
  try {
    return Database::open(db, 8);
  } catch (const std::exception& e) {
    std::cerr << "No se pudo abrir la base de datos '" << urlWithoutPassword(db) << "': " << e.what() << "\n";
    return nullptr;
  }
}


// Builds the name that the audit entries carry, such as consola:ana. Without SUDO_USER it takes
// the account of the effective user, and the bare numeric id if that account has no entry.
std::string consoleUser() {
  // Through sudo the administrator who typed it, not root.
  if (const char* sudo = std::getenv("SUDO_USER"); sudo && *sudo) return std::string("consola:") + sudo;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return std::string("consola:") + pw->pw_name;
  return "consola:" + std::to_string(geteuid());
}

namespace {

// A database in use by this command, released before the process ends.
struct Using {
  explicit Using(Database* d) { setDatabase(d); }
  ~Using() {
    releaseConnection();
    setDatabase(nullptr);
  }
};

std::string generatedPassword() {
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica");
  // Leaves out l, o, I, O, 0 and 1, which are easily confused when the password is copied by hand.
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string p;
  // The size minus 1 excludes the terminating null, so the 56 characters are drawn with indexes 0
  // to 55. randombytes_uniform avoids the bias that a plain remainder would give.
  for (int i = 0; i < 16; ++i) p += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return p;
}

// Tells whether the URL means a SQLite file and, if so, sets path to what follows the first colon,
// or to the whole text without one: sqlite:datos.db and datos.db both give datos.db. On false,
// path is left as it was.
bool sqliteFileFor(const std::string& url, std::string& path) {
  if (startsWith(url, "postgres") || startsWith(url, "odbc:")) return false;
  // Another scheme is no file: Database::open reports the URL as not understood.
  if (url.find("://") != std::string::npos && !startsWith(url, "sqlite:") && !startsWith(url, "sqlite3:")) return false;
  path = url.substr(url.find(':') == std::string::npos ? 0 : url.find(':') + 1);
  return true;
}

}  // namespace

// The schema version decides the outcome. Version 0 creates the schema and the admin user; the
// current version changes nothing and returns 0, so a repeated run is no error; an older one is
// upgraded only when upgrade is set; a newer one is refused.
int cmdInitDb(const std::string& url, const std::string& adminPassword, bool upgrade) {
  std::string file;
  bool isFile = sqliteFileFor(url, file);
  // Noted before opening, because opening a SQLite database can create the file. The cleanup after
  // a failure relies on it to delete only a file that was not there before.
  bool existed = isFile && std::filesystem::exists(file);
  if (isFile && !file.empty()) {
    auto parent = std::filesystem::path(file).parent_path();
    // SQLite can create a missing file but not its folder, so the folder is checked first. A bare
    // file name has an empty parent and passes.
    if (!parent.empty() && !std::filesystem::exists(parent)) {
      std::cerr << "La carpeta '" << parent.string() << "' no existe.\n";
      return 1;
    }
  }
  // The schema holds the module's tables too: they are known once the module is loaded.
  if (!loadModule()) return 1;
  auto db = openOrSay(url);
  if (!db) return 1;
  Using use(db.get());
  int version = db->schemaVersion();
  if (version != 0) {
    if (version == Database::kSchemaVersion) {
      std::cerr << "La base de datos ya tiene el esquema de ZADE (versión " << version << "); no se cambió nada.\n";
      return 0;
    }
    if (version < Database::kSchemaVersion) {
      // Changing a company's schema is the administrator's decision, taken after a backup.
      if (!upgrade) {
        std::cerr << "La base de datos tiene la versión " << version << " del esquema (la actual es la "
                  << Database::kSchemaVersion << "); saque una copia (zade backup) y actualícela con: zade init-db --upgrade --db "
                  << urlWithoutPassword(url) << "\n";
        return 1;
      }
      try {
        db->upgradeSchema();
      } catch (const std::exception& e) {
        std::cerr << "No se pudo actualizar el esquema: " << e.what() << "\n";
        return 1;
      }
      std::cout << "Esquema de ZADE actualizado de la versión " << version << " a la " << Database::kSchemaVersion
                << " en " << url << ".\n";
      return 0;
    }
    std::cerr << "La base de datos es de una versión más nueva del esquema (" << version << "; este programa maneja hasta la "
              << Database::kSchemaVersion << "): instale la versión de ZADE que la creó. No se cambió nada.\n";
    return 1;
  }
  // A password given through the environment stays out of the process list.
  const char* fromEnv = std::getenv("ZADE_ADMIN_PASSWORD");
  bool given = !adminPassword.empty() || (fromEnv && *fromEnv);
  // The argument wins over the environment, and a password is generated only when both are empty.
  // The table stores just the hash, so a generated password has to be printed at the end.
  std::string password = !adminPassword.empty() ? adminPassword : (fromEnv && *fromEnv) ? fromEnv : generatedPassword();
  try {
    db->createSchema();
    // This transaction covers the admin row; createSchema has already returned when it begins.
    Transaction tr;
    execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
            "VALUES ('admin', 'Administrador', 'ADM', :h, '01', 1, 1)",
            {hashPassword(password)});
    tr.commit();
  } catch (const std::exception& e) {
    std::cerr << "No se pudo crear el esquema: " << e.what() << "\n";
    // The connection is released and the database closed before its files are removed. The Using
    // destructor repeats the first two steps on return, with no database set by then.
    releaseConnection();
    setDatabase(nullptr);
    db.reset();
    // Nothing half-made stays behind: a new file is removed whole.
    if (isFile && !existed) {
      // SQLite may keep -wal and -shm files beside the database; left behind, they would not
      // belong to a file created later under the same name.
      std::filesystem::remove(file);
      std::filesystem::remove(file + "-wal");
      std::filesystem::remove(file + "-shm");
    }
    return 1;
  }
  std::cout << "Esquema creado en " << urlWithoutPassword(url) << " (" << db->engineName() << ").\n";
  if (!given)
    std::cout << "Usuario administrador: admin\nClave generada (se muestra una sola vez): " << password << "\n";
  else
    std::cout << "Usuario administrador: admin (con la clave indicada)\n";
  return 0;
}

int cmdUserAdd(const std::string& url, const std::string& user, const std::string& name, const std::string& group,
               const std::string& password, bool admin) {
  auto db = openOrSay(url);
  if (!db) return 1;
  Using use(db.get());
  if (trim(user).empty() || trim(user).size() > 20) {
    std::cerr << "El código de usuario debe tener entre 1 y 20 caracteres.\n";
    return 1;
  }
  UserInfo u;
  if (findUser(user, u)) {
    std::cerr << "El usuario '" << user << "' ya existe.\n";
    return 1;
  }
  Transaction tr;
  // The code is stored trimmed, the name falls back to the code when empty and is cut to 60, and
  // the group is cut to 4.
  execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
          "VALUES (:u, :n, :g, :h, '01', 1, :a)",
          {trim(user), clip(name.empty() ? user : name, 60), clip(trim(group), 4), hashPassword(password), admin ? "1" : "0"});
  // Written before the commit, so an exception here leaves the new user uncommitted.
  writeAudit({audit::kUserChange, consoleUser(), trim(user), "ok",
              {{"cambio", "alta"}, {"grupo", clip(trim(group), 4)}, {"administrador", admin ? "si" : "no"}}});
  tr.commit();
  std::cout << "Usuario '" << user << "' creado" << (admin ? " (administrador)" : "") << ".\n";
  return 0;
}

int cmdUserPasswd(const std::string& url, const std::string& user, const std::string& password) {
  auto db = openOrSay(url);
  if (!db) return 1;
  Using use(db.get());
  Transaction tr;
  // The update doubles as the existence check: zero rows changed means there is no such user, and
  // the command returns without committing.
  if (execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = :u", {hashPassword(password), trim(user)}) == 0) {
    std::cerr << "El usuario '" << user << "' no existe.\n";
    return 1;
  }
  writeAudit({audit::kUserChange, consoleUser(), trim(user), "ok", {{"cambio", "clave"}}});
  tr.commit();
  std::cout << "Clave cambiada.\n";
  return 0;
}

int cmdUserGrant(const std::string& url, const std::string& subject, bool group, const std::string& procedure,
                 const std::string& rights) {
  auto db = openOrSay(url);
  if (!db) return 1;
  Using use(db.get());
  bool run = false, add = false, change = false, remove = false, view = false;
  std::stringstream ss(lower(rights));
  std::string r;
  // "Ejecutar, borrar" sets run and remove, since the list is lowercased and each word trimmed.
  // "ninguno" sets nothing, so on its own it passes five false flags to grantRight. An unknown
  // word ends the command before anything is stored.
  while (std::getline(ss, r, ',')) {
    r = trim(r);
    if (r == "ejecutar") run = true;
    else if (r == "adicionar") add = true;
    else if (r == "modificar") change = true;
    else if (r == "borrar") remove = true;
    else if (r == "solover") view = true;
    else if (r == "ninguno") {
    } else {
      std::cerr << "Derecho desconocido '" << r << "' (use ejecutar, adicionar, modificar, borrar, solover, ninguno).\n";
      return 1;
    }
  }
  UserInfo u;
  // Only a user is looked up; a group code is taken as given.
  if (!group && !findUser(subject, u)) {
    std::cerr << "El usuario '" << subject << "' no existe.\n";
    return 1;
  }
  // A right on a name that no procedure has would never apply: say so instead of storing it.
  // The module registers its procedures when it is loaded.
  std::string proc = upper(trim(procedure));
  // These two names skip the check, so the module is not loaded for them.
  if (proc != "*" && proc != "KRF045") {
    if (!loadModule()) return 1;
    if (!isRightName(proc)) {
      std::cerr << "El procedimiento '" << procedure << "' no existe (vea la lista con: zade procedures).\n";
      return 1;
    }
  }
  Transaction tr;
  grantRight("NOMINA", subject, group, procedure, run, add, change, remove, view);
  writeAudit({audit::kRightChange, consoleUser(), proc, "ok",
              {{group ? "grupo" : "usuario", trim(subject)}, {"derechos", lower(rights)}}});
  tr.commit();
  std::cout << "Derechos grabados para " << (group ? "el grupo " : "el usuario ") << subject << " sobre " << procedure << ".\n";
  return 0;
}

namespace {

// The directory's tables came with schema 5: an older database says how to bring it up.
bool hasDirectoryTables(Database& db, const std::string& url) {
  if (db.schemaVersion() >= 5) return true;
  std::cerr << "La base de datos no tiene las tablas del directorio; actualícela con: zade init-db --upgrade --db "
            << urlWithoutPassword(url) << "\n";
  return false;
}

}  // namespace

int cmdUserGroups(const std::string& url) {
  auto db = openOrSay(url);
  if (!db || !hasDirectoryTables(*db, url)) return 1;
  Using use(db.get());
  auto all = directoryGroupMappings();
  if (all.empty()) std::cout << "Ningún grupo del directorio tiene grupo de ZADE (zade user map-group).\n";
  for (const auto& m : all) std::cout << m.directoryGroup << "  ->  " << m.group << "\n";
  return 0;
}

// Checks its arguments before opening the database, then adds, changes or removes the mapping of
// one directory group.
int cmdUserMapGroup(const std::string& url, const std::string& directoryGroup, const std::string& group, bool remove) {
  std::string key = directoryGroupKey(directoryGroup), to = trim(group);
  if (key.empty() || key.size() > 250 || key.find('=') == std::string::npos) {
    std::cerr << "Indique el grupo del directorio por su DN (cn=nomina,ou=grupos,dc=empresa,dc=com), de hasta 250 "
                 "caracteres.\n";
    return 1;
  }
  // The comparison is true when both --remove and a group are given, or neither, so exactly one of
  // them must be present.
  if (remove == !to.empty() || to.size() > 4) {
    std::cerr << "Indique el grupo de ZADE (de 1 a 4 caracteres), o --remove para quitar el del grupo del directorio.\n";
    return 1;
  }
  auto db = openOrSay(url);
  if (!db || !hasDirectoryTables(*db, url)) return 1;
  Using use(db.get());
  if (remove) {
    // An empty group asks for the removal, and a false result means there was no mapping to
    // remove.
    if (!mapDirectoryGroup(key, "")) {
      std::cerr << "El grupo del directorio '" << key << "' no tenía grupo de ZADE.\n";
      return 1;
    }
    std::cout << "El grupo del directorio '" << key << "' ya no da derechos en ZADE.\n";
    return 0;
  }
  mapDirectoryGroup(key, to);
  std::cout << "Los usuarios del grupo del directorio '" << key << "' tendrán, desde su próximo ingreso, los derechos "
            << "del grupo " << to << ".\n";
  // Only a warning: the mapping is already stored and the command still returns 0, as the rights
  // can be granted afterwards.
  if (queryRows("SELECT PROCEDIMIENTO FROM ZSYDER WHERE TIPO_SUJETO = 'G' AND SUJETO = :g", {to}).empty())
    std::cout << "Aviso: el grupo " << to << " aún no tiene derechos (zade user grant --db URL " << to
              << " PROCEDIMIENTO --group).\n";
  return 0;
}

// Loads the given module, or libzade.so beside the program, and returns null after printing the
// reason. RTLD_NOW makes unresolved functions fail here and not at their first call. The handle is
// not closed by the callers here, which only test it, so the module's code stays in memory for the
// procedures it registered.
void* loadModule(const std::string& modulePath) {
  std::string path = modulePath.empty() ? programDir() + "/libzade.so" : modulePath;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!h) std::cerr << "No se pudo cargar el módulo " << path << ": " << dlerror() << "\n";
  return h;
}

// Needs no database: loading the module registers the names that are then listed.
int cmdProcedures(const std::string& modulePath) {
  if (!loadModule(modulePath)) return 1;
  for (const auto& n : procedureNames()) std::cout << n << "\n";
  return 0;
}

// Makes the test in the unnamed namespace available to other source files.
bool sqliteFileOf(const std::string& url, std::string& path) { return sqliteFileFor(url, path); }

}  // namespace zade::host

// zade: creates databases, loads demo data, manages users and serves the module.
#include <CLI/CLI.hpp>

#include <iostream>

#include "host/host.h"

// Turns the command line into one call of a cmd function, whose result becomes the exit status.
// Each subcommand's options are first bound by reference to local variables, then parsing fills
// them, and last a chain of tests finds the subcommand that was given and passes its variables on.
// Several subcommands write to the same variables, which works because one command runs per
// process. The locals must outlive the parse, and the value each starts with is what the command
// receives when its option is left out.
int main(int argc, char** argv) {
  using namespace zade::host;
  CLI::App app{"ZADE - Módulo de Ahorros"};
  // Exactly one subcommand: with none, or with a second one, parsing fails and no command runs.
  app.require_subcommand(1);

  // Shared by the subcommands that work on one database. Each declares its own --db, so the option
  // goes after the innermost subcommand's name, as in "user add --db ...".
  std::string db, adminPassword;
  auto* init = app.add_subcommand("init-db", "Crea el esquema y el usuario administrador");
  init->add_option("--db", db, "sqlite:ARCHIVO o postgresql://...")->required();
  init->add_option("--admin-password", adminPassword, "Clave del administrador (o la variable ZADE_ADMIN_PASSWORD; si falta se genera)");
  bool upgrade = false;
  init->add_flag("--upgrade", upgrade, "Actualiza el esquema de una base de una versión anterior (en una transacción)");

  int employees = 200;
  unsigned seed = 2026;
  auto* demo = app.add_subcommand("demo", "Carga una empresa de demostración");
  demo->add_option("--db", db)->required();
  // Both ends are accepted; 0 or 10000001 is refused while parsing, before the database is
  // touched.
  demo->add_option("--employees", employees, "Número de empleados")->check(CLI::Range(1, 10000000));
  demo->add_option("--seed", seed, "Semilla de los datos");

  // Options are written straight into the fields, so one left out keeps the default that
  // ServeOptions gives it.
  ServeOptions so;
  auto* serve = app.add_subcommand("serve", "Sirve el módulo a los navegadores");
  serve->add_option("--db", so.db)->required();
  serve->add_option("--listen", so.listen, "Dirección y puerto (127.0.0.1:8080)");
  serve->add_option("--data", so.dataDir, "Carpeta de datos (archivos de las sesiones)");
  serve->add_option("--module", so.modulePath, "Ruta de libzade.so");
  serve->add_option("--web", so.webDir, "Carpeta del cliente web");
  serve->add_option("--config", so.configFile, "Archivo de configuración (por omisión, zade.ini en la carpeta de datos)");
  serve->add_option("--standby", so.standby, "URL de una réplica de solo lectura (PostgreSQL) donde leen informes, extractos y consultas; por omisión, REPLICA de zade.ini");
  serve->add_option("--metrics", so.metricsListen, "Dirección y puerto de las métricas (GET /metrics); por omisión, METRICAS de zade.ini");

  auto* user = app.add_subcommand("user", "Administra usuarios");
  // "user" alone is a parse error, which is why the dispatch below tests its subcommands and not
  // "user" itself.
  user->require_subcommand(1);
  std::string u, name, group, password, procedure, rights = "ejecutar,adicionar,modificar,borrar";
  bool admin = false, isGroup = false;
  auto* add = user->add_subcommand("add", "Agrega un usuario");
  add->add_option("--db", db)->required();
  // A name without dashes makes the argument positional: it is given by its place, not by a flag.
  add->add_option("usuario", u)->required();
  add->add_option("--name", name);
  add->add_option("--group", group);
  add->add_option("--password", password)->required();
  add->add_flag("--admin", admin, "Administrador");
  auto* passwd = user->add_subcommand("passwd", "Cambia la clave de un usuario");
  passwd->add_option("--db", db)->required();
  passwd->add_option("usuario", u)->required();
  passwd->add_option("--password", password)->required();
  auto* grant = user->add_subcommand("grant", "Da derechos sobre un procedimiento ('*' todos)");
  grant->add_option("--db", db)->required();
  grant->add_option("usuario", u, "Usuario o grupo")->required();
  grant->add_option("procedimiento", procedure)->required();
  grant->add_option("--rights", rights, "ejecutar,adicionar,modificar,borrar,solover (o 'ninguno')");
  // A flag here, while "user add" takes a value after --group. In "grant --group ventas '*'" the
  // word ventas fills usuario and is then read as a group's name.
  grant->add_flag("--group", isGroup, "El sujeto es un grupo");

  std::string directoryGroup;
  bool removeMapping = false;
  auto* groups = user->add_subcommand("groups", "Lista los grupos del directorio de la empresa y el grupo de ZADE de cada uno");
  groups->add_option("--db", db)->required();
  auto* mapGroup = user->add_subcommand("map-group", "Da a los usuarios de un grupo del directorio los derechos de un grupo de ZADE");
  mapGroup->add_option("--db", db)->required();
  mapGroup->add_option("grupo_ldap", directoryGroup, "DN del grupo del directorio")->required();
  // Not required: when it is left out the command receives an empty group.
  mapGroup->add_option("grupo_zade", group, "Grupo de ZADE (el de zade user grant --group)");
  mapGroup->add_flag("--remove", removeMapping, "Quita el grupo de ZADE del grupo del directorio");

  // The file written by backup and the file read by restore.
  std::string copyFile;
  auto* backup = app.add_subcommand("backup", "Saca una copia de seguridad en línea (con el servidor en marcha)");
  backup->add_option("--db", db)->required();
  backup->add_option("--to", copyFile, "Archivo de la copia")->required();
  bool force = false;
  auto* restore = app.add_subcommand("restore", "Restaura una copia de seguridad (con los servidores detenidos)");
  restore->add_option("--db", db)->required();
  // A missing file is refused while parsing, so the restore never starts without its source.
  restore->add_option("--from", copyFile, "Archivo de la copia")->required()->check(CLI::ExistingFile);
  restore->add_flag("--force", force, "Reemplaza una base de datos que ya tiene datos de ZADE");

  // Migrating needs two databases at once, so it has its own pair in place of the shared db.
  std::string migrateFrom, migrateTo;
  bool replace = false;
  auto* migrate = app.add_subcommand("migrate", "Pasa la empresa de una base de datos a otra (SQLite o PostgreSQL)");
  migrate->add_option("--from", migrateFrom, "Base de origen (sqlite:ARCHIVO o postgresql://...)")->required();
  migrate->add_option("--to", migrateTo, "Base de destino")->required();
  migrate->add_flag("--force", replace, "Reemplaza los datos que ya tenga el destino");

  std::string modulePath;
  auto* procs = app.add_subcommand("procedures", "Lista los procedimientos registrados");
  procs->add_option("--module", modulePath);

  std::string since, auditUser;
  auto* audit = app.add_subcommand("audit", "Muestra el registro de auditoría (dinero y seguridad)");
  audit->add_option("--db", db)->required();
  audit->add_option("--since", since, "Desde (aaaa-mm-dd o \"aaaa-mm-dd hh:mm\")");
  audit->add_option("--usuario", auditUser, "Solo los registros de este usuario");

  try {
    // Parsing has its own try because ParseError is also a std::exception. A request for help
    // arrives here as well: exit() prints the help and returns 0, or prints the error and returns
    // its nonzero code.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  try {
    // A subcommand tests true when it was present on the command line, so the order of these tests
    // does not matter.
    if (*init) return cmdInitDb(db, adminPassword, upgrade);
    if (*demo) return cmdDemo(db, employees, seed);
    if (*serve) return cmdServe(so);
    if (*add) return cmdUserAdd(db, u, name, group, password, admin);
    if (*passwd) return cmdUserPasswd(db, u, password);
    if (*grant) return cmdUserGrant(db, u, isGroup, procedure, rights);
    if (*groups) return cmdUserGroups(db);
    if (*mapGroup) return cmdUserMapGroup(db, directoryGroup, group, removeMapping);
    if (*backup) return cmdBackup(db, copyFile);
    if (*restore) return cmdRestore(db, copyFile, force);
    if (*procs) return cmdProcedures(modulePath);
    if (*audit) return cmdAudit(db, since, auditUser);
    if (*migrate) return cmdMigrate(migrateFrom, migrateTo, replace);
  } catch (const std::exception& e) {
    // A command that throws ends with its message on the error output and status 1.
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

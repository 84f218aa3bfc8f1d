// The host's configuration: zade.ini in the data folder, written with its defaults the
// first time the host runs so an administrator finds every setting in one place.
#include <filesystem>
#include <fstream>

#include "host/web_server.h"
#include "suite/core/text.h"
#include "suite/services/security.h"

namespace zade::host {

namespace {

// Written as is into a zade.ini that does not exist yet, so the %s and %d in the directory filters
// reach the file literally. The values repeat the fallbacks that loadHostConfig passes for the
// same keys: change one here and there together, or a new installation and an older file lacking
// the key will behave differently.
const char* kDefaultIni =
    "; Configuracion del servidor de ZADE (Modulo de Ahorros).\n"
    "; Los cambios se toman al reiniciar 'zade serve'.\n"
    "[EMPRESA]\n"
    "NOMBRE=Empresa de Demostración S.A.\n"
    "NIT=900000000-1\n"
    "COMPANIA=01\n"
    "SEDE=01\n"
    "GRUPO=01\n"
    "[MODULO]\n"
    "APLICACION=NOMINA\n"
    "VERSION=\n"
    "; 1: el arbol de menu se oculta mientras corre el procedimiento que inicio\n"
    "OCULTAARBOL=0\n"
    "; S: estilo alternativo del arbol\n"
    "BOTON=N\n"
    "[SERVIDOR]\n"
    "; minutos sin actividad tras los cuales la sesion se cierra\n"
    "INACTIVIDAD=30\n"
    "; sesiones abiertas a la vez por usuario: al pasarlas, un nuevo ingreso cierra la mas inactiva\n"
    "SESIONESUSUARIO=20\n"
    "; claves que se comprueban a la vez al ingresar (cada una toma 64 MiB); 0: tantas como nucleos\n"
    "CLAVESALAVEZ=0\n"
    "; nombres con que los navegadores llaman a este servidor, separados por comas (con PROXY, el del\n"
    "; balanceador), ademas de la direccion de escucha, localhost y el nombre del equipo\n"
    "NOMBRES=\n"
    "; hilos que atienden las solicitudes; 0: cuatro por nucleo del equipo (las esperas largas del\n"
    "; navegador y las conexiones inactivas no ocupan ninguno)\n"
    "HILOS=0\n"
    "; conexiones que el sistema retiene mientras el servidor las toma (rafagas de ingresos)\n"
    "COLAESCUCHA=1024\n"
    "; segundos para enviar las cabeceras de una solicitud, su cuerpo, y de espera de una conexion\n"
    "; abierta sin solicitudes\n"
    "ESPERACABECERA=10\n"
    "ESPERACUERPO=30\n"
    "ESPERAINACTIVA=30\n"
    "; conexiones abiertas de una misma direccion (las de PROXY no cuentan) y en total; por encima\n"
    "; se responde 503 con Retry-After\n"
    "CONEXIONESPORDIRECCION=256\n"
    "MAXCONEXIONES=10000\n"
    "; certificado y clave PEM para servir por HTTPS\n"
    "CERTIFICADO=\n"
    "CLAVE=\n"
    "; 1: cookies 'Secure' aunque este servidor no use TLS (detras de un proxy HTTPS)\n"
    "COOKIESEGURA=0\n"
    "; direcciones de los balanceadores (nginx) de confianza, separadas por comas: de ellos se toma\n"
    "; la direccion del navegador de X-Forwarded-For (para el limite de ingresos fallidos)\n"
    "PROXY=\n"
    "; direccion HOST:PUERTO en que se sirven las metricas (GET /metrics) para el monitoreo, aparte de\n"
    "; la de los navegadores y sin sesion (por ejemplo 127.0.0.1:9464); vacia: no se sirven\n"
    "METRICAS=\n"
    "; URL de una replica de solo lectura de la base (PostgreSQL en replicacion en flujo) donde leen\n"
    "; los informes, los extractos y las consultas; vacia: todo se lee de la base principal\n"
    "REPLICA=\n"
    "; segundos de retraso de la replica que se toleran antes de volver a leer de la principal\n"
    "RETRASOREPLICA=30\n"
    "[DIRECTORIO]\n"
    "; directorio de la empresa (LDAP) para ingresar con la cuenta de la empresa, ademas de los\n"
    "; usuarios locales: ldap://servidor (siempre con StartTLS) o ldaps://servidor; vacio: solo locales\n"
    "URL=\n"
    "; archivo PEM de la autoridad que firmo el certificado del directorio; vacio: las del sistema\n"
    "CA=\n"
    "; donde se buscan las cuentas, y el filtro que halla la del nombre escrito (%s)\n"
    "BASE=\n"
    "FILTRO=(uid=%s)\n"
    "; atributos con el nombre de la cuenta (el usuario en ZADE) y con el de la persona\n"
    "CUENTA=uid\n"
    "NOMBRE=cn\n"
    "; cuenta de servicio (DN) con que se busca, y archivo con su clave, legible solo por el usuario\n"
    "; del servidor; vacios: busqueda anonima\n"
    "USUARIOSERVICIO=\n"
    "CLAVESERVICIO=\n"
    "; donde se buscan los grupos (vacio: BASE) y el filtro de los de una cuenta (%d su DN, %s su\n"
    "; nombre); vacio: solo los que la cuenta nombra en memberOf\n"
    "BASEGRUPOS=\n"
    "FILTROGRUPOS=(|(member=%d)(uniqueMember=%d)(memberUid=%s))\n"
    "; segundos de espera al conectar y en cada consulta\n"
    "ESPERA=5\n"
    "; 0: no comprueba el certificado del directorio (inseguro; el registro lo advierte al arrancar)\n"
    "VERIFICARCERTIFICADO=1\n";

// Reads a whole decimal number and holds it between lo and hi. Text that is not entirely a number
// gives def, while a number out of range gives the nearest bound: for INACTIVIDAD (30, 1 to 1440),
// "30m" gives 30, "0" gives 1 and "5000" gives 1440.
int number(const std::string& s, int def, int lo, int hi) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // The empty text needs its own test: strtol stops at its terminator just as after a good number,
  // and the 0 it returns would be taken as a value.
  if (s.empty() || (end && *end)) return def;
  // The bounds are applied while the value is still a long, so a huge number ends at hi instead of
  // wrapping in the cast to int.
  return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

// Settles which file to read, creates it if it is the data folder's and absent, then copies each
// setting into a HostConfig. Bad numbers never stop the start, since number() replaces them; a
// named file that is absent, or a data folder that cannot be created, throws.
HostConfig loadHostConfig(INIClass& ini, const std::string& dataDir, const std::string& configFile) {
  std::filesystem::create_directories(dataDir);
  std::string file = configFile.empty() ? (std::filesystem::path(dataDir) / "zade.ini").string() : configFile;
  // A file named by the administrator (the installed /etc/zade/zade.ini) is theirs: it must be
  // there, and is never written.
  if (!configFile.empty() && !std::filesystem::is_regular_file(file))
    throw std::runtime_error("no existe el archivo de configuración " + file);
  // An existing file is left untouched, so a setting added to kDefaultIni later does not appear in
  // it and takes the fallback given below. A file named by the administrator has already been
  // found by now and never enters here.
  if (!std::filesystem::exists(file)) {
    // The stream's scope ends before ini.init, which closes the file with its text fully written.
    std::ofstream out(file);
    out << kDefaultIni;
  }
  ini.init(file);
  HostConfig c;
  auto get = [&](const char* sec, const char* key, const std::string& def) { return trim(ini.fetch(sec, key, def)); };
  c.company = get("Empresa", "nombre", c.company);
  c.nit = get("Empresa", "nit", c.nit);
  c.companyCode = get("Empresa", "compania", c.companyCode);
  c.site = get("Empresa", "sede", c.site);
  c.group = get("Empresa", "grupo", c.group);
  c.application = upper(get("Modulo", "aplicacion", c.application));
  // The fallback given to get covers an absent key; this covers one left blank.
  if (c.application.empty()) c.application = "NOMINA";
  c.versionLabel = get("Modulo", "version", "");
  // The default file leaves VERSION blank, so the label follows the running program; a value
  // written there stays put across upgrades.
  if (c.versionLabel.empty()) c.versionLabel = std::string(kZadeVersion);
  c.hideTree = get("Modulo", "ocultaarbol", c.hideTree);
  c.treeStyle = get("Modulo", "boton", c.treeStyle);
  c.idleMinutes = number(get("Servidor", "inactividad", "30"), 30, 1, 24 * 60);
  c.sessionsPerUser = number(get("Servidor", "sesionesusuario", "20"), 20, 1, 10000);
  // Zero passes through as the file's "one per core". It has to become a real count before it
  // sizes a FairLimiter, which turns 0 into a single slot.
  c.passwordChecksAtOnce = number(get("Servidor", "clavesalavez", "0"), 0, 0, 1024);
  c.allowedHosts = get("Servidor", "nombres", "");
  c.httpThreads = number(get("Servidor", "hilos", "0"), 0, 0, 4096);
  // The default is also the lower bound, so the setting can only raise the queue: "128" still
  // gives 1024.
  c.listenBacklog = number(get("Servidor", "colaescucha", "1024"), 1024, 1024, 65535);
  c.headerTimeoutSeconds = number(get("Servidor", "esperacabecera", "10"), 10, 1, 600);
  c.bodyTimeoutSeconds = number(get("Servidor", "esperacuerpo", "30"), 30, 1, 3600);
  c.keepAliveSeconds = number(get("Servidor", "esperainactiva", "30"), 30, 1, 3600);
  c.connectionsPerAddress = number(get("Servidor", "conexionespordireccion", "256"), 256, 1, 1000000);
  c.maxConnections = number(get("Servidor", "maxconexiones", "10000"), 10000, 16, 1000000);
  c.certificate = get("Servidor", "certificado", "");
  c.privateKey = get("Servidor", "clave", "");
  // Only an exact "1" turns this on; "S" or "true" leaves it off.
  c.secureCookie = get("Servidor", "cookiesegura", "0") == "1";
  c.trustedProxies = get("Servidor", "proxy", "");
  c.metricsListen = get("Servidor", "metricas", "");
  c.standbyUrl = get("Servidor", "replica", "");
  c.standbyMaxLagSeconds = number(get("Servidor", "retrasoreplica", "30"), 30, 0, 86400);
  DirectoryConfig& d = c.directory;
  // For settings that cannot work blank: an emptied line counts as an absent one.
  auto orDefault = [&](const char* key, const std::string& def) {
    std::string v = get("Directorio", key, def);
    return v.empty() ? def : v;
  };
  d.url = get("Directorio", "url", "");
  d.caFile = get("Directorio", "ca", "");
  d.base = get("Directorio", "base", "");
  d.filter = orDefault("filtro", d.filter);
  d.accountAttribute = orDefault("cuenta", d.accountAttribute);
  d.nameAttribute = orDefault("nombre", d.nameAttribute);
  d.serviceDn = get("Directorio", "usuarioservicio", "");
  // The path of the file holding the password, not the password itself.
  d.servicePasswordFile = get("Directorio", "claveservicio", "");
  d.groupBase = get("Directorio", "basegrupos", "");
  // Read with get and not orDefault because blank has a meaning here: only the groups named in
  // memberOf count.
  d.groupFilter = get("Directorio", "filtrogrupos", d.groupFilter);
  d.timeoutSeconds = number(get("Directorio", "espera", "5"), 5, 1, 120);
  // Only an exact "0" turns the check off, so a mistyped value such as "no" keeps it on.
  d.verifyCertificates = get("Directorio", "verificarcertificado", "1") != "0";
  return c;
}

}  // namespace zade::host

/*
 * Decides what a user may do in a procedure, and keeps the stored rights, the change log and the
 * password hashes. A check by O_VERIFI or maySecure finds the user, refuses an inactive one, lets
 * an administrator through and otherwise goes by the right that findRight picks. O_VERIFI leaves
 * its result in the shared KRF flags, while the LEER functions answer codes as text, with a
 * neutral value when no row is stored. Application and procedure names are trimmed and put in
 * upper case on writing and on reading, so that the keys meet; user and group names keep their
 * case.
 */
#include "suite/services/security.h"

#include <sodium.h>

#include <stdexcept>

#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/session.h"
#include "suite/services/directory_users.h"

namespace zade {

const char* const kZadeVersion = ZADE_VERSION;  // the project's version, given by the build
const char* const kSecurityDefinition = "KRF045";

namespace {
std::string up(const std::string& s) { return upper(trim(s)); }
}

// The directory is asked only when ZSYUSR has no row, so a local user hides a directory user of
// the same name even when inactive. For a directory user the hash comes back empty, which
// verifyPassword refuses.
bool findUser(const std::string& user, UserInfo& out, std::string* hash) {
  std::vector<std::string> r;
  if (!queryRow("SELECT USUARIO, NOMBRE, GRUPO, COMPANIA, ACTIVO, ADMINISTRADOR, CLAVE_HASH FROM ZSYUSR WHERE USUARIO = :u",
                {trim(user)}, r)) {
    if (hash) hash->clear();
    return findDirectoryUser(user, out);
  }
  out = UserInfo{};
  out.user = r[0];
  out.name = r[1];
  out.group = r[2];
  out.company = r[3];
  out.active = r[4] == "1";
  out.administrator = r[5] == "1";
  // A local user with a blank group gets no group at all, so findRight searches only the user's
  // own rights.
  if (!trim(out.group).empty()) out.groups.push_back(trim(out.group));
  if (hash) *hash = r[6];
  return true;
}

namespace {
// The right that applies to the user on the procedure: the user's own wins over the group's,
// and a right on the procedure by name over one on "*". "*" never reaches the security
// definition: whoever may change what others may do is named for it. A user of several groups
// (through the company's directory) has what any of them gives: the procedure runs when one of
// them runs it, with every addition, change and deletion those allow, and is view-only only
// when each of them makes it so.
bool findRight(const UserInfo& u, const std::string& application, const std::string& procedure,
               std::vector<std::string>& r) {
  const char* q =
      "SELECT EJECUTA, A_ADI, A_MOD, A_BOR, A_VERONLY FROM ZSYDER WHERE APLICACION = :a AND TIPO_SUJETO = :t "
      "AND SUJETO = :s AND PROCEDIMIENTO = :p";
  std::string app = up(application), proc = up(procedure);
  bool anyCovers = proc != kSecurityDefinition;
  std::string user = trim(u.user);
  // A row of the user's own ends the search even when its EJECUTA is 0: a personal refusal beats
  // whatever the groups grant.
  if (queryRow(q, {app, "U", user, proc}, r) || (anyCovers && queryRow(q, {app, "U", user, "*"}, r))) return true;
  bool found = false;
  for (const std::string& group : u.groups) {
    std::vector<std::string> g;
    if (!(queryRow(q, {app, "G", group, proc}, g) || (anyCovers && queryRow(q, {app, "G", group, "*"}, g)))) continue;
    // The first row found is taken whole, and a row that runs replaces one that does not, so the
    // flags of a group that may not run the procedure are not mixed in. From 0,1,1,1,0 and then
    // 1,0,0,0,1 the result is 1,0,0,0,1.
    if (!found || (r[0] != "1" && g[0] == "1")) {
      r = g;
      found = true;
    } else if (g[0] == "1") {
      // Both rows run here: 1,1,0,0,1 joined with 1,0,1,0,0 gives 1,1,1,0,0.
      for (int i = 1; i <= 3; ++i)
        if (g[i] == "1") r[i] = "1";
      if (g[4] != "1") r[4] = "0";
    }
  }
  return found;
}
}  // namespace

// Leaves the KRF flags alone, so it can be asked in the middle of a procedure without disturbing
// the rights O_VERIFI set.
bool maySecure(const std::string& user, const std::string& application) {
  UserInfo u;
  if (!findUser(user, u) || !u.active) return false;
  if (u.administrator) return true;
  std::vector<std::string> r;
  return findRight(u, application, kSecurityDefinition, r) && r[0] == "1" && r[4] != "1";
}

bool O_VERIFI(const std::string& user, const std::string& application, const std::string& procedure) {
  // Cleared before any return, so a refusal leaves no right over from the procedure checked
  // before.
  KRF.A_ADI = 0;
  KRF.A_MOD = 0;
  KRF.A_BOR = 0;
  KRF.A_VERONLY = 0;
  UserInfo u;
  if (!findUser(user, u) || !u.active) return false;
  if (u.administrator) {
    KRF.A_ADI = 1;
    KRF.A_MOD = 1;
    KRF.A_BOR = 1;
    return true;
  }
  std::vector<std::string> r;
  if (!findRight(u, application, procedure, r) || r[0] != "1") return false;
  KRF.A_ADI = r[1] == "1";
  KRF.A_MOD = r[2] == "1";
  KRF.A_BOR = r[3] == "1";
  KRF.A_VERONLY = r[4] == "1";
  return true;
}

void grantRight(const std::string& application, const std::string& subject, bool isGroup, const std::string& procedure,
                bool run, bool add, bool change, bool remove, bool viewOnly) {
  // Delete and insert share one transaction, so the old right is replaced as a single change and
  // not doubled.
  Transaction tr;
  std::vector<std::string> k = {up(application), isGroup ? "G" : "U", trim(subject), up(procedure)};
  execute("DELETE FROM ZSYDER WHERE APLICACION = :a AND TIPO_SUJETO = :t AND SUJETO = :s AND PROCEDIMIENTO = :p", k);
  execute("INSERT INTO ZSYDER (APLICACION, TIPO_SUJETO, SUJETO, PROCEDIMIENTO, EJECUTA, A_ADI, A_MOD, A_BOR, A_VERONLY) "
          "VALUES (:a, :t, :s, :p, :e, :i, :m, :b, :v)",
          {k[0], k[1], k[2], k[3], run ? "1" : "0", add ? "1" : "0", change ? "1" : "0", remove ? "1" : "0",
           viewOnly ? "1" : "0"});
  tr.commit();
}

std::string LEERSPR(const std::string& application, const std::string& procedure) {
  std::vector<std::string> r;
  if (!queryRow("SELECT SEGURIDAD FROM ZSYSPR WHERE APLICACION = :a AND PROCEDIMIENTO = :p", {up(application), up(procedure)}, r))
    return "0";
  return r[0].empty() ? "0" : r[0].substr(0, 1);
}

// When neither row exists the answer is two blanks, so a caller can read both positions in every
// case.
std::string LEERSCC(const std::string& application, const std::string& procedure, const std::string& control,
                    const std::string& group, int flag) {
  const char* q = "SELECT CODIGO FROM ZSYSCC WHERE APLICACION = :a AND PROCEDIMIENTO = :p AND CONTROL = :c AND GRUPO = :g";
  std::vector<std::string> r;
  std::string app = up(application), proc = up(procedure), ctl = up(control);
  // The group's own code first, then the code for everyone (blank group).
  if (queryRow(q, {app, proc, ctl, trim(group)}, r) || queryRow(q, {app, proc, ctl, ""}, r)) return fixed(r[0], 2);
  return "  ";
}

std::string LEERSFL(const std::string& table) {
  std::vector<std::string> r;
  if (!queryRow("SELECT RESPUESTA FROM ZSYSFL WHERE TABLA = :t", {up(table)}, r)) return std::string(21, ' ');
  return fixed(r[0], 21);
}

// Unlike LEERSCC, this does not fall back to the blank group; whoever wants the code for everyone
// asks with a blank group.
std::string LEERSFC(const std::string& table, const std::string& control, const std::string& group) {
  const char* q = "SELECT CODIGO FROM ZSYSFC WHERE TABLA = :t AND CONTROL = :c AND GRUPO = :g";
  std::vector<std::string> r;
  if (queryRow(q, {up(table), up(control), trim(group)}, r)) return fixed(r[0], 25);
  return std::string(25, ' ');
}

void MAKELOG(const std::string& logName, const std::string& table, const std::string& image, int action,
             const std::string& user, Time time, Date date) {
  Transaction tr;
  long serial = nextConsecutive("ZSYLOG");
  bool isNull = false;
  // The accessor returns the pointer it is given, so bindText can treat &date as a record with
  // this one field and write the date in the dialect's form.
  FieldDef dateField{"FECHA", FieldKind::Date, 4, [](void* r) -> void* { return r; }, nullptr};
  std::string dateText = bindText(database().dialect(), dateField, &date, isNull);
  execute("INSERT INTO ZSYLOG (CNSLOG, NOMBRE_LOG, TABLA, IMAGEN, ACCION, USUARIO, HORA, FECHA) "
          "VALUES (:n,:l,:t,:i,:a,:u,:h,:f)",
          {std::to_string(serial), clip(trim(logName), 18), up(table), fixed(image, 1500), std::to_string(action),
           trim(user), std::to_string(time), dateText});
  tr.commit();
}

// The text returned carries its own salt and cost settings, so the same password hashes
// differently each time and can only be checked through verifyPassword.
std::string hashPassword(const std::string& password) {
  if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("No hay memoria para calcular la clave");
  return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  if (sodium_init() < 0 || hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.c_str(), password.size()) == 0;
}

}  // namespace zade

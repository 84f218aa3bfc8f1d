// Directory groups and directory users in the database (directory_users.h).
#include "suite/services/directory_users.h"

#include <algorithm>

#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/services/audit.h"

namespace zade {

// Keeps in the database which directory groups carry which of the module's groups, and what a
// directory user's last sign-in gave. Directory groups pass through directoryGroupKey both when a
// mapping is saved and when it is looked up, so differing spellings of one DN meet in the same
// row. recordDirectoryUser stores an account with its groups, and findDirectoryUser builds a
// UserInfo from those rows without asking the directory.
std::string directoryGroupKey(const std::string& dn) {
  std::string out;
  bool escaped = false, afterSeparator = false;
  for (char c : trim(dn)) {
    // A character after a backslash is copied as it is and never acts as a separator: "CN=A\, B ,
    // OU=C" becomes "cn=a\, b,ou=c", with the space after the escaped comma kept.
    if (escaped) {
      out += c;
      escaped = false;
      continue;
    }
    if (c == '\\') {
      out += c;
      escaped = true;
      afterSeparator = false;
      continue;
    }
    if (c == ',' || c == '=' || c == '+') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
      afterSeparator = true;
      continue;
    }
    if (c == ' ' && afterSeparator) continue;
    afterSeparator = false;
    out += c;
  }
  return lower(out);
}

std::vector<DirectoryGroupMapping> directoryGroupMappings() {
  std::vector<DirectoryGroupMapping> out;
  for (auto& r : queryRows("SELECT GRUPO_LDAP, GRUPO FROM ZSYGDI ORDER BY GRUPO_LDAP", {}))
    out.push_back({r[0], r[1]});
  return out;
}

bool mapDirectoryGroup(const std::string& directoryGroup, const std::string& group) {
  const std::string key = directoryGroupKey(directoryGroup), to = trim(group);
  Transaction tr;
  bool had = execute("DELETE FROM ZSYGDI WHERE GRUPO_LDAP = :g", {key}) > 0;
  if (!to.empty()) execute("INSERT INTO ZSYGDI (GRUPO_LDAP, GRUPO) VALUES (:l, :g)", {key, to});
  // Nothing was deleted or inserted on this path, so leaving without a commit loses nothing and no
  // audit row is written.
  if (to.empty() && !had) return false;
  writeAudit({audit::kRightChange, "", key, "ok", {{"grupo", to.empty() ? "(ninguno)" : to}}});
  tr.commit();
  return true;
}

std::vector<std::string> groupsOfDirectoryGroups(const std::vector<std::string>& directoryGroups) {
  std::vector<std::string> out;
  std::vector<std::string> r;
  for (const auto& dn : directoryGroups)
    if (queryRow("SELECT GRUPO FROM ZSYGDI WHERE GRUPO_LDAP = :g", {directoryGroupKey(dn)}, r)) out.push_back(trim(r[0]));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void recordDirectoryUser(const std::string& account, const std::string& name, const std::vector<std::string>& groups) {
  Transaction tr;
  execute("INSERT INTO ZSYUDI (USUARIO, NOMBRE, ULTIMO_INGRESO) VALUES (:u, :n, :m) "
          "ON CONFLICT (USUARIO) DO UPDATE SET NOMBRE = excluded.NOMBRE, ULTIMO_INGRESO = excluded.ULTIMO_INGRESO",
          {account, clip(name, 60), auditNow()});
  // The old memberships go first, so a group the user has lost in the directory does not keep
  // giving rights here.
  execute("DELETE FROM ZSYUDG WHERE USUARIO = :u", {account});
  for (const auto& g : groups) execute("INSERT INTO ZSYUDG (USUARIO, GRUPO) VALUES (:u, :g)", {account, g});
  tr.commit();
}

bool isLocalUserName(const std::string& name) {
  std::vector<std::string> r;
  return queryRow("SELECT COUNT(*) FROM ZSYUSR WHERE LOWER(USUARIO) = :u", {lower(trim(name))}, r) && r[0] != "0";
}

bool findDirectoryUser(const std::string& account, UserInfo& out) {
  std::vector<std::string> r;
  if (!queryRow("SELECT USUARIO, NOMBRE FROM ZSYUDI WHERE USUARIO = :u", {trim(account)}, r)) return false;
  // Clears what an earlier lookup left in out; when no user is found, out is not touched.
  out = UserInfo{};
  out.user = r[0];
  out.name = r[1];
  for (auto& g : queryRows("SELECT GRUPO FROM ZSYUDG WHERE USUARIO = :u ORDER BY GRUPO", {out.user}))
    out.groups.push_back(trim(g[0]));
  out.group = out.groups.empty() ? "" : out.groups.front();
  out.active = true;
  out.directory = true;
  return true;
}

}  // namespace zade

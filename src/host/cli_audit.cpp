// zade audit: the audit trail read back, oldest first, optionally from a moment on and for one
// user. The rows stream from the database, so a trail of years prints in constant memory.
#include <soci/soci.h>

#include <iostream>
#include <regex>

#include "host/host.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"

namespace zade::host {

namespace {

// "aaaa-mm-dd" or "aaaa-mm-dd hh:mm[:ss]" as MOMENTO compares; false when it is neither.
bool sinceMoment(const std::string& text, std::string& out) {
  // Group 1 is the day, group 3 the hour and minute without the separator, and group 4 the seconds
  // with their colon. Groups 3 and 4 may be unmatched.
  static const std::regex form(R"(^(\d{4}-\d{2}-\d{2})([ T](\d{2}:\d{2})(:\d{2})?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  out = m[1].str();
  // "2024-03-05T14:30" becomes "2024-03-05 14:30:00": the T turns into a space and missing seconds
  // into ":00". A day alone stays ten characters long, so as text it sorts before every moment of
  // that day.
  if (m[3].matched) out += " " + m[3].str() + (m[4].matched ? m[4].str() : ":00");
  return true;
}

}  // namespace

int cmdAudit(const std::string& url, const std::string& since, const std::string& user) {
  std::string from;
  if (!since.empty() && !sinceMoment(since, from)) {
    std::cerr << "La fecha '" << since << "' no es válida; use aaaa-mm-dd o \"aaaa-mm-dd hh:mm\".\n";
    // A mistyped date ends with 2 before the database is opened; trouble with the database itself
    // ends with 1.
    return 2;
  }
  auto db = openOrSay(url);
  if (!db) return 1;
  if (db->schemaVersion() < 4) {
    std::cerr << "La base de datos no tiene registro de auditoría; actualícela con: zade init-db --upgrade --db "
              << urlWithoutPassword(url) << "\n";
    return 1;
  }
  auto s = db->acquire();
  std::string text = "SELECT MOMENTO, USUARIO, ACCION, OBJETO, RESULTADO, SERVIDOR, DETALLE FROM ZSYAUD WHERE MOMENTO >= :f";
  // The name is bound, not pasted into the text, and :u exists only in this form of the query,
  // hence the two prepare expressions below.
  if (!user.empty()) text += " AND USUARIO = :u";
  text += " ORDER BY MOMENTO, ID";
  std::string moment, who, action, object, outcome, server, detail;
  // Indicators for the columns that may be null; SOCI throws when it fetches a null into a
  // variable without one. The into() order must follow the SELECT list.
  soci::indicator io, ir, id;
  soci::statement st = user.empty()
      ? (s->prepare << text, soci::use(from), soci::into(moment), soci::into(who), soci::into(action),
         soci::into(object, io), soci::into(outcome, ir), soci::into(server), soci::into(detail, id))
      : (s->prepare << text, soci::use(from), soci::use(user), soci::into(moment), soci::into(who),
         soci::into(action), soci::into(object, io), soci::into(outcome, ir), soci::into(server),
         soci::into(detail, id));
  // Runs the query without fetching; each fetch() then overwrites the same variables with the next
  // row.
  st.execute();
  long n = 0;
  while (st.fetch()) {
    ++n;
    std::cout << moment << "  " << who << "  " << action;
    if (io == soci::i_ok && !object.empty()) std::cout << "  " << object;
    if (ir == soci::i_ok && !outcome.empty()) std::cout << "  [" << outcome << "]";
    std::cout << "  (" << server << ")\n";
    if (id == soci::i_ok)
      for (const auto& [k, v] : auditDetailsFrom(detail)) std::cout << "    " << k << ": " << v << "\n";
  }
  if (n == 0) std::cout << "Sin registros de auditoría.\n";
  return 0;
}

}  // namespace zade::host

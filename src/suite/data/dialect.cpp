#include "suite/data/dialect.h"

#include "suite/core/text.h"
#include "suite/runtime/session.h"

namespace zade {

Dialect dialectOf(const std::string& engineName) {
  std::string e = upper(trim(engineName));
  if (e == "INFORMIX") return Dialect::Informix;
  if (e == "ORACLE") return Dialect::Oracle;
  return Dialect::Default;
}

Dialect dialect() { return dialectOf(GLO.MOTOR.get()); }

std::string firstRowOnly(const std::string& select, Dialect d) {
  std::string s = trim(select);
  switch (d) {
    case Dialect::Informix:
      // SELECT FIRST 1 ...: the limit goes right after the keyword.
      if (upper(s.substr(0, 6)) == "SELECT") return "SELECT FIRST 1" + s.substr(6);
      return s;
    case Dialect::Oracle:
      return "SELECT * FROM (" + s + ") WHERE ROWNUM = 1";
    case Dialect::Default:
      break;
  }
  return s + " LIMIT 1";
}

}  // namespace zade

// SQL dialects: the engine named in GLO.MOTOR chooses the variant of the statements that
// differ between engines (the first-row form, date literals).
#pragma once
#include <string>

namespace zade {

enum class Dialect { Default, Informix, Oracle };

// GLO.MOTOR trimmed and upper-cased: "INFORMIX", "ORACLE", anything else the default
// (the host sets "SQLITE" or "POSTGRESQL" from the connection; both take LIMIT).
Dialect dialect();
Dialect dialectOf(const std::string& engineName);

// A SELECT statement limited to its first row in the dialect's own form.
std::string firstRowOnly(const std::string& select, Dialect d);
inline std::string firstRowOnly(const std::string& select) { return firstRowOnly(select, dialect()); }

}  // namespace zade

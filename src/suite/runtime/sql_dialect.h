// The dialect the module's SQL text is written for: the engine named in GLO.MOTOR, which the
// host sets from the connection ("SQLITE", "POSTGRESQL"). The data library takes the engine
// name from here as a value; it never reads the session itself.
#pragma once
#include <string>

#include "suite/data/dialect.h"
#include "suite/runtime/session.h"

namespace zade {

inline const SqlDialect& moduleDialect() { return dialectNamed(GLO.MOTOR.get()); }
// A SELECT limited to its first row in the form of the engine in GLO.MOTOR.
inline std::string firstRowOnly(const std::string& select) { return moduleDialect().firstRowOnly(select); }

}  // namespace zade

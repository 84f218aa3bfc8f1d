// DDL for each engine, generated from the table definitions; the types, defaults and
// collations come from the engine's dialect.
#pragma once
#include <string>
#include <vector>
#include "suite/data/table_def.h"

namespace zade {

class SqlDialect;

// CREATE TABLE and CREATE INDEX statements for one table.
std::vector<std::string> tableDdl(const SqlDialect& d, const TableDef& t);

}  // namespace zade

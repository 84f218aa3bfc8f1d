// DDL for each engine, generated from the table definitions.
#pragma once
#include <string>
#include <vector>
#include "suite/data/database.h"
#include "suite/data/table_def.h"

namespace zade {

std::string columnType(Engine e, const FieldDef& f);
// CREATE TABLE and CREATE INDEX statements for one table.
std::vector<std::string> tableDdl(Engine e, const TableDef& t);

}  // namespace zade

// Record types of the suite's tables (employees, payroll, treasury, settings, security),
// generated from suite_tables.def. The suite's own code sees only these; the module's tables
// come with the module.
#pragma once
#include <cstdint>
#include <string>
#include "suite/data/table_def.h"

namespace zade {

#define ZADE_TABLES_DEF "suite_tables.def"
#include "declare_records.inc"
#undef ZADE_TABLES_DEF

}  // namespace zade

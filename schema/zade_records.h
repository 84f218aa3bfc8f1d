// Record types of the module's own tables (the savings tables), generated from zade_tables.def.
#pragma once
#include <cstdint>
#include <string>
#include "suite/data/table_def.h"

namespace zade {

#define ZADE_TABLES_DEF "zade_tables.def"
#include "declare_records.inc"
#undef ZADE_TABLES_DEF

}  // namespace zade

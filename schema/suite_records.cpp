// The suite's tables: their field tables and thread buffers, registered when the suite loads.
#include "suite_records.h"

namespace zade {

#define ZADE_TABLES_DEF "suite_tables.def"
#include "define_records.inc"
#undef ZADE_TABLES_DEF

}  // namespace zade

// The module's tables: their field tables and thread buffers, registered when the module loads.
#include "zade_records.h"

namespace zade {

#define ZADE_TABLES_DEF "zade_tables.def"
#include "define_records.inc"
#undef ZADE_TABLES_DEF

}  // namespace zade

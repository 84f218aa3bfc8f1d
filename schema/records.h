// Record types of every table, generated from tables.def. Each table code names the calling
// thread's record buffer of that table (AHE.EMPLEADO), as the data library supplies them.
#pragma once
#include <cstdint>
#include <string>
#include "suite/data/table_def.h"

namespace zade {

#define TABLE(T, SIZE, LABEL) struct T##Record { static const TableDef& def();
#define NAMES(T, RECORD, KEY)
#define TEXT(N, W) std::string N;
#define REAL(N) double N = 0;
#define DATE(N) int32_t N = 0;
#define TIME(N) int32_t N = 0;
#define LONG(N) int32_t N = 0;
#define ALIAS(N, SRC, W) std::string N;
#define KEYS(T)
#define PRIMARY(T, NAME, COLS)
#define KEY(T, NAME, COLS)
#define UNIQUE(T, NAME, COLS)
#define END(T) }; extern thread_local T##Record T;
#include "tables.def"
#undef TABLE
#undef NAMES
#undef TEXT
#undef REAL
#undef DATE
#undef TIME
#undef LONG
#undef ALIAS
#undef KEYS
#undef PRIMARY
#undef KEY
#undef UNIQUE
#undef END

}  // namespace zade

#include "records.h"

namespace zade {

#define TABLE(T, SIZE, LABEL) \
  const TableDef& T##Record::def() { using R = T##Record; static const TableDef d{#T, SIZE, LABEL, {
#define FIELD_(N, KIND, W, GEN, COLL) \
  FieldDef{#N, FieldKind::KIND, W, [](void* r) -> void* { return &static_cast<R*>(r)->N; }, GEN, Collation::COLL},
#define TEXT(N, W) FIELD_(N, Text, W, nullptr, Bytes)
// A name or a description: it sorts in Spanish alphabetical order; other texts are codes.
#define NAME(N, W) FIELD_(N, Text, W, nullptr, Name)
#define REAL(N) FIELD_(N, Real, 8, nullptr, Bytes)
#define DATE(N) FIELD_(N, Date, 4, nullptr, Bytes)
#define TIME(N) FIELD_(N, Time, 4, nullptr, Bytes)
#define LONG(N) FIELD_(N, Long, 4, nullptr, Bytes)
#define ALIAS(N, SRC, W) FIELD_(N, Text, W, #SRC, Bytes)
#define KEYS(T) }, {
#define PRIMARY(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), true, true},
#define KEY(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), false, false},
#define UNIQUE(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), false, true},
#define END(T) }, \
  []() -> void* { return new R(); }, \
  [](void* p) { delete static_cast<R*>(p); }, \
  [](void* p) { *static_cast<R*>(p) = R(); }, \
  [](void* d, const void* s) { *static_cast<R*>(d) = *static_cast<const R*>(s); }, \
  []() -> void* { return &T; } }; return d; } \
  thread_local T##Record T;
#include "tables.def"
#undef TABLE
#undef END
#undef KEYS
#undef PRIMARY
#undef KEY
#undef UNIQUE

const std::vector<const TableDef*>& allTables() {
  static const std::vector<const TableDef*> all = {
#define TABLE(T, SIZE, LABEL) &T##Record::def(),
#define KEYS(T)
#define PRIMARY(T, NAME, COLS)
#define KEY(T, NAME, COLS)
#define UNIQUE(T, NAME, COLS)
#undef TEXT
#undef NAME
#undef REAL
#undef DATE
#undef TIME
#undef LONG
#undef ALIAS
#define TEXT(N, W)
#define NAME(N, W)
#define REAL(N)
#define DATE(N)
#define TIME(N)
#define LONG(N)
#define ALIAS(N, SRC, W)
#define END(T)
#include "tables.def"
  };
  return all;
}

}  // namespace zade

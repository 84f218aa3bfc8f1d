/*
 * Turns the table list in tables.def into run-time definitions by including it three times under
 * different macros. The passes build a lookup of record names, a def() function and thread-local
 * buffer for each table, and the list of all definitions. A definition is built on the first def()
 * call and shared by all threads, while each thread has its own buffers.
 */
#include "records.h"

namespace zade {

namespace {
// The record names tables.def gives, by table code.
RecordNames recordNames(std::string_view code) {
  static const std::pair<std::string_view, RecordNames> names[] = {
#define TABLE(T, SIZE, LABEL)
#define NAMES(T, RECORD, KEY) {#T, RecordNames{RECORD, KEY}},
#define TEXT(N, W)
#define REAL(N)
#define DATE(N)
#define TIME(N)
#define LONG(N)
#define ALIAS(N, SRC, W)
#define KEYS(T)
#define PRIMARY(T, NAME, COLS)
#define KEY(T, NAME, COLS)
#define UNIQUE(T, NAME, COLS)
#define END(T)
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
  };
  for (const auto& [c, n] : names)
    if (c == code) return n;
  // A table without a NAMES line gets empty record names.
  return {};
}
}  // namespace

#define NAMES(T, RECORD, KEY)
// Opens an initializer that the later macros continue and END closes, so tables.def has to keep
// the order TABLE, fields, KEYS, keys, END.
#define TABLE(T, SIZE, LABEL) \
  const TableDef& T##Record::def() { using R = T##Record; static const TableDef d{#T, SIZE, LABEL, {
// The lambda finds the field in whichever record it is handed, not just in the thread's buffer.
#define FIELD_(N, KIND, W, GEN) \
  FieldDef{#N, FieldKind::KIND, W, [](void* r) -> void* { return &static_cast<R*>(r)->N; }, GEN},
#define TEXT(N, W) FIELD_(N, Text, W, nullptr)
#define REAL(N) FIELD_(N, Real, 8, nullptr)
#define DATE(N) FIELD_(N, Date, 4, nullptr)
#define TIME(N) FIELD_(N, Time, 4, nullptr)
#define LONG(N) FIELD_(N, Long, 4, nullptr)
#define ALIAS(N, SRC, W) FIELD_(N, Text, W, #SRC)
#define KEYS(T) }, {
#define PRIMARY(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), true, true},
#define KEY(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), false, false},
#define UNIQUE(T, NAME, COLS) KeyDef{#NAME, splitColumns(COLS), false, true},
// The address is taken when the lambda is called, so each thread gets its own buffer; a stored
// pointer would tie the shared definition to one thread.
#define END(T) }, \
  []() -> void* { return new R(); }, \
  [](void* p) { delete static_cast<R*>(p); }, \
  [](void* p) { *static_cast<R*>(p) = R(); }, \
  [](void* d, const void* s) { *static_cast<R*>(d) = *static_cast<const R*>(s); }, \
  []() -> void* { return &T; }, recordNames(#T) }; return d; } \
  thread_local T##Record T;
#include "tables.def"
#undef TABLE
#undef END
#undef KEYS
#undef PRIMARY
#undef KEY
#undef UNIQUE

// NAMES keeps its empty meaning from the pass above.
const std::vector<const TableDef*>& allTables() {
  static const std::vector<const TableDef*> all = {
#define TABLE(T, SIZE, LABEL) &T##Record::def(),
#define KEYS(T)
#define PRIMARY(T, NAME, COLS)
#define KEY(T, NAME, COLS)
#define UNIQUE(T, NAME, COLS)
#undef TEXT
#undef REAL
#undef DATE
#undef TIME
#undef LONG
#undef ALIAS
#define TEXT(N, W)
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

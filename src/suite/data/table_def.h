// Table definitions: every table is declared once in schema/ (the suite's in suite_tables.def,
// the module's in zade_tables.def); from those lists come the record types (schema/records.h),
// the field tables below (reach a column by name) and the DDL for each engine (data/ddl.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zade {

enum class FieldKind { Text, Real, Date, Time, Long };

// How a text column compares and sorts: codes by their bytes, names and descriptions in
// Spanish alphabetical order (the same ICU collation on every engine).
enum class Collation { Bytes, Name };

struct FieldDef {
  const char* name;
  FieldKind kind;
  int width;                      // characters for text; bytes in the record image otherwise
  void* (*at)(void* record);      // address of the member in a record buffer
  const char* generatedFrom;      // non-null: a read-only column computed from that column
  Collation collation = Collation::Bytes;
};

struct KeyDef {
  const char* name;               // as the module names it: "AHELLAVE" (AHE:AHELLAVE)
  std::vector<std::string> columns;
  bool primary;
  bool unique;
};

// How the user's messages name one record of a table and its key, articles included
// ("una clase de ahorro", "el código"); both null for a table the schema names no record of.
struct RecordNames {
  const char* record = nullptr;
  const char* key = nullptr;
};

struct TableDef {
  std::string code;               // "AHE"
  int recordSize;                 // bytes of the record image (change log)
  std::string label;
  std::vector<FieldDef> fields;
  std::vector<KeyDef> keys;
  void* (*create)();
  void (*destroy)(void*);
  void (*clear)(void*);
  void (*copy)(void* to, const void* from);
  void* (*threadBuffer)();  // the calling thread's record buffer of the table
  RecordNames names;

  int fieldIndex(std::string_view name) const;     // -1 when absent; case-insensitive
  const FieldDef* field(std::string_view name) const;
  const KeyDef* key(std::string_view name) const;  // "AHELLAVE" or "AHE:AHELLAVE"
  const KeyDef& primaryKey() const;
  bool writable(const FieldDef& f) const { return f.generatedFrom == nullptr; }
};

std::vector<std::string> splitColumns(const char* list);

// The registry of tables. The library that declares a set of tables registers it when it is
// loaded (the suite its own, the module its own) and withdraws it when it is unloaded, so the
// suite needs to know nothing of the module's tables.
class TableRegistration {
 public:
  explicit TableRegistration(std::vector<const TableDef*> tables);
  ~TableRegistration();
  TableRegistration(const TableRegistration&) = delete;
  TableRegistration& operator=(const TableRegistration&) = delete;

 private:
  std::vector<const TableDef*> tables_;
};

// Every registered table, in registration order (the suite's first), each in declaration order.
std::vector<const TableDef*> allTables();
const TableDef* findTable(std::string_view code);  // null when no loaded library declares it
// The table of that code; throws when none is registered (its library is not loaded).
const TableDef& tableDef(std::string_view code);

// Generic access to a record buffer through its field table.
std::string fieldText(const FieldDef& f, const void* rec);     // text as is; numbers as digits
double fieldNumber(const FieldDef& f, const void* rec);        // text read as a number
void setFieldText(const FieldDef& f, void* rec, std::string_view v);  // numbers parsed
void setFieldNumber(const FieldDef& f, void* rec, double v);
// The record image: each field at its width, text blank-padded, numbers as right-aligned
// digits, all padded with blanks to `size` bytes.
std::string recordImage(const TableDef& t, const void* rec, int size = 0);

}  // namespace zade

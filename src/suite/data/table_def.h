// Table definitions: every table the module reads or writes is declared once in
// schema/tables.def; from that one list come the record types (schema/records.h), the field
// tables below (reach a column by name) and the DDL for each engine (data/ddl.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zade {

enum class FieldKind { Text, Real, Date, Time, Long };

struct FieldDef {
  const char* name;
  FieldKind kind;
  int width;                      // characters for text; bytes in the record image otherwise
  void* (*at)(void* record);      // address of the member in a record buffer
  const char* generatedFrom;      // non-null: a read-only column computed from that column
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

// Every declared table, in declaration order.
const std::vector<const TableDef*>& allTables();
const TableDef* findTable(std::string_view code);

// Generic access to a record buffer through its field table.
std::string fieldText(const FieldDef& f, const void* rec);     // text as is; numbers as digits
double fieldNumber(const FieldDef& f, const void* rec);        // text read as a number
void setFieldText(const FieldDef& f, void* rec, std::string_view v);  // numbers parsed
void setFieldNumber(const FieldDef& f, void* rec, double v);
// The record image: each field at its width, text blank-padded, numbers as right-aligned
// digits, all padded with blanks to `size` bytes.
std::string recordImage(const TableDef& t, const void* rec, int size = 0);

}  // namespace zade

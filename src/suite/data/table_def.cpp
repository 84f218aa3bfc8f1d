/*
 * Holds the process-wide list of table definitions and the generic access to record buffers
 * through them. Registrations add and withdraw pointers under one mutex, and lookups by code scan
 * the same list under that lock. A field is then found by name, and its `at` function turns a
 * record's address into the member's, which the text and number accessors read or write according
 * to the field's kind. The record image is built from those same text values.
 */
#include "suite/data/table_def.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <strings.h>

#include "suite/core/numbers.h"
#include "suite/core/text.h"

namespace zade {

// The terminator is handled as one more comma, so the last piece is stored before the loop ends;
// blank pieces are dropped: "A, ,B," gives "A" and "B". `list` must not be null.
std::vector<std::string> splitColumns(const char* list) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = list; ; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!trim(cur).empty()) out.push_back(trim(cur));
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  return out;
}

int TableDef::fieldIndex(std::string_view name) const {
  // The qualifier is cut off without being compared with this table's code.
  if (auto c = name.find_first_of(":."); c != std::string_view::npos) name = name.substr(c + 1);
  for (size_t i = 0; i < fields.size(); ++i) {
    // Lengths are compared first because strncasecmp over name.size() characters alone would
    // accept a mere prefix of a field's name.
    if (name.size() == std::char_traits<char>::length(fields[i].name) &&
        strncasecmp(fields[i].name, name.data(), name.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

const FieldDef* TableDef::field(std::string_view name) const {
  int i = fieldIndex(name);
  return i < 0 ? nullptr : &fields[i];
}

const KeyDef* TableDef::key(std::string_view name) const {
  if (auto c = name.find(':'); c != std::string_view::npos) name = name.substr(c + 1);
  for (const auto& k : keys)
    if (strncasecmp(k.name, name.data(), name.size()) == 0 && std::char_traits<char>::length(k.name) == name.size())
      return &k;
  return nullptr;
}

const KeyDef& TableDef::primaryKey() const {
  for (const auto& k : keys)
    if (k.primary) return k;
  // With no key marked primary the first one serves, so a table must declare at least one key.
  return keys.front();
}

namespace {

// Libraries register while they load, which may happen while other threads look tables up.
struct TableRegistry {
  std::mutex m;
  std::vector<const TableDef*> tables;
};

// Built on first use, so a static registration in another source file finds it ready whatever the
// initialization order, and it outlives that registration.
TableRegistry& registry() {
  static TableRegistry r;
  return r;
}

}  // namespace

TableRegistration::TableRegistration(std::vector<const TableDef*> tables) : tables_(std::move(tables)) {
  TableRegistry& r = registry();
  std::lock_guard<std::mutex> l(r.m);
  r.tables.insert(r.tables.end(), tables_.begin(), tables_.end());
}

TableRegistration::~TableRegistration() {
  TableRegistry& r = registry();
  std::lock_guard<std::mutex> l(r.m);
  std::erase_if(r.tables,
                [this](const TableDef* t) { return std::find(tables_.begin(), tables_.end(), t) != tables_.end(); });
}

std::vector<const TableDef*> allTables() {
  TableRegistry& r = registry();
  std::lock_guard<std::mutex> l(r.m);
  // The caller gets a copy, to walk without the lock; the definitions it points to still belong to
  // their libraries.
  return r.tables;
}

const TableDef* findTable(std::string_view code) {
  TableRegistry& r = registry();
  std::lock_guard<std::mutex> l(r.m);
  for (const TableDef* t : r.tables)
    if (t->code.size() == code.size() && strncasecmp(t->code.c_str(), code.data(), code.size()) == 0) return t;
  return nullptr;
}

const TableDef& tableDef(std::string_view code) {
  if (const TableDef* t = findTable(code)) return *t;
  throw std::logic_error("La tabla " + std::string(code) + " no está registrada (¿se cargó el módulo que la declara?)");
}

std::string fieldText(const FieldDef& f, const void* rec) {
  void* p = f.at(const_cast<void*>(rec));
  switch (f.kind) {
    case FieldKind::Text: return *static_cast<std::string*>(p);
    case FieldKind::Real: return numberText(*static_cast<double*>(p));
    // Date, Time and Long all live in an int32_t member.
    default: return std::to_string(*static_cast<int32_t*>(p));
  }
}

double fieldNumber(const FieldDef& f, const void* rec) {
  void* p = f.at(const_cast<void*>(rec));
  switch (f.kind) {
    case FieldKind::Text: return storedNumber(*static_cast<std::string*>(p));
    case FieldKind::Real: return *static_cast<double*>(p);
    default: return *static_cast<int32_t*>(p);
  }
}

void setFieldText(const FieldDef& f, void* rec, std::string_view v) {
  void* p = f.at(rec);
  switch (f.kind) {
    case FieldKind::Text: *static_cast<std::string*>(p) = clip(v, static_cast<size_t>(f.width)); break;
    case FieldKind::Real: *static_cast<double*>(p) = storedNumber(v); break;
    // The cast drops a fraction, whereas setFieldNumber rounds: 2.7 is stored as 2 here and as 3
    // there.
    default: *static_cast<int32_t*>(p) = static_cast<int32_t>(storedNumber(v)); break;
  }
}

void setFieldNumber(const FieldDef& f, void* rec, double v) {
  void* p = f.at(rec);
  switch (f.kind) {
    case FieldKind::Text: *static_cast<std::string*>(p) = clip(numberText(v), static_cast<size_t>(f.width)); break;
    case FieldKind::Real: *static_cast<double*>(p) = v; break;
    default: *static_cast<int32_t*>(p) = static_cast<int32_t>(std::llround(v)); break;
  }
}

std::string recordImage(const TableDef& t, const void* rec, int size) {
  if (size <= 0) size = t.recordSize;
  std::string img;
  img.reserve(static_cast<size_t>(size));
  for (const auto& f : t.fields) {
    if (f.generatedFrom) continue;
    std::string v = fieldText(f, rec);
    // Eleven characters hold any int32_t, sign included (-2147483648); 42 becomes nine blanks and
    // "42".
    int w = f.kind == FieldKind::Text ? f.width : (f.kind == FieldKind::Real ? 16 : 11);
    if (f.kind == FieldKind::Text) img += fixed(v, static_cast<size_t>(w));
    else img += std::string(v.size() < static_cast<size_t>(w) ? w - v.size() : 0, ' ') + v;
  }
  return fixed(img, static_cast<size_t>(size));
}

}  // namespace zade

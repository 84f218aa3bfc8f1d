#include "suite/data/ddl.h"

namespace zade {

std::string columnType(Engine e, const FieldDef& f) {
  bool pg = e == Engine::Postgresql;
  switch (f.kind) {
    case FieldKind::Text:
      // Fixed texts compare after trimming trailing blanks, as the module's SQL expects
      // (a blank literal matches an empty column); byte order keeps lists the same on both engines.
      if (pg) return f.width <= 255 ? "CHAR(" + std::to_string(f.width) + ") COLLATE \"C\"" : "TEXT COLLATE \"C\"";
      return "TEXT COLLATE RTRIM";
    case FieldKind::Real: return pg ? "DOUBLE PRECISION" : "REAL";
    case FieldKind::Date: return pg ? "DATE" : "INTEGER";
    case FieldKind::Time: return "INTEGER";
    case FieldKind::Long: return "INTEGER";
  }
  return "TEXT";
}

static std::string defaultOf(Engine e, const FieldDef& f) {
  if (f.kind == FieldKind::Text) return " NOT NULL DEFAULT ''";
  // "No date" is a value, not NULL: it sorts first and keyset paging never loses it.
  if (f.kind == FieldKind::Date && e == Engine::Postgresql) return " NOT NULL DEFAULT DATE '0001-01-01'";
  return " NOT NULL DEFAULT 0";
}

std::vector<std::string> tableDdl(Engine e, const TableDef& t) {
  std::vector<std::string> out;
  std::string s = "CREATE TABLE " + t.code + " (";
  bool first = true;
  for (const auto& f : t.fields) {
    if (!first) s += ", ";
    first = false;
    s += std::string(f.name) + " " + columnType(e, f);
    if (f.generatedFrom)
      s += std::string(" GENERATED ALWAYS AS (") + f.generatedFrom + (e == Engine::Postgresql ? ") STORED" : ") VIRTUAL");
    else
      s += defaultOf(e, f);
  }
  const KeyDef& pk = t.primaryKey();
  s += ", PRIMARY KEY (";
  for (size_t i = 0; i < pk.columns.size(); ++i) s += (i ? "," : "") + pk.columns[i];
  s += "))";
  out.push_back(s);
  for (const auto& k : t.keys) {
    if (k.primary) continue;
    std::string ix = std::string(k.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + t.code + "_" + k.name +
                     " ON " + t.code + " (";
    for (size_t i = 0; i < k.columns.size(); ++i) ix += (i ? "," : "") + k.columns[i];
    out.push_back(ix + ")");
  }
  return out;
}

}  // namespace zade

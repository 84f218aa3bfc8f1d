/*
 * Builds one table's statements as text and runs none; callers execute them in order, so CREATE
 * TABLE precedes its indexes.
 */
#include "suite/data/ddl.h"

#include "suite/data/dialect.h"

namespace zade {

std::vector<std::string> tableDdl(const SqlDialect& d, const TableDef& t) {
  std::vector<std::string> out;
  std::string s = "CREATE TABLE " + t.code + " (";
  bool first = true;
  for (const auto& f : t.fields) {
    if (!first) s += ", ";
    first = false;
    s += std::string(f.name) + " " + d.columnType(f);
    // A generated column takes its expression instead of a default, and so gets no NOT NULL.
    s += f.generatedFrom ? d.generatedFrom(f.generatedFrom) : d.columnDefault(f);
  }
  const KeyDef& pk = t.primaryKey();
  s += ", PRIMARY KEY (";
  for (size_t i = 0; i < pk.columns.size(); ++i) s += (i ? "," : "") + pk.columns[i];
  s += "))";
  out.push_back(s);
  for (const auto& k : t.keys) {
    if (k.primary) continue;
    // Key K of table T becomes index T_K; SQLite's recollate() drops indexes by this same name, so
    // change both together.
    std::string ix = std::string(k.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + t.code + "_" + k.name +
                     " ON " + t.code + " (";
    for (size_t i = 0; i < k.columns.size(); ++i) ix += (i ? "," : "") + k.columns[i];
    out.push_back(ix + ")");
  }
  return out;
}

}  // namespace zade

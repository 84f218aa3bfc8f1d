/*
 * Runs one-off SQL through StatementUse, which lends a prepared statement for the length of one
 * call. The three public functions differ only in the step they hand to withStatement, which binds
 * the values, runs that step and turns failures into typed errors. Results are copied out as text
 * before the statement is given back.
 */
#include "suite/data/query.h"

#include <soci/soci.h>

#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/kept_counts.h"
#include "suite/data/statement_cache.h"

namespace zade {

namespace {
template <class F>
void withStatement(const std::string& text, const std::vector<std::string>& binds, bool rows, F f) {
  // The whole body may run again on a new connection, so `f` must be able to start over.
  retryOnFreshConnection([&] {
    try {
      StatementUse st(text, binds.size(), rows);
      for (size_t i = 0; i < binds.size(); ++i) st.value(i, binds[i]);
      f(st);
    } catch (const DbError&) {
      // Already typed, so it passes unchanged instead of being wrapped a second time.
      throw;
    } catch (const std::exception& e) {
      throwDbError(std::string("Error en la sentencia SQL: ") + e.what(), e, text);
    }
  });
}
}  // namespace

bool queryRow(const std::string& text, const std::vector<std::string>& binds, std::vector<std::string>& out) {
  bool got = false;
  withStatement(text, binds, true, [&](StatementUse& st) {
    got = st.execute(true);
    const soci::row& r = st.row();
    // Without a row, `out` keeps its earlier contents.
    if (got) {
      out.clear();
      for (size_t i = 0; i < r.size(); ++i) out.push_back(columnText(r, i));
    }
  });
  return got;
}

std::vector<std::vector<std::string>> queryRows(const std::string& text, const std::vector<std::string>& binds) {
  std::vector<std::vector<std::string>> rows;
  withStatement(text, binds, true, [&](StatementUse& st) {
    rows.clear();  // a second try after a lost connection starts again
    st.execute(false);
    const soci::row& r = st.row();
    while (st.fetch()) {
      std::vector<std::string> row;
      for (size_t i = 0; i < r.size(); ++i) row.push_back(columnText(r, i));
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

long long execute(const std::string& text, const std::vector<std::string>& binds) {
  PrimaryOnly write;
  long long n = 0;
  withStatement(text, binds, false, [&](StatementUse& st) {
    st.execute(true);
    n = st.statement().get_affected_rows();
    noteWrite();
  });
  return n;
}

}  // namespace zade

#include "suite/data/query.h"

#include <soci/soci.h>

#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/kept_counts.h"

namespace zade {

namespace {
template <class F>
void withStatement(const std::string& text, const std::vector<std::string>& binds, soci::row* r, F f) {
  retryOnFreshConnection([&] {
    std::vector<std::string> v = binds;
    if (r) r->clean_up();  // a try on a lost connection may have described its columns
    try {
      soci::statement st(sql());
      if (r) st.exchange(soci::into(*r));
      for (auto& b : v) st.exchange(soci::use(b));
      st.alloc();
      st.prepare(text);
      st.define_and_bind();
      f(st);
    } catch (const DbError&) {
      throw;
    } catch (const std::exception& e) {
      throwDbError(std::string("Error en la sentencia SQL: ") + e.what(), e, text);
    }
  });
}
}  // namespace

bool queryRow(const std::string& text, const std::vector<std::string>& binds, std::vector<std::string>& out) {
  soci::row r;
  bool got = false;
  withStatement(text, binds, &r, [&](soci::statement& st) {
    got = st.execute(true);
    if (got) {
      out.clear();
      for (size_t i = 0; i < r.size(); ++i) out.push_back(columnText(r, i));
    }
  });
  return got;
}

std::vector<std::vector<std::string>> queryRows(const std::string& text, const std::vector<std::string>& binds) {
  std::vector<std::vector<std::string>> rows;
  soci::row r;
  withStatement(text, binds, &r, [&](soci::statement& st) {
    st.execute(false);
    while (st.fetch()) {
      std::vector<std::string> row;
      for (size_t i = 0; i < r.size(); ++i) row.push_back(columnText(r, i));
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

long long execute(const std::string& text, const std::vector<std::string>& binds) {
  long long n = 0;
  withStatement(text, binds, nullptr, [&](soci::statement& st) {
    st.execute(true);
    n = st.get_affected_rows();
    noteWrite();
  });
  return n;
}

}  // namespace zade

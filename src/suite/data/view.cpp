#include "suite/data/view.h"

#include <soci/soci.h>

#include <algorithm>

#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"

namespace zade {

View::View(std::string from, std::vector<ViewColumn> columns, std::vector<std::string> order)
    : from_(std::move(from)), columns_(std::move(columns)), order_(std::move(order)) {}

std::vector<ViewColumn> View::columnsOf(const TableDef& t) {
  std::vector<ViewColumn> c;
  for (size_t i = 0; i < t.fields.size(); ++i) c.push_back({t.code + "." + t.fields[i].name, &t, static_cast<int>(i)});
  return c;
}

int View::columnIndex(const std::string& expr) const {
  std::string e = upper(expr);
  for (size_t i = 0; i < columns_.size(); ++i)
    if (upper(columns_[i].expr) == e) return static_cast<int>(i);
  return -1;
}

void View::resolveOrder() {
  orderIdx_.clear();
  for (const auto& o : order_) {
    int i = columnIndex(o);
    if (i < 0) {
      columns_.push_back({o, nullptr, -1});
      i = static_cast<int>(columns_.size()) - 1;
    }
    orderIdx_.push_back(i);
  }
}

std::vector<std::string> View::orderValues(const ViewRow& row) const {
  std::vector<std::string> v;
  for (int i : orderIdx_) v.push_back(i < static_cast<int>(row.values.size()) ? row.values[i] : "");
  return v;
}

std::string View::statement(const std::string& where, bool backwards, int n) const {
  std::string s = "SELECT ";
  for (size_t i = 0; i < columns_.size(); ++i) s += (i ? "," : "") + columns_[i].expr;
  s += " FROM " + from_;
  std::string cond = where;
  if (!trim(filter_).empty()) cond = cond.empty() ? "(" + filter_ + ")" : "(" + filter_ + ") AND " + cond;
  if (!cond.empty()) s += " WHERE " + cond;
  s += " ORDER BY ";
  for (size_t i = 0; i < order_.size(); ++i) s += (i ? "," : "") + order_[i] + (backwards ? " DESC" : "");
  if (n > 0) s += " LIMIT " + std::to_string(n);
  return s;
}

// Binds order values back in the form the engine compares them with.
static std::string bindForColumn(const ViewColumn& c, const std::string& v) {
  if (c.table && c.field >= 0 && c.table->fields[c.field].kind == FieldKind::Date) {
    Date d = static_cast<Date>(std::atol(v.c_str()));
    if (database().engine() == Engine::Postgresql) return d ? toIso(d) : "0001-01-01";
    return std::to_string(toYmd(d));
  }
  return v;
}

std::vector<ViewRow> View::run(const std::string& where, const std::vector<std::string>& binds, bool backwards, int n) {
  std::vector<ViewRow> out;
  std::string text = statement(where, backwards, check_ ? 0 : n);
  soci::session& s = sql();
  soci::row r;
  std::vector<std::string> v = binds;
  soci::statement st(s);
  st.exchange(soci::into(r));
  for (auto& b : v) st.exchange(soci::use(b));
  try {
    st.alloc();
    st.prepare(text);
    st.define_and_bind();
    st.execute(false);
    while (static_cast<int>(out.size()) < n && st.fetch()) {
      ViewRow row;
      row.values.reserve(r.size());
      for (size_t i = 0; i < r.size(); ++i) {
        row.values.push_back(columnText(r, i));
        // SQLite keeps dates as yyyymmdd; rows carry day numbers on every engine.
        const ViewColumn& c = i < columns_.size() ? columns_[i] : ViewColumn{};
        if (c.table && c.field >= 0 && c.table->fields[c.field].kind == FieldKind::Date) {
          long long ymd = std::atoll(row.values.back().c_str());
          if (ymd > 10000000) row.values.back() = std::to_string(fromYmd(static_cast<int32_t>(ymd)));
        }
      }
      if (check_) {
        load(row);
        if (!check_()) continue;
      }
      out.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    throwDbError(std::string("Error leyendo la lista: ") + e.what(), e, text);
  }
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

std::string View::keyset(const std::vector<std::string>& vals, size_t k, const char* op,
                         std::vector<std::string>& binds) const {
  std::string lhs = "(", rhs = "(";
  for (size_t i = 0; i < k; ++i) {
    lhs += (i ? "," : "") + order_[i];
    rhs += std::string(i ? "," : "") + ":k" + std::to_string(i);
    binds.push_back(bindForColumn(columns_[orderIdx_[i]], vals[i]));
  }
  return lhs + ") " + op + " " + rhs + ")";
}

std::vector<ViewRow> View::page(const ViewRow* from, int n, bool backwards) {
  resolveOrder();
  if (!from) return run("", {}, backwards, n);
  std::vector<std::string> binds;
  std::string cond = keyset(orderValues(*from), order_.size(), backwards ? "<" : ">", binds);
  return run(cond, binds, backwards, n);
}

std::vector<ViewRow> View::locate(const std::vector<std::string>& prefix, int n) {
  resolveOrder();
  if (prefix.empty()) return run("", {}, false, n);
  std::vector<std::string> binds;
  std::string cond = keyset(prefix, std::min(prefix.size(), order_.size()), ">=", binds);
  return run(cond, binds, false, n);
}

long long View::position(const ViewRow& row, long long limit) {
  resolveOrder();
  std::vector<std::string> binds;
  std::string cond = keyset(orderValues(row), order_.size(), "<", binds);
  if (!trim(filter_).empty()) cond = "(" + filter_ + ") AND " + cond;
  std::string text = "SELECT COUNT(*) FROM (SELECT 1 AS X FROM " + from_ + " WHERE " + cond + " LIMIT " +
                     std::to_string(limit) + ") Q";
  long long count = 0;
  soci::statement st(sql());
  st.exchange(soci::into(count));
  for (auto& b : binds) st.exchange(soci::use(b));
  st.alloc();
  st.prepare(text);
  st.define_and_bind();
  st.execute(true);
  return count;
}

void View::load(const ViewRow& row) const {
  for (size_t i = 0; i < columns_.size() && i < row.values.size(); ++i) {
    const ViewColumn& c = columns_[i];
    if (!c.table || c.field < 0) continue;
    setFieldText(c.table->fields[c.field], c.table->threadBuffer(), row.values[i]);
  }
}

}  // namespace zade

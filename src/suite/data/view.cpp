#include "suite/data/view.h"

#include <soci/soci.h>

#include <algorithm>
#include <cctype>

#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/kept_counts.h"
#include "suite/data/statement_cache.h"

namespace zade {

namespace {

// Calls `name(word, after)` for each name of an SQL text outside its literals ('' inside a
// literal included): a word that starts with a letter or '_', its qualifier kept ("T.COLUMN"),
// with the character after it ('\0' at the end). The scan stops when `name` returns false.
template <class F>
void eachName(const std::string& text, F name) {
  size_t p = 0;
  while (p < text.size()) {
    char c = text[p];
    if (c == '\'') {  // a literal names no column
      size_t q = p + 1;
      for (; q < text.size(); ++q) {
        if (text[q] != '\'') continue;
        if (q + 1 < text.size() && text[q + 1] == '\'') {
          ++q;
          continue;
        }
        break;
      }
      p = q + 1;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      ++p;
      continue;
    }
    size_t q = p;
    while (q < text.size() && (std::isalnum(static_cast<unsigned char>(text[q])) || text[q] == '_' || text[q] == '.')) ++q;
    if (!name(text.substr(p, q - p), q < text.size() ? text[q] : '\0')) return;
    p = q;
  }
}

}  // namespace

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
  sortTerms_.clear();
  for (const auto& o : order_) {
    int i = columnIndex(o);
    if (i < 0) {
      columns_.push_back({o, nullptr, -1});
      i = static_cast<int>(columns_.size()) - 1;
    }
    orderIdx_.push_back(i);
    sortTerms_.push_back(sortExpression(o, i));
  }
}

// The order term as ORDER BY and the keyset comparison both say it.
std::string View::sortExpression(const std::string& term, int column) const {
  const ViewColumn& c = columns_[column];
  const FieldDef* f = c.table && c.field >= 0 ? &c.table->fields[c.field] : nullptr;
  // Only a plain reference ("EMP.APELLIDO") is the column itself; anything else is an expression.
  bool plain = !term.empty() && std::all_of(term.begin(), term.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.';
  });
  if (!plain) f = nullptr;
  std::string base = upper(from_.substr(0, from_.find_first_of(" \t\r\n,")));
  // A text of a joined table is NULL where the join found no row: it sorts and compares as the
  // empty text the row shows, or keyset paging would lose such rows (and engines put NULL at
  // different ends). The function hides the column's collation, so it is said again.
  if (f && f->kind == FieldKind::Text && upper(c.table->code) != base)
    return database().dialect().collate("COALESCE(" + term + ",'')", f->collation);
  // A column sorts in the collation it is declared with, which its indexes share: saying it
  // again would keep SQLite from seeking the index for the keyset.
  if (f) return term;
  if (sortsAsName(term)) return database().dialect().collate(term, Collation::Name);
  return term;
}

// An expression over name columns only (COALESCE(EMP.APELLIDO,'')) sorts as a name: an engine
// may not carry a column's collation through a function, so the statement says it, the same in
// ORDER BY and in the keyset comparison. Anything else sorts as its columns do.
bool View::sortsAsName(const std::string& term) const {
  bool any = false, other = false;
  eachName(term, [&](const std::string& word, char after) {
    if (after == '(') return true;  // a function, not a column
    const FieldDef* f = nullptr;
    if (auto dot = word.find('.'); dot != std::string::npos) {
      if (const TableDef* t = findTable(word.substr(0, dot))) f = t->field(word.substr(dot + 1));
    } else {
      for (const auto& col : columns_)
        if (col.table && (f = col.table->field(word))) break;
    }
    if (!f) return true;
    if (f->collation != Collation::Name) {
      other = true;
      return false;
    }
    any = true;
    return true;
  });
  return any && !other;
}

std::string View::sortTerm(size_t i) const { return i < sortTerms_.size() ? sortTerms_[i] : order_[i]; }

std::vector<std::string> View::orderValues(const ViewRow& row) const {
  std::vector<std::string> v;
  for (int i : orderIdx_) v.push_back(i < static_cast<int>(row.values.size()) ? row.values[i] : "");
  return v;
}

// True when every qualified name in `text` ("T.COLUMN"), outside its literals, is of `table`.
static bool namesOnly(const std::string& text, const std::string& table) {
  bool only = true;
  eachName(text, [&](const std::string& word, char) {
    auto dot = word.find('.');
    return only = dot == std::string::npos || upper(word.substr(0, dot)) == table;
  });
  return only;
}

std::string View::lookupBase() const {
  if (!lookups_ || !trim(filter_).empty()) return {};
  size_t end = from_.find_first_of(" \t\r\n,");
  if (end == std::string::npos || from_[end] == ',') return {};
  std::string base = from_.substr(0, end);
  for (size_t i = 0; i < order_.size(); ++i)
    if (!namesOnly(sortTerm(i), upper(base))) return {};
  return base;
}

std::string View::statement(const std::string& where, bool backwards, int n, long long offset) const {
  std::string cols;
  for (size_t i = 0; i < columns_.size(); ++i) cols += (i ? "," : "") + columns_[i].expr;
  std::string cond = where;
  // The keyset comes first: where the filter also bounds the order's leading column (a range
  // of codes), SQLite seeks the index by the first bound it reads, and a seek by the filter's
  // would read every row before the page again for each page.
  if (!trim(filter_).empty()) cond = cond.empty() ? "(" + filter_ + ")" : cond + " AND (" + filter_ + ")";
  std::string order = " ORDER BY ";
  for (size_t i = 0; i < order_.size(); ++i) order += (i ? "," : "") + sortTerm(i) + (backwards ? " DESC" : "");
  const SqlDialect& d = database().dialect();
  std::string base = n > 0 ? lookupBase() : std::string();
  if (!base.empty()) {
    // The page of the first table, then its lookups.
    std::string inner = "SELECT * FROM " + base + (cond.empty() ? "" : " WHERE " + cond) + order;
    inner = offset > 0 ? d.offsetRows(inner, n, offset) : d.limitRows(inner, n);
    return "SELECT " + cols + " FROM (" + inner + ") " + base + from_.substr(base.size()) + order;
  }
  std::string s = "SELECT " + cols + " FROM " + from_;
  if (!cond.empty()) s += " WHERE " + cond;
  s += order;
  if (offset > 0) return d.offsetRows(s, n, offset);
  return n > 0 ? d.limitRows(s, n) : s;
}

// Binds order values back in the form the engine compares them with.
static std::string bindForColumn(const ViewColumn& c, const std::string& v) {
  if (c.table && c.field >= 0 && c.table->fields[c.field].kind == FieldKind::Date) {
    return database().dialect().dateValue(static_cast<Date>(std::atol(v.c_str())));
  }
  return v;
}

std::vector<ViewRow> View::run(const std::string& where, const std::vector<std::string>& binds, bool backwards, int n,
                               long long offset) {
  std::vector<ViewRow> out;
  std::string text = statement(where, backwards, check_ ? 0 : n, check_ ? 0 : offset);
  // A page is read whole before it is shown: a pooled connection found dead is replaced once.
  retryOnFreshConnection([&] {
    out.clear();
    readPage(text, binds, n, out);
  });
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

void View::readPage(const std::string& text, const std::vector<std::string>& binds, int n,
                    std::vector<ViewRow>& out) {
  try {
    StatementUse st(text, binds.size(), true);
    for (size_t i = 0; i < binds.size(); ++i) st.value(i, binds[i]);
    st.execute(false);
    const soci::row& r = st.row();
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
  } catch (const DbError&) {
    throw;
  } catch (const std::exception& e) {
    throwDbError(std::string("Error leyendo la lista: ") + e.what(), e, text);
  }
}

std::string View::keyset(const std::vector<std::string>& vals, size_t k, const char* op,
                         std::vector<std::string>& binds) const {
  std::string lhs = "(", rhs = "(";
  for (size_t i = 0; i < k; ++i) {
    lhs += (i ? "," : "") + sortTerm(i);
    rhs += std::string(i ? "," : "") + ":k" + std::to_string(binds.size());
    binds.push_back(bindForColumn(columns_[orderIdx_[i]], vals[i]));
  }
  return lhs + ") " + op + " " + rhs + ")";
}

// A descending list reads the key order the other way and shows its rows reversed.
static void toDisplayOrder(std::vector<ViewRow>& rows, bool descending) {
  if (descending) std::reverse(rows.begin(), rows.end());
}

std::vector<ViewRow> View::page(const ViewRow* from, int n, bool backwards) {
  resolveOrder();
  bool down = backwards != descending_;
  std::vector<ViewRow> out;
  if (!from) {
    out = run("", {}, down, n);
  } else {
    std::vector<std::string> binds;
    std::string cond = keyset(orderValues(*from), order_.size(), down ? "<" : ">", binds);
    out = run(cond, binds, down, n);
  }
  toDisplayOrder(out, descending_);
  return out;
}

std::vector<ViewRow> View::pageAt(long long offset, int n) {
  resolveOrder();
  std::vector<ViewRow> out = run("", {}, descending_, n, offset);
  toDisplayOrder(out, descending_);
  return out;
}

std::vector<ViewRow> View::locate(const std::vector<std::string>& prefix, int n) {
  resolveOrder();
  std::vector<ViewRow> out;
  if (prefix.empty()) {
    out = run("", {}, descending_, n);
  } else {
    std::vector<std::string> binds;
    std::string cond = keyset(prefix, std::min(prefix.size(), order_.size()), descending_ ? "<=" : ">=", binds);
    out = run(cond, binds, descending_, n);
  }
  toDisplayOrder(out, descending_);
  return out;
}

CountStatement View::countStatement() {
  resolveOrder();
  std::string base = lookupBase();
  CountStatement c{"SELECT COUNT(*) FROM " + (base.empty() ? from_ : base)};
  if (!trim(filter_).empty()) c.text += " WHERE (" + filter_ + ")";
  return c;
}

long long CountStatement::run() const {
  return View::keptCount(text, {}, [&] {
    return retryOnFreshConnection([&] {
      long long n = 0;
      try {
        sql() << text, soci::into(n);
      } catch (const std::exception& e) {
        throwDbError(std::string("Error contando la lista: ") + e.what(), e, text);
      }
      return n;
    });
  });
}

long long View::position(const ViewRow& row, long long limit) {
  resolveOrder();
  std::vector<std::string> binds;
  std::string cond = keyset(orderValues(row), order_.size(), descending_ ? ">" : "<", binds);
  return countWhere(cond, binds, limit);
}

long long View::between(const ViewRow& from, const ViewRow& to, long long limit) {
  resolveOrder();
  std::vector<std::string> binds;
  std::string cond = keyset(orderValues(from), order_.size(), descending_ ? "<=" : ">=", binds);
  cond += " AND " + keyset(orderValues(to), order_.size(), descending_ ? ">" : "<", binds);
  return countWhere(cond, binds, limit);
}

long long View::countWhere(std::string cond, const std::vector<std::string>& binds, long long limit) {
  if (!trim(filter_).empty()) cond = cond + " AND (" + filter_ + ")";
  std::string base = lookupBase();
  std::string rows = "SELECT 1 AS X FROM " + (base.empty() ? from_ : base) + " WHERE " + cond;
  std::string text = "SELECT COUNT(*) FROM (" + database().dialect().limitRows(rows, limit) + ") Q";
  return keptCount(text, binds, [&] {
    return retryOnFreshConnection([&] {
      long long count = 0;
      try {
        StatementUse st(text, binds.size(), true);
        for (size_t i = 0; i < binds.size(); ++i) st.value(i, binds[i]);
        if (st.execute(true)) count = std::atoll(columnText(st.row(), 0).c_str());
      } catch (const std::exception& e) {
        throwDbError(std::string("Error contando la lista: ") + e.what(), e, text);
      }
      return count;
    });
  });
}

// A count made outside a transaction is kept for the next opening of the same list; inside
// one the thread sees its own writes, which nobody else may count.
namespace {
std::string keptCountKey(const std::string& text, const std::vector<std::string>& binds) {
  std::string key = std::to_string(database().id()) + '\x1f' + text;
  for (const auto& b : binds) key += '\x1f' + b;
  return key;
}
}  // namespace

long long View::keptCount(const std::string& text, const std::vector<std::string>& binds,
                          const std::function<long long()>& make) {
  if (inTransaction()) return make();
  std::string key = keptCountKey(text, binds);
  if (auto n = KeptCounts::find(key)) return *n;
  std::uint64_t generation = writeGeneration();
  long long n = make();
  KeptCounts::keep(key, generation, n);
  return n;
}

std::optional<long long> CountStatement::kept() const {
  if (inTransaction()) return std::nullopt;
  return KeptCounts::find(keptCountKey(text, {}));
}

void View::load(const ViewRow& row) const {
  for (size_t i = 0; i < columns_.size() && i < row.values.size(); ++i) {
    const ViewColumn& c = columns_[i];
    if (!c.table || c.field < 0) continue;
    setFieldText(c.table->fields[c.field], c.table->threadBuffer(), row.values[i]);
  }
}

}  // namespace zade

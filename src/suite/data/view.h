// Views: a table or join read in a key order, with a filter and C++ row checks, in pages by
// keyset (WHERE (order) > (last) ORDER BY order LIMIT n). A list over a million rows opens
// as fast as over ten, and locating by a key prefix is one index seek.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "suite/data/table_def.h"

namespace zade {

struct ViewColumn {
  std::string expr;            // SQL expression, as "AHE.EMPLEADO" or "COALESCE(EMP.APELLIDO,'')"
  const TableDef* table = nullptr;  // when set, the value fills this field of the table's buffer
  int field = -1;
};

struct ViewRow {
  std::vector<std::string> values;  // one per column, as text (dates as day numbers)
};

// A view's whole count as a statement of its own: made by the view's thread, run by any
// thread on that thread's own connection (a list counts its footer off its window's thread).
struct CountStatement {
  std::string text;
  // The count kept from an earlier opening, when one still stands (see KeptCounts).
  std::optional<long long> kept() const;
  // Counts on the calling thread's connection, and keeps the count for the next opening.
  long long run() const;
};

class View {
 public:
  // from: "AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO"; the order must identify a row
  // (end it with the primary key columns).
  View(std::string from, std::vector<ViewColumn> columns, std::vector<std::string> order);

  // Adds every column of a table (filling its buffer).
  static std::vector<ViewColumn> columnsOf(const TableDef& t);

  void setOrder(std::vector<std::string> order) {
    order_ = std::move(order);
    sortTerms_.clear();
  }
  const std::vector<std::string>& order() const { return order_; }
  // The whole order reversed (a second click on a heading): every term descending, so the
  // keyset still compares whole rows and paging stays exact.
  void setDescending(bool d) { descending_ = d; }
  bool descending() const { return descending_; }
  // An SQL condition (values already quoted) applied to every page; empty for none.
  void setFilter(std::string filter) { filter_ = std::move(filter); }
  // Says that the joins after the first table of `from` are lookups: LEFT JOINs on a key of
  // the joined table, which neither add nor drop rows of the first. A page whose order names
  // that table's columns only, with no filter, is then limited on that table before the
  // joins, and counts read it alone: otherwise an engine may walk a joined table from its
  // start to reach the page (a merge join), so a page deep in the list costs its position.
  void setJoinsAreLookups(bool on) { lookups_ = on; }
  const std::string& filter() const { return filter_; }
  // A row check written in C++, run on each row after it is read into the buffers.
  void setRowCheck(std::function<bool()> check) { check_ = std::move(check); }
  bool hasRowCheck() const { return static_cast<bool>(check_); }

  // Rows after (or before, when backwards) the row `from` in the order; from the start
  // (or end) when `from` is null. Rows come in display order either way.
  std::vector<ViewRow> page(const ViewRow* from, int n, bool backwards = false);
  // The first rows whose first order columns are at or after the values given (a locator).
  std::vector<ViewRow> locate(const std::vector<std::string>& prefix, int n);
  // Counts the rows before a row (its absolute position); bounded by `limit`.
  long long position(const ViewRow& row, long long limit = 1000000000LL);
  // Counts the rows from `from` (itself included) up to `to` (left out), `from` coming first in
  // the order; bounded by `limit`. Numbers a row near one whose position is known.
  long long between(const ViewRow& from, const ViewRow& to, long long limit);
  // Counts the rows that pass the filter (row checks are the caller's).
  long long count() { return countStatement().run(); }
  CountStatement countStatement();
  // n rows from the one at `offset` in the order: a jump of the scroll bar, where walking
  // there by keyset would read every row between (the engine skips them in the index).
  std::vector<ViewRow> pageAt(long long offset, int n);

  // Puts a row's values into the record buffers of its tables.
  void load(const ViewRow& row) const;
  const std::vector<ViewColumn>& columns() const { return columns_; }
  int columnIndex(const std::string& expr) const;
  // Order values of a row (the keyset position).
  std::vector<std::string> orderValues(const ViewRow& row) const;
  std::string statement(const std::string& where, bool backwards, int n, long long offset = 0) const;

 private:
  // Counts the rows meeting `cond` (and the filter), bounded by `limit`.
  long long countWhere(std::string cond, const std::vector<std::string>& binds, long long limit);
  // A count statement's result, kept between openings while nothing is written.
  static long long keptCount(const std::string& text, const std::vector<std::string>& binds,
                             const std::function<long long()>& make);
  friend struct CountStatement;
  std::vector<ViewRow> run(const std::string& where, const std::vector<std::string>& binds, bool backwards, int n,
                           long long offset = 0);
  void readPage(const std::string& text, const std::vector<std::string>& binds, int n, std::vector<ViewRow>& out);
  std::string from_;
  bool lookups_ = false;
  // The first table of `from` when the joins are lookups and neither the filter nor the
  // order names another table's columns; empty otherwise.
  std::string lookupBase() const;
  std::vector<ViewColumn> columns_;
  std::vector<std::string> order_;
  std::vector<int> orderIdx_;
  std::vector<std::string> sortTerms_;  // the order terms as the statements compare them
  std::string filter_;
  std::function<bool()> check_;
  bool descending_ = false;
  void resolveOrder();
  bool sortsAsName(const std::string& term) const;
  std::string sortExpression(const std::string& term, int column) const;
  std::string sortTerm(size_t i) const;  // the order term as ORDER BY and the keyset compare it
  std::string keyset(const std::vector<std::string>& vals, size_t k, const char* op,
                     std::vector<std::string>& binds) const;
};

}  // namespace zade

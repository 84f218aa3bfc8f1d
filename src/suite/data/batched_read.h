// A query read a batch of rows at a time into the caller's typed column vectors: a long pass
// over many rows (a computation over a company's accumulations) pays for each row only the
// copy of the columns it asked for, not the conversion of every column to text and the filling
// of a record buffer, and holds at most one batch in memory on either engine (PostgreSQL's
// driver takes a whole result at once, so there the rows come from a server cursor).
#pragma once
#include <soci/soci.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zade {

// The caller's columns: vectors (with their null indicators) it binds as the statement's
// intos, in the select list's order.
class BatchColumns {
 public:
  virtual ~BatchColumns() = default;
  virtual void bind(soci::statement& st) = 0;  // st.exchange(soci::into(v, ind)) for each
  virtual void resize(std::size_t rows) = 0;   // every vector to this many rows
  virtual std::size_t size() const = 0;        // rows the last batch filled
};

// One column of a batch: its values and their null indicators.
template <class T>
struct BatchColumn {
  std::vector<T> values;
  std::vector<soci::indicator> nulls;
  void bind(soci::statement& st) { st.exchange(soci::into(values, nulls)); }
  void resize(std::size_t rows) {
    values.resize(rows);
    nulls.resize(rows);
  }
  // Row i's value; a null reads as a blank one (an empty text, 0).
  const T& at(std::size_t i) const {
    static const T blank{};
    return nulls[i] == soci::i_null ? blank : values[i];
  }
};

class BatchedRead {
 public:
  // Runs `select` on the thread's connection. Throws DbError.
  BatchedRead(const std::string& select, BatchColumns& columns, std::size_t batch = 5000);
  ~BatchedRead();
  BatchedRead(const BatchedRead&) = delete;
  BatchedRead& operator=(const BatchedRead&) = delete;
  // Fills the columns with the next batch (columns.size() rows); false at the end.
  bool next();

 private:
  void open();
  void close();
  std::string select_;
  BatchColumns& columns_;
  std::size_t batch_;
  std::unique_ptr<soci::statement> st_;
  std::string cursor_;  // where the dialect reads through one
  bool open_ = false, started_ = false, done_ = false;
  long generation_ = 0;
};

}  // namespace zade

// Statements prepared once and run for many rows of one table: a batch that inserts or reads
// by key thousands of rows inside one transaction pays for the statement once instead of once
// a row. Each works on the calling thread's connection, so it is made and used inside the
// batch's Transaction (which holds that connection) and dropped before it ends. Values are
// bound, as FileManager binds them; errors are the same typed DbError and ConstraintError.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "suite/data/table_def.h"

namespace soci {
class row;
class statement;
}

namespace zade {

class PreparedInsert {
 public:
  PreparedInsert(const TableDef& t, void* buffer);
  ~PreparedInsert();
  PreparedInsert(const PreparedInsert&) = delete;
  PreparedInsert& operator=(const PreparedInsert&) = delete;
  // Inserts the buffer. Throws DbError (a duplicate key: ConstraintError naming the record).
  void insert();

 private:
  const TableDef& def_;
  void* buf_;
  std::vector<const FieldDef*> fields_;
  struct Binds;  // the values and their null indicators, bound by reference
  std::unique_ptr<Binds> binds_;
  std::string text_;
  std::unique_ptr<soci::statement> st_;
};

class PreparedFetch {
 public:
  // keyName empty: the primary key. With columns named, only those are read into the buffer
  // (a batch that needs two columns of a wide table); by default every column.
  PreparedFetch(const TableDef& t, void* buffer, const std::string& keyName = "",
                const std::vector<std::string>& columns = {});
  ~PreparedFetch();
  PreparedFetch(const PreparedFetch&) = delete;
  PreparedFetch& operator=(const PreparedFetch&) = delete;
  // Reads the row whose key columns equal the buffer's; false (buffer untouched) when none.
  bool fetch();

 private:
  const TableDef& def_;
  void* buf_;
  std::vector<const FieldDef*> keys_;
  std::vector<const FieldDef*> read_;  // the columns read, in the statement's order
  std::vector<std::string> values_;
  std::string text_;
  std::unique_ptr<soci::row> row_;
  std::unique_ptr<soci::statement> st_;
};

// A query run many times with new values, each run's rows filling the table's buffer by
// position as pass-through rows do (so "SELECT * FROM AHE WHERE AHE.EMPLEADO = :v0" fills AHE).
// The values are bound, never written into the text. With columns named, the query's select
// list is those columns in that order and each row fills only them (a search run thousands of
// times that needs four columns of a wide table); the rest of the buffer is left as it was.
class PreparedSelect {
 public:
  PreparedSelect(const TableDef& t, void* buffer, std::string text, size_t values,
                 const std::vector<std::string>& columns = {});
  ~PreparedSelect();
  PreparedSelect(const PreparedSelect&) = delete;
  PreparedSelect& operator=(const PreparedSelect&) = delete;
  // Runs the query with these values (as many as the constructor was told). Throws DbError.
  void run(const std::vector<std::string>& values);
  bool next();  // fills the buffer with the next row of the last run; false at its end
  // Fills another table's buffer from the row next() gave last, from the column after this
  // table's own (SELECT AHE.*,EMP.*: EMP's columns follow AHE's), as FileManager::fillFollowing
  // does. False when the row has no such columns or the query names its columns.
  bool fillFollowing(const TableDef& t, void* buffer) const;

 private:
  const TableDef& def_;
  void* buf_;
  std::string text_;
  std::vector<std::string> values_;
  std::vector<const FieldDef*> read_;  // the columns named, in the select list's order
  std::unique_ptr<soci::row> row_;
  std::unique_ptr<soci::statement> st_;
  bool pending_ = false;  // the run's rows are not all read
};

// Rows of one table changed in batches: each row is named by the values of some of its
// columns, the first of them its key and the others, as a guard, the values the caller read,
// and `assignment` is set on the rows that still hold them (a row changed by someone else since
// it was read is left as it is). Where the engine is a trip away (PostgreSQL), a batch is one
// statement; an embedded one (SQLite) runs one statement prepared once for each row. Made and
// used inside the caller's Transaction, as the others.
class PreparedBatchUpdate {
 public:
  PreparedBatchUpdate(const TableDef& t, void* buffer, std::string assignment, const std::vector<std::string>& match,
                      size_t batch);
  ~PreparedBatchUpdate();
  PreparedBatchUpdate(const PreparedBatchUpdate&) = delete;
  PreparedBatchUpdate& operator=(const PreparedBatchUpdate&) = delete;
  // Queues the row whose match columns hold the buffer's values now; true when the batch is full.
  bool add();
  size_t pending() const { return keys_.size(); }
  // Changes the queued rows and empties the queue. Returns the places (in the order queued) of
  // the rows it did not change. Throws DbError.
  std::vector<size_t> run();

 private:
  void prepare();
  std::vector<size_t> runByRow();
  std::vector<size_t> runByArrays();
  const TableDef& def_;
  void* buf_;
  std::string assignment_;
  std::vector<const FieldDef*> match_;
  size_t batch_;
  bool arrays_;
  std::string text_;
  // The queued values, row after row: each as text and, for a number, as the number itself
  // (bound as such where the engine would read its text back less than exactly).
  std::vector<std::string> texts_;
  std::vector<double> reals_;
  std::vector<std::string> keys_;  // each queued row's key, trailing blanks off
  struct Binds;                    // the statement's values, bound by reference
  std::unique_ptr<Binds> binds_;
  std::unique_ptr<soci::statement> st_;
};

}  // namespace zade

// File managers: one per table and per thread, working on that thread's record buffer.
//
// Fetch by key, insert, update and delete use bound parameters. Pass-through SQL text runs
// as written and each row fills the table's buffer by position (so SELECT * FROM AHE,EMP
// fills AHE's columns first).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "suite/data/database.h"
#include "suite/data/table_def.h"

namespace soci { class row; class statement; }

namespace zade {

class FileManager {
 public:
  FileManager(const TableDef& t, void* buffer);
  ~FileManager();
  const TableDef& def() const { return def_; }
  void* buffer() const { return buf_; }
  void clear();  // blanks the record buffer

  // Reads the row whose key columns equal the buffer's; false (buffer untouched) when none.
  bool fetch(const std::string& keyName);
  bool fetch() { return fetch(def_.primaryKey().name); }
  // Inserts the buffer. Throws DbError (a duplicate key included).
  void insert();
  // Writes the buffer over the row last read into it. Throws ConcurrencyError when that row
  // was changed or removed by someone else since it was read.
  void update();
  // Deletes the row last read into the buffer (same check as update).
  void remove();
  // Remembers the buffer as the row read (after filling it by hand from a list row).
  void markRead();

  // Pass-through: runs the statement; rows are then taken with next(). Throws DbError.
  void sqlText(const std::string& text);
  bool next();      // fills the buffer with the next row; false at the end
  // Fills another table's buffer from the row next() gave last, from the column after this
  // table's own (SELECT * FROM AHE,EMP: EMP's columns follow AHE's), so a row the statement
  // joined is not read again by key. False when the row has no such columns.
  bool fillFollowing(const TableDef& t, void* buffer) const;
  void closeSql();  // ends the pass-through statement
  // Runs a statement that returns no rows.
  void execute(const std::string& text);

 private:
  std::vector<std::string> keyValues(const KeyDef& k) const;
  bool readCurrent(std::string& image);
  void checkUnchanged(const char* removed, const char* changed);
  const TableDef& def_;
  void* buf_;
  void* read_;  // copy of the row as last read, for the concurrency check
  bool hasRead_ = false;
  std::unique_ptr<soci::row> row_;
  std::unique_ptr<soci::statement> st_;
  std::string cursor_;  // the server cursor a pass-through statement is read from, where the dialect uses one
  bool cursorDone_ = false;
  int inBatch_ = 0;
  long generation_ = 0;  // of the connection the statement was made on
  void fetchBatch();
  void openSql(const std::string& text);
};

// The calling thread's file manager of a table.
FileManager& fileManager(const TableDef& t, void* buffer);
template <class R> FileManager& fm(R& buffer) { return fileManager(R::def(), &buffer); }
FileManager* fileManagerByCode(const std::string& code);  // nullptr when the table is not declared
// Ends the calling thread's pass-through statements: an open one keeps the thread's
// connection from going back to the pool, so this comes before the connection is released
// for good (the end of a procedure, a test's database going).
void closeThreadStatements();

// Fills a record buffer from a result row, by position from column `first`.
void fillFromRow(const TableDef& t, void* rec, const soci::row& r, size_t first = 0);
// Fills one field from column `column` of a row, as fillFromRow fills each.
void fillFieldFromRow(const FieldDef& f, void* rec, const soci::row& r, size_t column);
// What fillFieldFromRow does with a column already read, for statements that read their
// columns into values of their own: a text column's value into a text field as it keeps it
// (trailing blanks off, clipped to the width; `value` is left holding the field's old text),
// an integer column's into a number field (a date as SQLite keeps it, yyyymmdd, or a day number).
void takeColumnText(const FieldDef& f, void* rec, std::string& value);
void setIntegerColumn(const FieldDef& f, void* rec, long long value);
// Reads one column of a row as text: text as is, numbers as digits, dates as day numbers.
std::string columnText(const soci::row& r, size_t i);
// Binds a field's value for a write: dates in the dialect's form (yyyymmdd on SQLite, ISO text
// on PostgreSQL).
std::string bindText(const SqlDialect& d, const FieldDef& f, const void* rec, bool& isNull);

}  // namespace zade

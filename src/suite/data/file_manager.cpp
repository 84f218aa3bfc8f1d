/*
 * Moves table rows between the database and plain record buffers, building the SQL text from each
 * table's definition. Keyed reads and writes go through runBound(), which binds values as text;
 * pass-through SQL goes from sqlText() to openSql(), then row by row through next() until
 * closeSql(). Both paths fill records by column position, so the select list and the field order
 * must agree. The copy in read_ links reading to writing: markRead() stores it, and update() and
 * remove() compare it with the row now in the table before they touch it. Managers are kept one
 * per thread and table definition.
 */
#include "suite/data/file_manager.h"

#include <soci/soci.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "suite/core/dates.h"
#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/kept_counts.h"
#include "suite/data/statement_cache.h"

namespace zade {

namespace {

std::string dbMessage(const std::string& what, const std::exception& e) { return what + ": " + e.what(); }

// Columns come in the order of t.fields, which is the order fillFromRow() assumes; changing one
// without the other would put values in the wrong fields.
std::string selectList(const TableDef& t) {
  std::string s;
  for (size_t i = 0; i < t.fields.size(); ++i) s += (i ? "," : "") + std::string(t.fields[i].name);
  return s;
}

// Runs a statement with positional values bound as text, prepared once on the connection;
// optionally gives its first row to `onRow` while the statement still holds it. A refusal is
// thrown as the DbError `what` describes (naming the record of `t` when it is given); a pooled
// connection found dead is replaced once (retryOnFreshConnection), its statements with it.
bool runBound(const std::string& what, const std::string& text, const std::vector<std::string>& vals,
              const std::vector<bool>& nulls, const std::function<void(const soci::row&)>& onRow = {},
              const TableDef* t = nullptr, const void* rec = nullptr) {
  // The lambda may run a second time on a new connection, so the statement is prepared and its
  // values bound inside it and nothing is carried over from the first try.
  return retryOnFreshConnection([&] {
    try {
      StatementUse st(text, vals.size(), static_cast<bool>(onRow));
      // A nulls list shorter than vals means the remaining values are not null, which is why the
      // keyed reads can pass an empty one.
      for (size_t i = 0; i < vals.size(); ++i) st.value(i, vals[i], i < nulls.size() && nulls[i]);
      bool got = st.execute(true);
      // Without onRow the result is true whenever the statement ran; it does not tell whether a
      // row was changed.
      if (!onRow) return true;
      if (got) onRow(st.row());
      return got;
    } catch (const DbError&) {
      // A DbError already carries its own description, so it passes through unwrapped; the handler
      // below would otherwise catch it and describe it twice.
      throw;
    } catch (const std::exception& e) {
      throwDbError(dbMessage(what, e), e, text, t, rec);
    }
  });
}

}  // namespace

// A null gives the same empty text as a blank column, and so does a column type not listed here.
std::string columnText(const soci::row& r, size_t i) {
  if (r.get_indicator(i) == soci::i_null) return "";
  const soci::column_properties& p = r.get_properties(i);
  switch (p.get_data_type()) {
    case soci::dt_string: return rtrim(r.get<std::string>(i));
    case soci::dt_double: return numberText(r.get<double>(i));
    case soci::dt_integer: return std::to_string(r.get<int>(i));
    case soci::dt_long_long: return std::to_string(r.get<long long>(i));
    case soci::dt_unsigned_long_long: return std::to_string(r.get<unsigned long long>(i));
    case soci::dt_date: {
      std::tm t = r.get<std::tm>(i);
      // std::tm counts years from 1900 and months from 0, so 124, 0, 31 becomes dateOf(2024, 1,
      // 31); the result is written as that day number, not as a calendar date.
      return std::to_string(dateOf(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
    }
    default: return "";
  }
}

namespace {
// SQLite keeps yyyymmdd; a value that is not one is taken as a day number already.
Date storedDate(long long v) { return v > 10000000 ? fromYmd(static_cast<int32_t>(v)) : static_cast<Date>(v); }
}  // namespace

// As setFieldText(columnText()) would set it, without the two intermediate copies: every text
// column of every row read comes through here.
void takeColumnText(const FieldDef& f, void* rec, std::string& value) {
  std::string& to = *static_cast<std::string*>(f.at(rec));
  // Swapping hands over the string's storage instead of copying it, so the caller's value holds
  // the field's former text afterwards and must be set again before it is reused.
  to.swap(value);
  size_t e = to.size();
  while (e > 0 && to[e - 1] == ' ') --e;
  // Blanks are trimmed before the width is applied: with a width of 4, "ANA   " becomes "ANA" and
  // "MARIANA" becomes "MARI".
  to.resize(std::min(e, static_cast<size_t>(f.width)));
}

// As setFieldText(columnText()) would set it, without writing the value out as text and
// reading it back (a row's codes and dates are integers).
void setIntegerColumn(const FieldDef& f, void* rec, long long v) {
  // The field's kind decides the type behind the pointer: a double for Real, a 32-bit integer
  // otherwise. Text fields hold a std::string and must not come here; fillFieldFromRow() checks
  // that first.
  void* p = f.at(rec);
  if (f.kind == FieldKind::Real) *static_cast<double*>(p) = static_cast<double>(v);
  else if (f.kind == FieldKind::Date) *static_cast<int32_t*>(p) = storedDate(v);
  else *static_cast<int32_t*>(p) = static_cast<int32_t>(static_cast<double>(v));
}

// Tries the direct conversions first, where the column's type suits the field's kind, and goes
// through text only for the other pairs. A date field read from a text column "20240131" goes
// through columnText() and atoll to storedDate(), so it ends as the same day number as an integer
// column would give.
void fillFieldFromRow(const FieldDef& f, void* rec, const soci::row& r, size_t ci) {
  if (r.get_indicator(ci) == soci::i_null) {
    // The field is overwritten even for a null; skipping it would leave the previous row's value
    // in a reused buffer.
    setFieldText(f, rec, "");
    return;
  }
  auto type = r.get_properties(ci).get_data_type();
  if (f.kind == FieldKind::Text && type == soci::dt_string) {
    std::string v = r.get<std::string>(ci);
    takeColumnText(f, rec, v);
    return;
  }
  if (f.kind != FieldKind::Text && (type == soci::dt_integer || type == soci::dt_long_long)) {
    setIntegerColumn(f, rec, type == soci::dt_integer ? r.get<int>(ci) : r.get<long long>(ci));
    return;
  }
  if (f.kind == FieldKind::Date) {
    if (type == soci::dt_date) {
      std::tm tm = r.get<std::tm>(ci);
      *static_cast<int32_t*>(f.at(rec)) = dateOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    } else {
      *static_cast<int32_t*>(f.at(rec)) = storedDate(std::atoll(columnText(r, ci).c_str()));
    }
  } else if (f.kind == FieldKind::Real && type == soci::dt_double) {
    *static_cast<double*>(f.at(rec)) = r.get<double>(ci);
  } else {
    setFieldText(f, rec, columnText(r, ci));
  }
}

void fillFromRow(const TableDef& t, void* rec, const soci::row& r, size_t first) {
  size_t n = r.size();
  // Stops at the shorter of the fields and the columns left, so a row with too few columns leaves
  // the last fields as they were. With first = 10, field 0 takes column 10.
  for (size_t fi = 0; fi < t.fields.size() && first + fi < n; ++fi) fillFieldFromRow(t.fields[fi], rec, r, first + fi);
}

std::string bindText(const SqlDialect& d, const FieldDef& f, const void* rec, bool& isNull) {
  isNull = false;
  // The const_cast only serves f.at(), which is given a non-const pointer; the record is read
  // here, not changed.
  if (f.kind == FieldKind::Date) return d.dateValue(*static_cast<int32_t*>(f.at(const_cast<void*>(rec))));
  return fieldText(f, rec);
}

// The manager refers to the definition and the buffer without owning them, so both must outlive
// it; read_ is its own record, released with def_.destroy() in the destructor.
FileManager::FileManager(const TableDef& t, void* buffer) : def_(t), buf_(buffer), read_(t.create()) {}
FileManager::~FileManager() {
  if (!cursor_.empty() && hasDatabase()) {
    try {
      // An exception leaving a destructor would end the program, so a failure to close the cursor
      // is only logged.
      closeSql();
    } catch (const std::exception& e) {
      logWarning(std::string("No se pudo cerrar el cursor de ") + def_.code + ": " + e.what());
    }
  }
  // The statement goes before the row because it was prepared to write into that row.
  st_.reset();
  row_.reset();
  def_.destroy(read_);
}

void FileManager::clear() { def_.clear(buf_); }

std::vector<std::string> FileManager::keyValues(const KeyDef& k) const {
  std::vector<std::string> v;
  for (const auto& c : k.columns) {
    const FieldDef* f = def_.field(c);
    bool n;
    // One value is pushed for each key column, even one without a field, so that the positions
    // keep matching :v0, :v1 and so on in fetch().
    v.push_back(f ? bindText(database().dialect(), *f, buf_, n) : "");
  }
  return v;
}

bool FileManager::fetch(const std::string& keyName) {
  const KeyDef* k = def_.key(keyName);
  if (!k) throw std::runtime_error("Llave desconocida " + def_.code + ":" + keyName);
  std::string text = "SELECT " + selectList(def_) + " FROM " + def_.code + " WHERE ";
  for (size_t i = 0; i < k->columns.size(); ++i)
    text += (i ? " AND " : "") + k->columns[i] + " = :v" + std::to_string(i);
  text = database().dialect().firstRowOnly(text);
  // The buffer supplies the key values and is filled only when a row arrives; on a miss the buffer
  // and the copy in read_ both stay as they were.
  if (!runBound("Error leyendo " + def_.code, text, keyValues(*k), {},
                [&](const soci::row& r) { fillFromRow(def_, buf_, r); }))
    return false;
  markRead();
  return true;
}

// Sets the baseline that checkUnchanged() compares with, so call it only when the buffer matches
// the stored row; marking edited values would make the next update() see a conflict.
void FileManager::markRead() {
  def_.copy(read_, buf_);
  hasRead_ = true;
}

void FileManager::insert() {
  std::string cols, marks;
  std::vector<std::string> vals;
  std::vector<bool> nulls;
  const SqlDialect& e = database().dialect();
  int n = 0;
  for (const auto& f : def_.fields) {
    // Columns that are not writable are left out, and n counts only those kept, so the markers
    // stay consecutive and match the positions in vals.
    if (!def_.writable(f)) continue;
    cols += (n ? "," : "") + std::string(f.name);
    marks += (n ? "," : "") + std::string(":v") + std::to_string(n);
    bool isNull;
    vals.push_back(bindText(e, f, buf_, isNull));
    nulls.push_back(isNull);
    ++n;
  }
  std::string text = "INSERT INTO " + def_.code + " (" + cols + ") VALUES (" + marks + ")";
  // The guard must stay alive while runBound() executes, since it is what sends the statement to
  // the primary.
  PrimaryOnly write;
  runBound("No se pudo agregar el registro en " + def_.code, text, vals, nulls, {}, &def_, buf_);
  noteWrite();
  markRead();
}

// Must run inside the caller's transaction: the lock that lockForUpdate() may add lasts only until
// that ends, and it keeps others from changing the row between the comparison and the write.
bool FileManager::readCurrent(std::string& image) {
  const KeyDef& k = def_.primaryKey();
  std::string text = "SELECT " + selectList(def_) + " FROM " + def_.code + " WHERE ";
  for (size_t i = 0; i < k.columns.size(); ++i)
    text += (i ? " AND " : "") + k.columns[i] + " = :v" + std::to_string(i);
  text += database().dialect().lockForUpdate();
  // The key of the row as it was read, not as the user may have changed it.
  std::vector<std::string> vals;
  for (const auto& c : k.columns) {
    bool n;
    vals.push_back(bindText(database().dialect(), *def_.field(c), read_, n));
  }
  return runBound("Error leyendo " + def_.code, text, vals, {}, [&](const soci::row& r) {
    // The row goes into a temporary record so that the user's edits in buf_ and the baseline in
    // read_ are both kept. Passing through the same field conversions also makes its image
    // comparable with that of read_.
    void* tmp = def_.create();
    fillFromRow(def_, tmp, r);
    image = recordImage(def_, tmp, 1 << 16);
    def_.destroy(tmp);
  });
}

// Refuses to write over a row that someone else changed or removed since this thread read it.
void FileManager::checkUnchanged(const char* removed, const char* changed) {
  // With no row read there is no baseline, so the write goes ahead unchecked, using the buffer's
  // key.
  if (!hasRead_) return;
  std::string current;
  if (!readCurrent(current)) throw ConcurrencyError(removed, true);
  if (current != recordImage(def_, read_, 1 << 16)) throw ConcurrencyError(changed, false);
}

void FileManager::update() {
  const SqlDialect& e = database().dialect();
  const KeyDef& k = def_.primaryKey();
  // Opened before the check so that the locked read and the UPDATE belong to one transaction.
  Transaction tr;
  checkUnchanged("El registro fue borrado por otro usuario mientras se editaba.",
                 "El registro fue cambiado por otro usuario mientras se editaba.");
  std::string text = "UPDATE " + def_.code + " SET ";
  std::vector<std::string> vals;
  std::vector<bool> nulls;
  int n = 0;
  for (const auto& f : def_.fields) {
    if (!def_.writable(f)) continue;
    bool isNull;
    text += (n ? "," : "") + std::string(f.name) + " = :v" + std::to_string(n);
    vals.push_back(bindText(e, f, buf_, isNull));
    nulls.push_back(isNull);
    ++n;
  }
  text += " WHERE ";
  // The WHERE clause uses the key as it was read, so a key edited in the buffer still finds its
  // old row while SET writes the new key.
  const void* keySrc = hasRead_ ? read_ : buf_;
  for (size_t i = 0; i < k.columns.size(); ++i) {
    bool isNull;
    // Numbering continues after the SET values: with five writable fields and one key column, SET
    // uses :v0 to :v4 and the key is :v5.
    text += (i ? " AND " : "") + k.columns[i] + " = :v" + std::to_string(n++);
    vals.push_back(bindText(e, *def_.field(k.columns[i]), keySrc, isNull));
    nulls.push_back(false);
  }
  PrimaryOnly write;
  runBound("No se pudo cambiar el registro en " + def_.code, text, vals, nulls, {}, &def_, buf_);
  tr.commit();
  // Moved only after the commit succeeds; after a failure the baseline is still the row as last
  // read.
  markRead();
}

void FileManager::remove() {
  const SqlDialect& e = database().dialect();
  const KeyDef& k = def_.primaryKey();
  Transaction tr;
  checkUnchanged("El registro fue borrado por otro usuario.", "El registro fue cambiado por otro usuario; no se borró.");
  std::string text = "DELETE FROM " + def_.code + " WHERE ";
  std::vector<std::string> vals;
  const void* keySrc = hasRead_ ? read_ : buf_;
  for (size_t i = 0; i < k.columns.size(); ++i) {
    bool isNull;
    text += (i ? " AND " : "") + k.columns[i] + " = :v" + std::to_string(i);
    vals.push_back(bindText(e, *def_.field(k.columns[i]), keySrc, isNull));
  }
  PrimaryOnly write;
  runBound("No se pudo borrar el registro en " + def_.code, text, vals, {}, {}, &def_, buf_);
  tr.commit();
  // The row is gone, so the old copy must not serve as the baseline for a later write.
  hasRead_ = false;
}

namespace {
// Shared by all threads and atomic, so two cursors opened in this process do not get the same
// name.
std::atomic<long> gCursorSerial{0};
bool isQuery(const std::string& text) {
  // Only the first 16 characters are examined, after trimming and in upper case: "  select * from
  // AHE" counts as a query. Anything else is treated as a write by openSql(), which sends it to
  // the primary, reads it without a cursor and calls noteWrite().
  std::string t = upper(trim(text.substr(0, 16)));
  return startsWith(t, "SELECT") || startsWith(t, "WITH");
}
}  // namespace

// Rows taken from a server cursor at a time, where the dialect reads through one.
static constexpr int kCursorBatch = 500;

void FileManager::sqlText(const std::string& text) {
  closeSql();
  // Nothing of this statement is open before it runs: a connection lost before its first row
  // is replaced once, as for any single statement.
  if (connectionIdle()) {
    try {
      openSql(text);
      return;
    } catch (const DbError& e) {
      if (!e.connectionLost) throw;
    }
    dropThreadConnection();
  }
  openSql(text);
}

void FileManager::openSql(const std::string& text) {
  // A statement that writes is made on the primary, whatever work the thread is doing.
  PrimaryOnly write(!isQuery(text));
  // Created before anything can fail on the server, because closeSql() takes a manager with
  // neither row nor statement as closed and would skip the cursor.
  row_ = std::make_unique<soci::row>();
  sql();  // the connection first: taking it may drop one left from another database
  // Taken after sql(), which may have changed the connection; closeSql() uses it to tell whether
  // that connection still exists.
  generation_ = connectionGeneration();
  statementOpened();
  try {
    if (database().dialect().readsThroughCursor() && isQuery(text)) {
      cursor_ = "zade_c" + std::to_string(++gCursorSerial);
      sql() << database().dialect().declareCursor(cursor_, text);
      cursorDone_ = false;
      fetchBatch();
    } else {
      st_ = std::make_unique<soci::statement>((sql().prepare << text, soci::into(*row_)));
      // Executes without fetching, so the first row is still waiting for next().
      st_->execute(false);
      if (!isQuery(text)) noteWrite();
    }
  } catch (const std::exception& e) {
    closeSql();
    throwDbError(dbMessage("Error en la sentencia SQL", e), e, text);
  }
}

void FileManager::fetchBatch() {
  // The old statement writes into the old row, so it is dropped before that row is replaced.
  st_.reset();
  row_ = std::make_unique<soci::row>();
  st_ = std::make_unique<soci::statement>(
      (sql().prepare << database().dialect().fetchFromCursor(cursor_, kCursorBatch), soci::into(*row_)));
  st_->execute(false);
  inBatch_ = 0;
}

bool FileManager::next() {
  if (!st_) return false;
  bool got;
  try {
    got = st_->fetch();
    if (!got && !cursor_.empty() && !cursorDone_) {
      // A short batch was the last one; a full one may have more behind it.
      if (inBatch_ < kCursorBatch) {
        cursorDone_ = true;
      } else {
        fetchBatch();
        got = st_->fetch();
        if (!got) cursorDone_ = true;
      }
    }
  } catch (const std::exception& e) {
    closeSql();
    throwDbError(dbMessage("Error leyendo filas", e), e);
  }
  if (!got) {
    // Closing at the end also drops row_, so fillFollowing() works only until next() returns
    // false; the buffer keeps the last row.
    closeSql();
    return false;
  }
  ++inBatch_;
  fillFromRow(def_, buf_, *row_);
  markRead();
  return true;
}

bool FileManager::fillFollowing(const TableDef& t, void* buffer) const {
  // With 10 fields in this table and 6 in the other, the row needs at least 16 columns, and the
  // other table is filled from column 10.
  if (!st_ || !row_ || row_->size() < def_.fields.size() + t.fields.size()) return false;
  fillFromRow(t, buffer, *row_, def_.fields.size());
  return true;
}

void FileManager::closeSql() {
  if (!st_ && !row_) return;
  // A changed generation means the session under the statement no longer exists, so neither the
  // statement nor the server cursor may be closed through it.
  if (!connectionLive(generation_)) {
    // The connection this statement was made on is gone: it can only be let go of.
    (void)st_.release();
    (void)row_.release();
    cursor_.clear();
    return;
  }
  st_.reset();
  row_.reset();
  if (!cursor_.empty()) {
    // Closed after the statement that fetches from it has been released.
    closeServerCursor(cursor_, generation_);
    cursor_.clear();
  }
  // Balances statementOpened() in openSql(); while the count is off, the thread's connection would
  // look busy.
  statementClosed(generation_);
}

void FileManager::execute(const std::string& text) {
  PrimaryOnly write;
  retryOnFreshConnection([&] {
    try {
      sql() << text;
    } catch (const std::exception& e) {
      throwDbError(dbMessage("Error en la sentencia SQL", e), e, text);
    }
  });
  // Outside the retried lambda, so it runs once and only after the statement succeeded.
  noteWrite();
}

namespace {
// Keyed by the definition's address, so two definitions with equal contents would still have
// separate managers.
thread_local std::unordered_map<const TableDef*, std::unique_ptr<FileManager>> tManagers;
}

FileManager& fileManager(const TableDef& t, void* buffer) {
  auto& p = tManagers[&t];
  // A different buffer replaces the manager, which ends its open statement and baseline and leaves
  // earlier references to it dangling; do not keep a reference across calls that use another
  // buffer.
  if (!p || p->buffer() != buffer) p = std::make_unique<FileManager>(t, buffer);
  return *p;
}

void closeThreadStatements() {
  // Only the statements are ended; the managers stay in the map with the copies of their last
  // rows.
  for (auto& [def, f] : tManagers)
    if (f) f->closeSql();
}

FileManager* fileManagerByCode(const std::string& code) {
  const TableDef* t = findTable(code);
  return t ? &fileManager(*t, t->threadBuffer()) : nullptr;
}

}  // namespace zade

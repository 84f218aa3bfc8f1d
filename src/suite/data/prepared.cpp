/*
 * Each class here composes its SQL text in the constructor or is handed it, and puts off preparing
 * it until the first run, on the connection sql() gives at that moment. SOCI binds by reference,
 * so a later run only writes new values into the same strings and numbers and executes again;
 * those containers must not move or grow while the statement lives. Table buffers are the other
 * shared ground: inserts, fetches and queued updates take their values from them, and reads fill
 * them. When a run fails, the statement is dropped before the error goes out through throwDbError,
 * so the next call prepares a new one.
 */
#include "suite/data/prepared.h"

#include <soci/soci.h>

#include <algorithm>
#include <unordered_map>

#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/data/file_manager.h"
#include "suite/data/kept_counts.h"

namespace zade {

namespace {

// The fields of the columns named; every field when none is named.
std::vector<const FieldDef*> namedFields(const TableDef& t, const std::vector<std::string>& columns, bool all) {
  std::vector<const FieldDef*> out;
  // `all` settles what an empty list means: PreparedFetch asks for every field, while
  // PreparedSelect takes an empty result as "whole rows by position" and PreparedBatchUpdate
  // refuses it.
  if (columns.empty()) {
    if (all)
      for (const auto& f : t.fields) out.push_back(&f);
    return out;
  }
  for (const auto& c : columns) {
    const FieldDef* f = t.field(c);
    if (!f) throw std::runtime_error("Campo inexistente " + t.code + ":" + c);
    out.push_back(f);
  }
  return out;
}

// Binds the values after the statement's columns, by reference (the vector keeps its size
// while the statement lives), and prepares it.
void bindAndPrepare(soci::statement& st, std::vector<std::string>& values, const std::string& text) {
  // Values are matched to the marks by position, so values[0] goes to the first mark. Any into()
  // must be exchanged before this call, because define_and_bind() ties up whatever has been
  // exchanged so far.
  for (auto& v : values) st.exchange(soci::use(v));
  st.alloc();
  st.prepare(text);
  st.define_and_bind();
}

// A statement that reads whole rows into `row`; both are left set only when it is ready.
void prepareRowRead(const std::string& text, std::vector<std::string>& values, std::unique_ptr<soci::row>& row,
                    std::unique_ptr<soci::statement>& st) {
  // Both are built in locals, so a failed prepare leaves the caller's pointers as they were.
  // Moving the unique_ptr does not move the row itself, and the statement's reference to it stays
  // good.
  auto r = std::make_unique<soci::row>();
  auto prepared = std::make_unique<soci::statement>(sql());
  prepared->exchange(soci::into(*r));
  bindAndPrepare(*prepared, values, text);
  row = std::move(r);
  st = std::move(prepared);
}

// Column i of the row into field i of the list, each through the same conversion as a whole row.
void fillNamed(const std::vector<const FieldDef*>& fields, void* rec, const soci::row& r) {
  for (size_t i = 0; i < fields.size() && i < r.size(); ++i) fillFieldFromRow(*fields[i], rec, r, i);
}

}  // namespace

// Place i of both vectors belongs to fields_[i] and to the mark :v followed by i.
struct PreparedInsert::Binds {
  std::vector<std::string> values;
  std::vector<soci::indicator> nulls;
};

PreparedInsert::PreparedInsert(const TableDef& t, void* buffer) : def_(t), buf_(buffer) {
  std::string cols, marks;
  for (const auto& f : def_.fields) {
    // A field that is not writable takes no number, since the marks count fields_ and not the
    // table's fields. With A, X and B where X is not writable, the text gets "A,B" and ":v0,:v1".
    if (!def_.writable(f)) continue;
    cols += (fields_.empty() ? "" : ",") + std::string(f.name);
    marks += (fields_.empty() ? "" : ",") + std::string(":v") + std::to_string(fields_.size());
    fields_.push_back(&f);
  }
  text_ = "INSERT INTO " + def_.code + " (" + cols + ") VALUES (" + marks + ")";
  // Bound by reference: the vectors keep their size from here on.
  binds_ = std::make_unique<Binds>();
  binds_->values.assign(fields_.size(), std::string());
  binds_->nulls.assign(fields_.size(), soci::i_ok);
}

PreparedInsert::~PreparedInsert() = default;

void PreparedInsert::insert() {
  const SqlDialect& d = database().dialect();
  for (size_t i = 0; i < fields_.size(); ++i) {
    bool isNull = false;
    // The buffer is read anew at each insert, so the caller changes the record in place between
    // calls. The string is assigned into its existing place, which the statement already points
    // to.
    binds_->values[i] = bindText(d, *fields_[i], buf_, isNull);
    binds_->nulls[i] = isNull ? soci::i_null : soci::i_ok;
  }
  try {
    if (!st_) {
      // The guard covers only the preparation, where sql() is asked for the connection; later
      // inserts run on the connection the statement was made with.
      PrimaryOnly write;
      auto st = std::make_unique<soci::statement>(sql());
      for (size_t i = 0; i < binds_->values.size(); ++i) st->exchange(soci::use(binds_->values[i], binds_->nulls[i]));
      st->alloc();
      st->prepare(text_);
      st->define_and_bind();
      // Kept only once fully prepared, so a set st_ can be executed without further checks.
      st_ = std::move(st);
    }
    st_->execute(true);
    noteWrite();
  } catch (const std::exception& ex) {
    // A statement that failed is not run again.
    st_.reset();
    throwDbError("No se pudo agregar el registro en " + def_.code + ": " + ex.what(), ex, text_, &def_, buf_);
  }
}

PreparedFetch::PreparedFetch(const TableDef& t, void* buffer, const std::string& keyName,
                             const std::vector<std::string>& columns)
    : def_(t), buf_(buffer) {
  const KeyDef* k = keyName.empty() ? &def_.primaryKey() : def_.key(keyName);
  if (!k) throw std::runtime_error("Llave desconocida " + def_.code + ":" + keyName);
  read_ = namedFields(def_, columns, true);
  std::string list;
  for (size_t i = 0; i < read_.size(); ++i) list += (i ? "," : "") + std::string(read_[i]->name);
  text_ = "SELECT " + list + " FROM " + def_.code + " WHERE ";
  // The key columns and their marks go in the same order as keys_, which fetch() relies on when it
  // fills values_. A key of A and B gives "A = :v0 AND B = :v1".
  for (size_t i = 0; i < k->columns.size(); ++i) {
    text_ += (i ? " AND " : "") + k->columns[i] + " = :v" + std::to_string(i);
    keys_.push_back(def_.field(k->columns[i]));
  }
  text_ = database().dialect().firstRowOnly(text_);
  values_.assign(keys_.size(), std::string());
}

PreparedFetch::~PreparedFetch() = default;

bool PreparedFetch::fetch() {
  const SqlDialect& d = database().dialect();
  for (size_t i = 0; i < keys_.size(); ++i) {
    bool isNull = false;
    // Key values are bound without a null indicator, so what is compared is the text bindText
    // returns.
    values_[i] = bindText(d, *keys_[i], buf_, isNull);
  }
  bool got = false;
  try {
    if (!st_) prepareRowRead(text_, values_, row_, st_);
    got = st_->execute(true);
  } catch (const std::exception& e) {
    // The statement goes before the row it was bound to.
    st_.reset();
    row_.reset();
    throwDbError("Error leyendo " + def_.code + ": " + e.what(), e, text_);
  }
  if (!got) return false;
  if (read_.size() == def_.fields.size()) {
    fillFromRow(def_, buf_, *row_);
    return true;
  }
  fillNamed(read_, buf_, *row_);
  return true;
}

struct PreparedSelect::Typed {
  // Each named column's value goes to its field's kind of slot: place i of the list is slot[i]
  // of texts, reals or whole numbers. The vectors keep their sizes while the statement lives.
  std::vector<std::string> texts;
  // Only whole numbers and reals are held as numbers; a date column never reaches these slots,
  // since run() reads such a list through a soci::row.
  std::vector<double> reals;
  std::vector<long long> wholes;
  std::vector<soci::indicator> nulls;
  std::vector<size_t> slot;
};

PreparedSelect::PreparedSelect(const TableDef& t, void* buffer, std::string text, size_t values,
                               const std::vector<std::string>& columns)
    : def_(t), buf_(buffer), text_(std::move(text)), values_(values), read_(namedFields(t, columns, false)) {}

PreparedSelect::~PreparedSelect() = default;

void PreparedSelect::prepareTyped() {
  auto t = std::make_unique<Typed>();
  size_t texts = 0, reals = 0, wholes = 0;
  // Each kind counts its own places. Columns of kinds Text, Real, Text and a whole number get
  // slots 0, 0, 1 and 0, with two texts, one real and one whole number to make room for.
  for (const FieldDef* f : read_)
    t->slot.push_back(f->kind == FieldKind::Text ? texts++ : f->kind == FieldKind::Real ? reals++ : wholes++);
  // All sizes are set before the first into() below takes a reference to an element; growing a
  // vector afterwards would leave the statement writing to freed memory.
  t->texts.resize(texts);
  t->reals.resize(reals);
  t->wholes.resize(wholes);
  t->nulls.resize(read_.size());
  auto prepared = std::make_unique<soci::statement>(sql());
  for (size_t i = 0; i < read_.size(); ++i) {
    size_t k = t->slot[i];
    switch (read_[i]->kind) {
      case FieldKind::Text: prepared->exchange(soci::into(t->texts[k], t->nulls[i])); break;
      case FieldKind::Real: prepared->exchange(soci::into(t->reals[k], t->nulls[i])); break;
      default: prepared->exchange(soci::into(t->wholes[k], t->nulls[i])); break;
    }
  }
  bindAndPrepare(*prepared, values_, text_);
  typed_ = std::move(t);
  st_ = std::move(prepared);
}

void PreparedSelect::run(const std::vector<std::string>& values) {
  if (values.size() != values_.size()) throw std::logic_error("PreparedSelect: valores distintos de los marcados");
  // Copied element by element into the strings already bound; values_ itself is never replaced or
  // resized.
  for (size_t i = 0; i < values.size(); ++i) values_[i] = values[i];
  try {
    if (!st_) {
      bool dated =
          std::any_of(read_.begin(), read_.end(), [](const FieldDef* f) { return f->kind == FieldKind::Date; });
      // Whole rows and lists with a date go through soci::row and its conversions; other named
      // lists are read straight into typed slots. The choice is made once per preparation, and
      // next() tells the paths apart by typed_.
      if (read_.empty() || dated) prepareRowRead(text_, values_, row_, st_);
      else prepareTyped();
    }
    // Executes without fetching, so even the first row waits for next(). A query with no rows
    // still sets pending_, and the first next() then finds the end.
    st_->execute(false);
    pending_ = true;
  } catch (const std::exception& e) {
    st_.reset();
    row_.reset();
    typed_.reset();
    pending_ = false;
    throwDbError("Error leyendo " + def_.code + ": " + e.what(), e, text_);
  }
}

bool PreparedSelect::next() {
  // Once the end was reached, further calls answer false without fetching again, until run()
  // starts anew.
  if (!st_ || !pending_) return false;
  try {
    pending_ = st_->fetch();
  } catch (const std::exception& e) {
    st_.reset();
    row_.reset();
    typed_.reset();
    pending_ = false;
    throwDbError("Error leyendo " + def_.code + ": " + e.what(), e, text_);
  }
  if (!pending_) return false;
  if (typed_) fillTyped();
  else if (read_.empty()) fillFromRow(def_, buf_, *row_);
  else fillNamed(read_, buf_, *row_);
  return true;
}

// As fillFieldFromRow sets each field (a null as an empty value).
void PreparedSelect::fillTyped() {
  Typed& t = *typed_;
  for (size_t i = 0; i < read_.size(); ++i) {
    const FieldDef& f = *read_[i];
    // Tested before the slot is read, because a null column brings no value of its own and the
    // slot may hold an earlier row's.
    if (t.nulls[i] == soci::i_null) {
      setFieldText(f, buf_, "");
      continue;
    }
    size_t k = t.slot[i];
    switch (f.kind) {
      // The statement writes its next value over the field's old text.
      case FieldKind::Text: takeColumnText(f, buf_, t.texts[k]); break;
      case FieldKind::Real: *static_cast<double*>(f.at(buf_)) = t.reals[k]; break;
      default: setIntegerColumn(f, buf_, t.wholes[k]); break;
    }
  }
}

bool PreparedSelect::fillFollowing(const TableDef& t, void* buffer) const {
  // With 10 fields in this table and 4 in the other, the row needs at least 14 columns and filling
  // starts at column 10. After next() has returned false, pending_ is off and nothing is filled.
  if (!read_.empty() || !row_ || !pending_ || row_->size() < def_.fields.size() + t.fields.size()) return false;
  fillFromRow(t, buffer, *row_, def_.fields.size());
  return true;
}

struct PreparedBatchUpdate::Binds {
  std::vector<std::string> texts;
  std::vector<double> reals;
  std::vector<std::string> changed;  // the keys an array statement gives back
};

PreparedBatchUpdate::PreparedBatchUpdate(const TableDef& t, void* buffer, std::string assignment,
                                         const std::vector<std::string>& match, size_t batch)
    : def_(t), buf_(buffer), assignment_(std::move(assignment)), match_(namedFields(t, match, false)),
      batch_(batch ? batch : 1), arrays_(database().dialect().batchUpdateTakesArrays()) {
  // At least one column is required: add() takes the first one's text as the row's key.
  if (match_.empty()) throw std::logic_error("PreparedBatchUpdate: sin columnas que nombren las filas");
  if (arrays_) {
    text_ = database().dialect().arrayUpdate(def_, assignment_, match_);
  } else {
    text_ = "UPDATE " + def_.code + " SET " + assignment_ + " WHERE ";
    for (size_t j = 0; j < match_.size(); ++j)
      text_ += (j ? " AND " : "") + std::string(match_[j]->name) + " = :v" + std::to_string(j);
  }
  texts_.reserve(batch_ * match_.size());
  reals_.reserve(batch_ * match_.size());
  keys_.reserve(batch_);
}

PreparedBatchUpdate::~PreparedBatchUpdate() = default;

// The queue is flat: with k match columns, column j of row r is at r * k + j. For k = 2, the third
// row takes places 4 and 5, and its key is read from place 4.
bool PreparedBatchUpdate::add() {
  const SqlDialect& d = database().dialect();
  for (const FieldDef* f : match_) {
    bool isNull = false;
    bool real = f->kind == FieldKind::Real;
    // A number bound as such needs no text.
    texts_.push_back(real && !arrays_ ? std::string() : bindText(d, *f, buf_, isNull));
    // Both lists get a place for every column, used or not, so that one index serves the two.
    reals_.push_back(real ? *static_cast<double*>(f->at(buf_)) : 0);
  }
  keys_.push_back(rtrim(texts_[texts_.size() - match_.size()]));
  // A full batch is only reported; the caller has to call run(), and nothing here stops it from
  // queueing more.
  return keys_.size() >= batch_;
}

void PreparedBatchUpdate::prepare() {
  if (st_) return;
  size_t k = match_.size();
  binds_ = std::make_unique<Binds>();
  // Sized before binding, since the statement keeps references to the single elements.
  binds_->texts.resize(k);
  binds_->reals.resize(k);
  PrimaryOnly write;
  auto st = std::make_unique<soci::statement>(sql());
  if (arrays_) {
    // Room for every changed row's key in one fetch.
    binds_->changed.resize(batch_ + 1);
    st->exchange(soci::into(binds_->changed));
  }
  for (size_t j = 0; j < k; ++j) {
    // A number goes as the number: SQLite reads some texts of 17 digits back one unit off.
    if (!arrays_ && match_[j]->kind == FieldKind::Real) st->exchange(soci::use(binds_->reals[j]));
    else st->exchange(soci::use(binds_->texts[j]));
  }
  st->alloc();
  st->prepare(text_);
  st->define_and_bind();
  st_ = std::move(st);
}

// The queue is emptied on success and on failure alike, so after an error the rows must be queued
// again to be retried.
std::vector<size_t> PreparedBatchUpdate::run() {
  std::vector<size_t> missed;
  if (keys_.empty()) return missed;
  try {
    prepare();
    missed = arrays_ ? runByArrays() : runByRow();
  } catch (const std::exception& e) {
    // A statement that failed is not run again.
    st_.reset();
    binds_.reset();
    texts_.clear();
    reals_.clear();
    keys_.clear();
    throwDbError("No se pudo cambiar el registro en " + def_.code + ": " + e.what(), e, text_);
  }
  texts_.clear();
  reals_.clear();
  keys_.clear();
  return missed;
}

std::vector<size_t> PreparedBatchUpdate::runByRow() {
  std::vector<size_t> missed;
  size_t k = match_.size();
  for (size_t r = 0; r < keys_.size(); ++r) {
    for (size_t j = 0; j < k; ++j) {
      binds_->texts[j] = std::move(texts_[r * k + j]);
      binds_->reals[j] = reals_[r * k + j];
    }
    st_->execute(true);
    // No affected row means that no row holds all the queued values any longer, so its place is
    // reported as missed.
    if (st_->get_affected_rows() != 1) missed.push_back(r);
  }
  noteWrite();
  return missed;
}

std::vector<size_t> PreparedBatchUpdate::runByArrays() {
  std::vector<size_t> missed;
  const SqlDialect& d = database().dialect();
  size_t rows = keys_.size(), k = match_.size();
  std::vector<std::string> column(rows);
  for (size_t j = 0; j < k; ++j) {
    // Turns the queue from rows into columns, one array value for each mark. With 3 rows and k =
    // 2, column 1 gathers places 1, 3 and 5.
    for (size_t r = 0; r < rows; ++r) column[r] = std::move(texts_[r * k + j]);
    binds_->texts[j] = d.arrayValue(column);
  }
  // Never a vector of one place: the drivers read one row into it as if it were none.
  binds_->changed.resize(std::max<size_t>(rows, batch_) + 1);
  // There is more room than queued rows, so one fetch can take all their keys; SOCI then shrinks
  // the vector to the number received.
  st_->execute(true);
  noteWrite();
  if (binds_->changed.size() == rows) return missed;
  std::unordered_map<std::string, int> back;
  // Keys are counted rather than just noted, so repeats are matched one for one. If A, A, B were
  // queued and A, B come back, the second A finds its count at 0 and place 1 is missed.
  for (auto& key : binds_->changed) ++back[rtrim(key)];
  for (size_t i = 0; i < rows; ++i) {
    auto it = back.find(keys_[i]);
    if (it == back.end() || it->second == 0) missed.push_back(i);
    else --it->second;
  }
  return missed;
}

}  // namespace zade

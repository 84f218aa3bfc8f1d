// The demo loader's row writer and the calendar arithmetic of the catalog (see demo_internal.h).
#include "demo/demo_internal.h"

#include <stdexcept>

#include "suite/core/text.h"
#include "suite/data/file_manager.h"

namespace zade::demo {

// Turns a table definition into a row writer, and converts between dates and months counted back
// from the open payroll month. The constructor collects the writable fields, then either takes a
// row sink from the dialect or prepares one INSERT whose parameters are bound to values_ and
// nulls_. After that add() refills the same slots for each record and sends them, and finish()
// flushes the sink. The month functions rest on a single month index, year * 12 + month - 1.
BulkInsert::BulkInsert(const TableDef& t, bool streamed) : t_(t), dialect_(database().dialect()) {
  std::string cols, marks;
  for (const auto& f : t.fields) {
    if (!t.writable(f)) continue;
    cols += (fields_.empty() ? "" : ",") + std::string(f.name);
    marks += (fields_.empty() ? ":v" : ",:v") + std::to_string(fields_.size());
    fields_.push_back(&f);
  }
  // The vectors reach their final size before binding: soci::use keeps references to their
  // elements, so resizing them later would leave the statement reading freed memory.
  values_.resize(fields_.size());
  nulls_.assign(fields_.size(), soci::i_ok);
  nullMarks_.assign(fields_.size(), 0);
  if (streamed) sink_ = dialect_.rowSink(sql(), t, fields_);
  // With a sink no statement is prepared and st_ stays null; add() chooses between the two by
  // testing sink_.
  if (sink_) return;
  st_ = std::make_unique<soci::statement>(sql());
  for (size_t i = 0; i < fields_.size(); ++i) st_->exchange(soci::use(values_[i], nulls_[i]));
  std::string text = "INSERT INTO " + t.code + " (" + cols + ") VALUES (" + marks + ")";
  try {
    st_->alloc();
    st_->prepare(text);
    st_->define_and_bind();
  } catch (const std::exception& e) {
    throw DbError("No se pudo preparar la carga de " + t.code + ": " + e.what(), e.what(), text);
  }
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::add(const void* record) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    bool isNull = false;
    values_[i] = bindText(dialect_, *fields_[i], record, isNull);
    // PostgreSQL refuses a text longer than its column; SQLite would take it. Same data on both.
    if (fields_[i]->kind == FieldKind::Text && utf8Length(values_[i]) > static_cast<size_t>(fields_[i]->width))
      throw std::length_error("Texto demasiado largo para " + t_.code + "." + fields_[i]->name + ": " + values_[i]);
    nulls_[i] = isNull ? soci::i_null : soci::i_ok;
    nullMarks_[i] = isNull;
  }
  try {
    if (sink_) sink_->add(values_, nullMarks_);
    else st_->execute(true);
  } catch (const std::exception& e) {
    throw DbError("No se pudo grabar un registro en " + t_.code + ": " + e.what(), e.what());
  }
  ++rows_;
}

void BulkInsert::finish() {
  if (!sink_) return;
  try {
    sink_->finish();
  } catch (const std::exception& e) {
    throw DbError("No se pudo grabar un registro en " + t_.code + ": " + e.what(), e.what());
  }
}

Date Catalog::firstDay(int back) const {
  int y, m;
  monthOf(back, y, m);
  return dateOf(y, m, 1);
}

Date Catalog::lastDay(int back) const { return firstDay(back - 1) - 1; }

void Catalog::monthOf(int back, int& year, int& month) const {
  // With the open month at February 2024 and back 3, idx is 24288 + 1 - 3 = 24286, which gives
  // year 2023 and month 11.
  int idx = refYear * 12 + (refMonth - 1) - back;
  year = idx / 12;
  month = idx % 12 + 1;
}

int Catalog::monthsBack(Date d) const { return (refYear * 12 + refMonth - 1) - (::zade::yearOf(d) * 12 + ::zade::monthOf(d) - 1); }

}  // namespace zade::demo

// Batched typed reads (batched_read.h).
#include "suite/data/batched_read.h"

#include <soci/soci.h>

#include <atomic>

#include "suite/data/database.h"
#include "suite/data/dialect.h"

namespace zade {

namespace {
std::atomic<long> gBatchCursorSerial{0};
}

BatchedRead::BatchedRead(const std::string& select, BatchColumns& columns, std::size_t batch)
    : select_(select), columns_(columns), batch_(batch > 0 ? batch : 1) {
  open();
}

BatchedRead::~BatchedRead() { close(); }

void BatchedRead::open() {
  soci::session& s = sql();  // the connection first: taking it may drop one left from another database
  generation_ = connectionGeneration();
  statementOpened();
  open_ = true;
  try {
    std::string text = select_;
    if (database().dialect().readsThroughCursor()) {
      std::string name = "zade_b" + std::to_string(++gBatchCursorSerial);
      s << database().dialect().declareCursor(name, select_);
      cursor_ = name;
      text = database().dialect().fetchFromCursor(cursor_, static_cast<int>(batch_));
    }
    st_ = std::make_unique<soci::statement>(s);
    columns_.resize(batch_);
    columns_.bind(*st_);
    st_->alloc();
    st_->prepare(text);
    st_->define_and_bind();
  } catch (const std::exception& e) {
    close();
    throwDbError(std::string("Error en la sentencia SQL: ") + e.what(), e, select_);
  }
}

bool BatchedRead::next() {
  if (!st_ || done_) return false;
  try {
    columns_.resize(batch_);
    if (!cursor_.empty() || !started_) {
      // A cursor gives each batch to a FETCH of its own; a plain statement runs once and is
      // then fetched from.
      st_->execute(true);
      started_ = true;
    } else {
      st_->fetch();
    }
  } catch (const std::exception& e) {
    close();
    throwDbError(std::string("Error leyendo filas: ") + e.what(), e, select_);
  }
  // A short batch was the last one.
  if (columns_.size() < batch_) done_ = true;
  return columns_.size() > 0;
}

void BatchedRead::close() {
  if (!open_) return;
  open_ = false;
  if (!connectionLive(generation_)) {
    // The connection this statement was made on is gone: it can only be let go of.
    (void)st_.release();
    cursor_.clear();
    return;
  }
  st_.reset();
  if (!cursor_.empty()) {
    closeServerCursor(cursor_, generation_);
    cursor_.clear();
  }
  statementClosed(generation_);
}

}  // namespace zade

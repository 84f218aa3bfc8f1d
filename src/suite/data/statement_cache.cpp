// The connection's prepared statements and one use of them (see statement_cache.h).
#include "suite/data/statement_cache.h"

#include "suite/core/log.h"
#include "suite/data/database.h"

namespace zade {

namespace {
// Prepares `text` into the entry, its values and row bound by reference to it.
void prepareEntry(soci::session& s, StatementCache::Entry& e, const std::string& text, size_t values, bool rows) {
  e.text = text;
  e.rows = rows;
  // Bound by reference: the vectors keep their size from here on.
  e.values.assign(values, std::string());
  e.nulls.assign(values, soci::i_ok);
  auto st = std::make_unique<soci::statement>(s);
  if (rows) st->exchange(soci::into(e.row));
  for (size_t i = 0; i < values; ++i) st->exchange(soci::use(e.values[i], e.nulls[i]));
  st->alloc();
  st->prepare(text);
  st->define_and_bind();
  e.statement = std::move(st);
}
}  // namespace

StatementCache::~StatementCache() {
  // The statements go before their connection, which the owner closes after this.
  byText_.clear();
  lru_.clear();
}

StatementCache::Entry* StatementCache::get(soci::session& s, const std::string& text, size_t values, bool rows,
                                           std::uint64_t schemaChanges) {
  auto it = byText_.find(text);
  if (it != byText_.end()) {
    Entry& e = *it->second;
    if (e.busy) return nullptr;
    if (e.schemaChanges == schemaChanges) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return &e;
    }
    // Prepared before the tables last changed: prepared again.
    lru_.erase(it->second);
    byText_.erase(it);
  }
  lru_.emplace_front();
  Entry& made = lru_.front();
  try {
    prepareEntry(s, made, text, values, rows);
    made.schemaChanges = schemaChanges;
  } catch (...) {
    lru_.pop_front();
    throw;
  }
  ++prepared_;
  byText_.emplace(text, lru_.begin());
  // Over the bound, the least recently used statement that is not in use goes.
  if (byText_.size() > capacity_) {
    for (auto last = std::prev(lru_.end()); last != lru_.begin(); --last) {
      if (last->busy) continue;
      byText_.erase(last->text);
      lru_.erase(last);
      break;
    }
  }
  return &made;
}

void StatementCache::forget(const Entry* e) {
  auto it = byText_.find(e->text);
  if (it == byText_.end() || &*it->second != e) return;
  lru_.erase(it->second);
  byText_.erase(it);
}

StatementUse::StatementUse(const std::string& text, size_t values, bool rows) {
  soci::session& s = sql();
  cache_ = &connectionStatements();
  generation_ = connectionGeneration();
  entry_ = cache_->get(s, text, values, rows, database().schemaChanges());
  if (!entry_) {
    // The same statement is being read further up this thread: this use gets its own.
    own_ = std::make_unique<StatementCache::Entry>();
    prepareEntry(s, *own_, text, values, rows);
    entry_ = own_.get();
  }
  entry_->busy = true;
  // While it is in use the thread keeps this connection, so the statement stays where it was made.
  statementOpened();
}

StatementUse::~StatementUse() {
  if (!connectionLive(generation_)) {
    // The connection was dropped meanwhile, and its statements with it; one made for this use
    // alone belonged to it too and can only be let go of.
    if (own_) {
      (void)own_->statement.release();
      (void)own_.release();
    }
    return;
  }
  statementClosed(generation_);
  if (!failed_ && open_) {
    try {
      database().dialect().finishStatement(*entry_->statement);
    } catch (const std::exception& e) {
      logDebug(std::string("No se pudo terminar una sentencia preparada: ") + e.what());
      failed_ = true;
    }
  }
  entry_->busy = false;
  if (own_) return;
  if (failed_) cache_->forget(entry_);
}

void StatementUse::value(size_t i, const std::string& v, bool isNull) {
  entry_->values.at(i) = v;
  entry_->nulls[i] = isNull ? soci::i_null : soci::i_ok;
}

bool StatementUse::execute(bool oneRow) {
  try {
    bool got = entry_->statement->execute(oneRow);
    open_ = got || !oneRow;
    return got;
  } catch (...) {
    failed_ = true;
    throw;
  }
}

bool StatementUse::fetch() {
  try {
    bool got = entry_->statement->fetch();
    open_ = got;
    return got;
  } catch (...) {
    failed_ = true;
    throw;
  }
}

}  // namespace zade

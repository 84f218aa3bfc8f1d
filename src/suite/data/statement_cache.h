// Statements prepared once per connection: the runtime's reads by key, its inserts, updates
// and deletes and its list pages are a few texts run again and again with new values, and
// preparing one costs several times running it (SQLite compiles it; PostgreSQL plans it a
// round trip away). Each connection keeps its statements, keyed by their text, up to a bound
// (the least recently used one goes first), and they go with it: a connection closed, or
// discarded after a failure, takes its statements along, so none is ever run on another.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <soci/soci.h>

namespace zade {

class StatementCache {
 public:
  // A statement of the cache, its values and its row bound by reference to it.
  struct Entry {
    std::string text;
    std::vector<std::string> values;
    std::vector<soci::indicator> nulls;
    soci::row row;
    std::unique_ptr<soci::statement> statement;
    bool rows = false;  // rows are read into `row`
    bool busy = false;  // in use now: a second use of the same text meanwhile gets one of its own
    std::uint64_t schemaChanges = 0;  // of the tables it was prepared for
  };

  explicit StatementCache(size_t capacity = 256) : capacity_(capacity) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The prepared statement of `text` on `s`, with `values` values bound (and its rows read into
  // the entry's row when `rows`); prepared here the first time. nullptr when that statement is
  // in use already further up the same thread. Throws the driver's error when it cannot be
  // prepared (nothing is kept then). `schemaChanges` is the database's count of changes to its
  // tables (Database::schemaChanges): a statement prepared before the last one is prepared anew.
  Entry* get(soci::session& s, const std::string& text, size_t values, bool rows, std::uint64_t schemaChanges = 0);
  // Drops a statement that failed: it is prepared again on its next use.
  void forget(const Entry* e);
  size_t size() const { return byText_.size(); }
  size_t prepared() const { return prepared_; }  // how many statements were prepared in all

 private:
  size_t capacity_;
  size_t prepared_ = 0;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byText_;
};

// The calling thread's connection's statements (taking the connection if it has none).
StatementCache& connectionStatements();

// A statement of the thread's connection for one use: the cached one, or, while that one is
// in use further up, one made for this use alone. Values are set with value(), then execute();
// rows are read with fetch() into row(). At the end of its use the statement is read to its end,
// so it holds no snapshot or lock of the engine while it waits in the cache. A use that throws
// drops the statement from the cache.
class StatementUse {
 public:
  StatementUse(const std::string& text, size_t values, bool rows);
  ~StatementUse();
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  void value(size_t i, const std::string& v, bool isNull = false);
  // Runs it; with `oneRow`, the first row (if any) is read into row() at once and the result
  // says whether there was one.
  bool execute(bool oneRow);
  bool fetch();
  soci::row& row() { return entry_->row; }
  soci::statement& statement() { return *entry_->statement; }
  // Marks the statement as failed: it is not kept for the next use.
  void failed() { failed_ = true; }

 private:
  StatementCache::Entry* entry_ = nullptr;
  std::unique_ptr<StatementCache::Entry> own_;  // when the cached one is busy
  StatementCache* cache_ = nullptr;
  long generation_ = 0;
  bool failed_ = false;
  bool open_ = false;  // executed and not read to its end
};

}  // namespace zade

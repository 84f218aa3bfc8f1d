/*
 * Makes a count on a worker thread and passes the outcome back through a block both threads share
 * under a mutex. The worker stores the result, raises ready, then calls done; take() joins it and
 * empties the block.
 */
#include "suite/data/background_count.h"

#include <mutex>

#include "suite/data/database.h"

namespace zade {

struct BackgroundCount::Shared {
  std::mutex mutex;
  bool ready = false;
  Result result;
};

BackgroundCount::~BackgroundCount() {
  if (!thread_.joinable()) return;
  // The count may be waiting for a connection of the pool: this thread's goes back first.
  if (!ready()) releaseConnection();
  thread_.join();
}

void BackgroundCount::start(CountStatement statement, std::function<void()> done) {
  if (thread_.joinable()) thread_.join();  // the caller took it or dropped it; it has ended
  shared_ = std::make_shared<Shared>();
  bool readOnly = inReadOnlyWork();
  thread_ = std::thread([shared = shared_, statement = std::move(statement), done = std::move(done), readOnly] {
    Result r;
    {
      std::optional<ReadOnlyWork> reads;
      if (readOnly) reads.emplace();
      try {
        r.value = statement.run();
      } catch (const std::exception& e) {
        r.error = e.what();
      }
      // Comes before ready is raised, so the destructor can read ready as meaning the worker needs
      // no connection any more.
      releaseConnection();
    }
    {
      std::lock_guard<std::mutex> l(shared->mutex);
      shared->result = std::move(r);
      shared->ready = true;
    }
    if (done) done();
  });
}

bool BackgroundCount::ready() const {
  if (!shared_) return false;
  std::lock_guard<std::mutex> l(shared_->mutex);
  return shared_->ready;
}

std::optional<BackgroundCount::Result> BackgroundCount::take() {
  if (!thread_.joinable() || !ready()) return std::nullopt;
  // Waits for done to return if it is still running; after that the worker is gone and the result
  // needs no lock.
  thread_.join();
  Result r = std::move(shared_->result);
  shared_.reset();
  return r;
}

}  // namespace zade

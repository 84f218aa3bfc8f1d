// A list's whole count made on a thread and a connection of its own, while the window that
// shows the list goes on taking the user's events. On PostgreSQL an exact count reads a whole
// index, a few milliseconds at a hundred thousand plans and growing with the company; the
// clerk moving the highlight down the first page has no reason to wait for the footer.
// One count at a time: its thread ends once the count is made and is joined when the result
// is taken, or when the owner goes.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "suite/data/view.h"

namespace zade {

class BackgroundCount {
 public:
  struct Result {
    std::optional<long long> value;  // none when the count failed
    std::string error;               // what it met, for the log
  };

  BackgroundCount() = default;
  ~BackgroundCount();  // waits for a count under way
  BackgroundCount(const BackgroundCount&) = delete;
  BackgroundCount& operator=(const BackgroundCount&) = delete;

  // Runs `statement` on a thread of its own, on a connection of the same database: the
  // standby's when the calling thread's reads would go there. `done` is called on that thread
  // once the result can be taken; it must not wait for the owner of this count. A count
  // started before must have been taken.
  void start(CountStatement statement, std::function<void()> done);
  // True from start() until the result is taken.
  bool started() const { return thread_.joinable(); }
  // True once the result can be taken without waiting.
  bool ready() const;
  // The result, once ready; the thread is joined. Nothing while no count is ready.
  std::optional<Result> take();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace zade

// The procedure threads of one session, owned by it. Each thread is joinable and has the
// stack it is given (startProcedure raises it to what the runtime needs); the owner joins every one before it goes, so a thread may use its
// session to its very last step. A thread may end its session's other threads (it is never
// asked to join itself).
#pragma once
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

namespace zade {

class ProcedureThreads {
 public:
  ProcedureThreads() = default;
  ~ProcedureThreads();
  ProcedureThreads(const ProcedureThreads&) = delete;
  ProcedureThreads& operator=(const ProcedureThreads&) = delete;

  // Starts body(number) on a new thread with stackBytes of stack (0: the system's default). Returns the
  // thread's number in the session (from 1), or 0 when no thread could be started.
  int start(size_t stackBytes, std::function<void(int number)> body);
  // Threads started and not yet ended.
  int running() const;
  // Waits until no thread runs, up to the timeout; false when some still run.
  bool waitIdle(int timeoutMs);
  // Joins every thread but the calling one, however long they take.
  void joinAll();

 private:
  struct Entry {
    pthread_t handle{};
    int number = 0;
    bool ended = false;
    std::function<void(int)> body;
  };
  struct StartArgs {
    ProcedureThreads* owner;
    Entry* entry;
  };
  static void* trampoline(void* p);
  void ended(Entry& e);
  void joinEndedLocked(std::unique_lock<std::mutex>& l);

  mutable std::mutex m_;
  std::condition_variable idle_;
  std::list<Entry> threads_;  // nodes stay put: a thread marks its own entry ended
  int running_ = 0;
  int nextNumber_ = 1;
};

}  // namespace zade

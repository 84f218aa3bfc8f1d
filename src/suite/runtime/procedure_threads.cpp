// Joinable procedure threads with their own stack size (std::thread cannot set one). Ended
// threads are joined as new ones start, so a long session does not keep their stacks.
#include "suite/runtime/procedure_threads.h"

#include <chrono>
#include <memory>
#include <string>

#include "suite/core/log.h"

namespace zade {

ProcedureThreads::~ProcedureThreads() {
  joinAll();
  std::lock_guard<std::mutex> l(m_);
  // Only a thread that destroyed its own session is left; the host never lets one do so.
  if (!threads_.empty()) logError("Una sesión terminó desde uno de sus propios hilos; ese hilo no se pudo esperar");
}

void* ProcedureThreads::trampoline(void* p) {
  std::unique_ptr<StartArgs> a(static_cast<StartArgs*>(p));
  {
    // What the procedure captured goes before the thread counts as ended, while its
    // session is surely still there.
    std::function<void(int)> body = std::move(a->entry->body);
    body(a->entry->number);
  }
  a->owner->ended(*a->entry);
  return nullptr;
}

void ProcedureThreads::ended(Entry& e) {
  std::lock_guard<std::mutex> l(m_);
  e.ended = true;
  --running_;
  // Under the lock: the owner may be gone as soon as it sees the count fall.
  idle_.notify_all();
}

void ProcedureThreads::joinEndedLocked(std::unique_lock<std::mutex>& l) {
  std::list<Entry> done;
  for (auto it = threads_.begin(); it != threads_.end();) {
    auto next = std::next(it);
    if (it->ended) done.splice(done.end(), threads_, it);
    it = next;
  }
  if (done.empty()) return;
  l.unlock();
  // An ended thread has only its return left: these joins are short.
  for (Entry& e : done) pthread_join(e.handle, nullptr);
  l.lock();
}

int ProcedureThreads::start(size_t stackBytes, std::function<void(int)> body) {
  std::unique_lock<std::mutex> l(m_);
  joinEndedLocked(l);
  threads_.emplace_back();
  Entry& e = threads_.back();
  e.number = nextNumber_++;
  e.body = std::move(body);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackBytes) pthread_attr_setstacksize(&attr, stackBytes);
  auto args = std::make_unique<StartArgs>(StartArgs{this, &e});
  // The handle is written before the lock goes, so joinAll never sees an entry without one.
  int rc = pthread_create(&e.handle, &attr, trampoline, args.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    threads_.pop_back();
    l.unlock();
    logError("No se pudo iniciar un hilo de procedimiento (código " + std::to_string(rc) + ")");
    return 0;
  }
  args.release();  // the thread owns it now
  ++running_;
  return e.number;
}

int ProcedureThreads::running() const {
  std::lock_guard<std::mutex> l(m_);
  return running_;
}

bool ProcedureThreads::waitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> l(m_);
  return idle_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return running_ == 0; });
}

void ProcedureThreads::joinAll() {
  pthread_t self = pthread_self();
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    std::list<Entry> taken;
    for (auto it = threads_.begin(); it != threads_.end();) {
      auto next = std::next(it);
      if (!pthread_equal(it->handle, self)) taken.splice(taken.end(), threads_, it);
      it = next;
    }
    if (taken.empty()) break;
    l.unlock();
    // A thread still running marks its entry ended through the node, which `taken` keeps.
    for (Entry& e : taken) pthread_join(e.handle, nullptr);
    l.lock();
  }
}

}  // namespace zade

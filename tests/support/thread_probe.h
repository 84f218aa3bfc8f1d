// A probe for the lifetime of a session's threads: armed in a procedure, it runs when the
// thread itself ends (after the runtime's own last steps, with the thread's other per-thread
// objects) and then still reads the thread's session. A session freed before its threads
// ended is a use after free here (the sanitizer build reports it), and a thread that was not
// waited for has not counted itself yet when its session is gone.
#pragma once
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "suite/runtime/session.h"

namespace zade::test {

struct ThreadExitProbe {
  Session* session = nullptr;
  std::atomic<int>* ended = nullptr;
  ~ThreadExitProbe() {
    if (!session) return;
    // Late on purpose: a session that does not wait for its threads is gone by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::string id = session->id();
    std::string user = session->vars.krf.USUARIO.get();
    if (!id.empty()) ++*ended;
  }
};

inline thread_local ThreadExitProbe tExitProbe;

// Called in a procedure: counts the thread in `ended` once it has wholly ended.
inline void armExitProbe(std::atomic<int>& ended) {
  tExitProbe.session = &currentSession();
  tExitProbe.ended = &ended;
}

}  // namespace zade::test

// A session: one signed-on user of one host, with its own shared variables, windows,
// procedure threads and output folder. Two sessions never see each other's state.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "suite/runtime/procedure_threads.h"
#include "suite/runtime/shared_vars.h"
#include "suite/ui/desktop.h"

namespace zade {

class Session {
 public:
  // A session given its folder owns it: the folder and what its procedures wrote there go when
  // the session ends, after its threads are joined. Without one, the folder is made under the
  // temporary directory on first use and goes the same way, but for the default session's.
  explicit Session(std::string id, std::string outputDir = {});
  ~Session();
  const std::string& id() const { return id_; }
  SessionVars vars;
  Desktop desktop;

  // The folder for the files this session's procedures write; created on first use, readable
  // by the server's own user only (they hold employees' data).
  std::string outputDir();
  // A name typed by a user, made into a path inside the output folder: its directory part
  // is dropped and characters that could leave the folder are replaced.
  std::string outputPath(const std::string& typedName);

  // A per-session object made on first use (queues and other module-wide data that must
  // stay within one user's session).
  template <class T> T& slot(const std::string& key) {
    std::lock_guard<std::mutex> l(slotsMutex_);
    auto& p = slots_[key];
    if (!p) p = std::shared_ptr<void>(new T(), [](void* x) { delete static_cast<T*>(x); });
    return *static_cast<T*>(p.get());
  }

  // Procedure threads of the session; it owns them and joins them before it goes.
  // Starts body(number) on a thread of its own; 0 when the session is closing or no thread
  // could be started.
  int startThread(size_t stackBytes, std::function<void(int number)> body);
  int runningThreads() const { return threads_.running(); }
  bool waitIdle(int timeoutMs) { return threads_.waitIdle(timeoutMs); }  // no procedure thread runs
  // Notifications to the host (code 2: a window hid itself for thread n; 99999: show again).
  // Set before the first thread starts.
  std::function<void(int code, int thread)> notify;

  // The session ends (sign-out, expiry, shutdown): windows and message boxes that wait
  // end their procedures at once, long work ends at its next look at the display, and no
  // new procedure starts. Returns without waiting.
  void requestClose();
  bool closing() const { return closing_.load(); }
  // requestClose, then joins every procedure thread but the calling one: a procedure may
  // end its own session's other work.
  void endProcedures();

 private:
  friend Session& defaultSession();
  void removeOutput();
  std::string id_, outputDir_;
  bool keepOutput_ = false;  // the default session's folder is shared by every headless run
  std::mutex outputMutex_;
  std::mutex slotsMutex_;
  std::map<std::string, std::shared_ptr<void>> slots_;
  // Set under the desktop's lock, where windows check it before they wait.
  std::atomic<bool> closing_{false};
  ProcedureThreads threads_;  // last: its threads may use everything above to their end
};

// The calling thread's session.
Session& currentSession();
bool hasCurrentSession();
void setCurrentSession(Session* s);
// The session threads fall back to when none is set (headless runs and tests).
Session& defaultSession();

}  // namespace zade

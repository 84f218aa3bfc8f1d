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

#include "suite/runtime/shared_vars.h"
#include "suite/ui/desktop.h"

namespace zade {

class Session {
 public:
  explicit Session(std::string id, std::string outputDir = {});
  ~Session();
  const std::string& id() const { return id_; }
  SessionVars vars;
  Desktop desktop;

  // The folder for the files this session's procedures write; created on first use.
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

  // Procedure threads of the session.
  int threadStarted();
  void threadEnded(int number);
  int runningThreads() const { return running_.load(); }
  bool waitIdle(int timeoutMs);  // waits until no procedure thread runs
  // Notifications to the host (code 2: a window hid itself for thread n; 99999: show again).
  std::function<void(int code, int thread)> notify;
  // Set when the host shuts down: waiting windows end their procedures.
  std::atomic<bool> closing{false};

 private:
  std::string id_, outputDir_;
  std::mutex slotsMutex_;
  std::map<std::string, std::shared_ptr<void>> slots_;
  std::atomic<int> running_{0};
  std::atomic<int> nextThread_{1};
  std::mutex idleM_;
  std::condition_variable idleCv_;
};

// The calling thread's session.
Session& currentSession();
bool hasCurrentSession();
void setCurrentSession(Session* s);
// The session threads fall back to when none is set (headless runs and tests).
Session& defaultSession();

}  // namespace zade

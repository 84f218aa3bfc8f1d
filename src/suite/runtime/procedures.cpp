#include "suite/runtime/procedures.h"

#include <pthread.h>

#include <map>
#include <set>
#include <memory>
#include <mutex>

#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {
std::mutex& regMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, ProcedureFn>& registry() {
  static std::map<std::string, ProcedureFn> r;
  return r;
}

struct ThreadStart {
  Session* session;
  ProcedureFn fn;
  std::vector<std::string> args;
  int number;
  std::string name;
};

// Runs one procedure to its end; whatever happens, the thread's windows close and the
// session learns that the thread ended.
thread_local int tThreadNumber = 0;

void runProcedure(ThreadStart* ts) {
  setCurrentSession(ts->session);
  tThreadNumber = ts->number;
  try {
    ts->fn(ts->args);
  } catch (const ProcedureAbort&) {
  } catch (const std::exception& e) {
    try {
      message(std::string("Error en ") + ts->name + ": " + e.what(), "Error", Icon::Hand, {Button::Ok}, Button::Ok);
    } catch (...) {
    }
  } catch (...) {
  }
  ts->session->desktop.closeThreadWindows();
  releaseConnection();
  // Notify first: once the thread counts as ended, its session may be gone.
  if (ts->session->notify) ts->session->notify(99999, ts->number);
  ts->session->threadEnded(ts->number);
}

void* threadMain(void* p) {
  std::unique_ptr<ThreadStart> ts(static_cast<ThreadStart*>(p));
  runProcedure(ts.get());
  return nullptr;
}
}  // namespace

int currentThreadNumber() { return tThreadNumber; }

void registerProcedure(const std::string& exportedName, ProcedureFn fn) {
  std::lock_guard<std::mutex> l(regMutex());
  registry()[upper(exportedName)] = std::move(fn);
}

void registerDefaultProcedure(const std::string& exportedName, ProcedureFn fn) {
  std::lock_guard<std::mutex> l(regMutex());
  registry().emplace(upper(exportedName), std::move(fn));
}

static ProcedureFn find(const std::string& name) {
  std::lock_guard<std::mutex> l(regMutex());
  auto it = registry().find(upper(trim(name)));
  return it == registry().end() ? ProcedureFn() : it->second;
}

namespace {
std::set<std::string>& rightNames() {
  static std::set<std::string> s;
  return s;
}
std::string& menuName() {
  static std::string n;
  return n;
}
}  // namespace

void setMenuProcedure(const std::string& exportedName) {
  std::lock_guard<std::mutex> l(regMutex());
  menuName() = trim(exportedName);
}

std::string menuProcedure() {
  std::lock_guard<std::mutex> l(regMutex());
  return menuName();
}

void registerRightName(const std::string& name) {
  std::lock_guard<std::mutex> l(regMutex());
  rightNames().insert(upper(trim(name)));
}

bool isRightName(const std::string& name) {
  if (hasProcedure(name)) return true;
  std::lock_guard<std::mutex> l(regMutex());
  return rightNames().count(upper(trim(name))) > 0;
}

bool hasProcedure(const std::string& exportedName) { return static_cast<bool>(find(exportedName)); }

std::vector<std::string> procedureNames() {
  std::lock_guard<std::mutex> l(regMutex());
  std::vector<std::string> out;
  for (const auto& [k, v] : registry()) out.push_back(k);
  return out;
}

bool callProcedure(const std::string& name, const std::vector<std::string>& args) {
  ProcedureFn fn = find(name);
  if (!fn) return false;
  fn(args);
  return true;
}

int startProcedure(Session& session, const std::string& name, const std::vector<std::string>& args,
                   size_t stackBytes) {
  ProcedureFn fn = find(name);
  if (!fn) return 0;
  auto* ts = new ThreadStart{&session, std::move(fn), args, 0, upper(trim(name))};
  ts->number = session.threadStarted();
  int number = ts->number;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The suite asks for small stacks; this runtime needs more (database drivers, rendering).
  pthread_attr_setstacksize(&attr, stackBytes < kMinimumStack ? kMinimumStack : stackBytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  int rc = pthread_create(&t, &attr, threadMain, ts);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    session.threadEnded(number);
    delete ts;
    return 0;
  }
  return number;
}

}  // namespace zade

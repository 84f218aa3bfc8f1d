/*
 * Keeps procedures in a map under upper-cased names and runs them, either directly in the calling
 * thread or on a thread of a session. One mutex guards the map, the right names and the menu name.
 * Lookups copy the function out under that mutex and run it after the lock is gone, so a running
 * procedure can use the registry itself. Exceptions reach the caller of callProcedure, while a
 * started procedure has them caught at the top of its thread.
 */
#include "suite/runtime/procedures.h"

#include <map>
#include <set>
#include <memory>
#include <mutex>

#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {
// Function-local statics are built on first use, so registrations made by static objects in other
// files work whatever order those files are initialized in.
std::mutex& regMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, ProcedureFn>& registry() {
  static std::map<std::string, ProcedureFn> r;
  return r;
}

// Runs one procedure to its end; whatever happens, the thread's windows close and the
// session learns that the thread ended. The session joins this thread before it goes, so
// it may be used to the last step.
thread_local int tThreadNumber = 0;

void runProcedure(Session& session, const ProcedureFn& fn, const std::vector<std::string>& args, int number,
                  const std::string& name) {
  // Set before the log scope and cleared last: log lines take the session id and user from it, and
  // without it currentSession() falls back to the default session.
  setCurrentSession(&session);
  tThreadNumber = number;
  LogProcedureScope scope(name);
  metrics::ProcedureRunning running(name);
  try {
    fn(args);
  } catch (const ProcedureAbort& a) {
    // An abort is an ordinary end, so it gets a debug line and no message box.
    logDebug("Procedimiento terminado: " + a.reason);
  } catch (const std::exception& e) {
    logError(std::string("El procedimiento terminó con un error: ") + e.what());
    try {
      message(std::string("Error en ") + name + ": " + e.what(), "Error", Icon::Hand, {Button::Ok}, Button::Ok);
    } catch (const ProcedureAbort&) {
      // The session closed while the message waited: nobody is left to read it.
    } catch (const std::exception& e2) {
      logError(std::string("No se pudo mostrar el error del procedimiento: ") + e2.what());
    }
  } catch (...) {
    logError("El procedimiento terminó con una excepción desconocida");
  }
  metrics::eventDone();  // the event that ended the procedure
  session.desktop.closeThreadWindows();
  closeThreadStatements();
  releaseConnection();
  // The thread still counts as running here; ProcedureThreads marks it ended only after this
  // function returns.
  if (session.notify) session.notify(99999, number);
  setCurrentSession(nullptr);
}
}  // namespace

int currentThreadNumber() { return tThreadNumber; }

void registerProcedure(const std::string& exportedName, ProcedureFn fn) {
  std::lock_guard<std::mutex> l(regMutex());
  registry()[upper(exportedName)] = std::move(fn);
}

void registerDefaultProcedure(const std::string& exportedName, ProcedureFn fn) {
  std::lock_guard<std::mutex> l(regMutex());
  // emplace leaves an existing entry alone, while registerProcedure overwrites, so the real
  // procedure wins whichever of the two registers first.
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
  // hasProcedure takes the same non-recursive mutex, so it must finish before the lock below or
  // the thread would deadlock.
  if (hasProcedure(name)) return true;
  std::lock_guard<std::mutex> l(regMutex());
  return rightNames().count(upper(trim(name))) > 0;
}

bool hasProcedure(const std::string& exportedName) { return static_cast<bool>(find(exportedName)); }

ProcedureFn procedureNamed(const std::string& exportedName) { return find(exportedName); }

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
  std::string shown = upper(trim(name));
  Session* s = &session;
  // The default of 0 also becomes 8 MiB (8 << 20 bytes). The lambda owns copies of the function
  // and arguments, since the caller may return long before the procedure ends.
  return session.startThread(stackBytes < kMinimumStack ? kMinimumStack : stackBytes,
                             [s, fn = std::move(fn), args, shown](int number) { runProcedure(*s, fn, args, number, shown); });
}

}  // namespace zade

// The module's lifecycle: the module-wide objects made when the library loads, ZADE:INIT binding
// the file managers to the caller's error manager, and ZADE:KILL.
#include "module/module.h"

#include "module/procedures.h"

#include <map>
#include <memory>
#include <mutex>

#include "module/module_vars.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/siblings/siblings.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

ModuleObjects gObjects;
// Per thread: only the thread that ran the first zadeInit has entries here, so boundErrors gives
// nullptr on another one.
thread_local std::map<std::string, ErrorClass*> tBound;

// Load: the module-wide objects exist before any export is called. The load owns them;
// gObjects names them for the exports.
struct ModuleLoad {
  // Destroyed in the reverse order: the INI first, the matcher last, as the module unloads.
  std::unique_ptr<FuzzyClass> fuzzyMatcher = std::make_unique<FuzzyClass>();
  std::unique_ptr<TranslatorClass> translator = std::make_unique<TranslatorClass>();
  std::unique_ptr<ErrorClass> ownErrors = std::make_unique<ErrorClass>();
  std::unique_ptr<INIClass> ownIni = std::make_unique<INIClass>();

  ModuleLoad() {
    ZGLO.RPTFILE = "";
    ZGLO.ARHTMP = "";
    gObjects.Translator = translator.get();
    gObjects.FuzzyMatcher = fuzzyMatcher.get();
    gObjects.OwnErrors = ownErrors.get();
    gObjects.OwnINI = ownIni.get();
    gObjects.OwnErrors->init(&threadErrorStatus());
    gObjects.OwnINI->init("ZADE.INI");
    gObjects.CurrentINI = gObjects.OwnINI;
    if (!gObjects.CurrentErrors) gObjects.CurrentErrors = gObjects.OwnErrors;
    gObjects.Translator->init();
    gObjects.FuzzyMatcher->init();
    gObjects.FuzzyMatcher->setOption(1, 1);
    gObjects.FuzzyMatcher->setOption(2, 0);
  }
  // Unload: kill, then destroy (the members, after this body), in the module's order.
  ~ModuleLoad() {
    fuzzyMatcher->kill();
    translator->kill();
    ownIni->kill();
    gObjects.CurrentINI = nullptr;
    gObjects.CurrentErrors = nullptr;
    gObjects.OwnINI = nullptr;
    gObjects.OwnErrors = nullptr;
    gObjects.Translator = nullptr;
    gObjects.FuzzyMatcher = nullptr;
  }
};
// Must stay below gObjects: statics of one file are built in order of definition and destroyed in
// reverse, so gObjects outlives this object.
ModuleLoad gLoad;

}  // namespace

ModuleObjects& moduleObjects() { return gObjects; }
// Dereferences without a test, so it may be called only between the load and unload of the module;
// currentINI has the same rule.
ErrorClass& currentErrors() { return *gObjects.CurrentErrors; }
INIClass& currentINI() { return *gObjects.CurrentINI; }

// The search key is put in capitals but the stored keys are kept as boundFileCodes() spells them,
// so that list has to hold capitals for a code to be found.
ErrorClass* boundErrors(const std::string& code) {
  auto it = tBound.find(upper(code));
  return it == tBound.end() ? nullptr : it->second;
}

// Works once per load of the module. The flag is set before the work starts, so a nested call
// returns at once. A null argument keeps the module's own manager.
void zadeInit(ErrorClass* errors, INIClass* ini) {
  if (gObjects.InitDone) return;
  gObjects.InitDone = true;
  if (errors) gObjects.CurrentErrors = errors;
  if (ini) gObjects.CurrentINI = ini;
  // The calling thread's file managers, including codes this installation declares no table for.
  for (const auto& code : boundFileCodes()) tBound[code] = gObjects.CurrentErrors;
  // The siblings get the arguments as they came, null included, not the managers chosen above.
  for (size_t i = 0; i < siblingLibraries().size(); ++i) siblingInit(i, errors, ini);
}

void zadeKill() {
  // KillDone does not depend on InitDone, and the module's own objects stay alive here until
  // unload.
  if (gObjects.KillDone) return;
  gObjects.KillDone = true;
  // Same order as at init, not reversed.
  for (size_t i = 0; i < siblingLibraries().size(); ++i) siblingKill(i);
}

// An exception leaving a noexcept function ends the process, so failures are caught and logged
// here, and the caller gets no sign of them.
__attribute__((noinline)) void zadeInitNoexcept(ErrorClass* e, INIClass* i) noexcept {
  try {
    zadeInit(e, i);
  } catch (const std::exception& x) {
    logError(std::string("ZADE:INIT falló: ") + x.what());
  } catch (...) {
    logError("ZADE:INIT falló con una excepción desconocida");
  }
}
__attribute__((noinline)) void zadeKillNoexcept() noexcept {
  try {
    zadeKill();
  } catch (const std::exception& x) {
    logError(std::string("ZADE:KILL falló: ") + x.what());
  } catch (...) {
    logError("ZADE:KILL falló con una excepción desconocida");
  }
}

void registerPendingProcedure(const std::string& exportedName, const std::string& title) {
  // The lambda runs long after this call returns, so it captures both strings by value.
  registerDefaultProcedure(exportedName, [exportedName, title](const std::vector<std::string>&) {
    message("\"" + title + "\" (" + exportedName + ") todavía no está disponible en esta versión.", "Atencion",
            Icon::Information);
  });
}

// The exports stay trivial (no cleanup code of their own), so the compiler never splits them
// into parts whose names the assembler could not take.
__attribute__((noinline)) void runExport(const char* name, const char* text) noexcept {
  try {
    std::vector<std::string> args;
    // A null text means a procedure without parameters and gives an empty list. The text exports
    // turn null into "", so their procedures receive one argument, possibly empty.
    if (text) args.push_back(text);
    callProcedure(name, args);
  } catch (const ProcedureAbort& a) {
    // An abort is logged at debug level as an ending with a reason, apart from the errors below.
    logDebug(std::string(name) + " terminó: " + a.reason);
  } catch (const std::exception& x) {
    logError(std::string(name) + " terminó con un error: " + x.what());
  } catch (...) {
    logError(std::string(name) + " terminó con una excepción desconocida");
  }
}

namespace {
// The procedures not built yet tell the user so.
#define ZADE_BUILT(...)
// In this first expansion a pending line becomes a static object whose constructor registers the
// notice at load; the other kinds of line expand to nothing.
#define ZADE_PENDING(room, exportName, fn, params, title, item) \
  const PendingRegistration pending_##fn(exportName, title);
#define ZADE_ITEM(...)
#define ZADE_HELP(...)
struct PendingRegistration {
  PendingRegistration(const char* exportName, const char* title) { registerPendingProcedure(exportName, title); }
};
#include "module/procedures.def"
#undef ZADE_BUILT
#undef ZADE_PENDING
#undef ZADE_ITEM
#undef ZADE_HELP
}  // namespace

}  // namespace zade

// ---- Exported entry points, under their exact names ----------------------------------------
#define ZADE_EXPORT_NONE(fn, name) \
  extern "C" __attribute__((visibility("default"))) void fn() __asm__("\"" name "\""); \
  extern "C" void fn() { zade::runExport(name, nullptr); }
// The assembler label gives the symbol its exact name, colon included, which C++ could not spell
// as an identifier. The label has to be on a declaration that comes before the definition.
#define ZADE_EXPORT_TEXT(fn, name) \
  extern "C" __attribute__((visibility("default"))) void fn(const char*) __asm__("\"" name "\""); \
  extern "C" void fn(const char* text) { zade::runExport(name, text ? text : ""); }

extern "C" __attribute__((visibility("default"))) void zadeInitExport(zade::ErrorClass*, zade::INIClass*) __asm__("\"ZADE:INIT\"");
extern "C" void zadeInitExport(zade::ErrorClass* e, zade::INIClass* i) { zade::zadeInitNoexcept(e, i); }
extern "C" __attribute__((visibility("default"))) void zadeKillExport() __asm__("\"ZADE:KILL\"");
extern "C" void zadeKillExport() { zade::zadeKillNoexcept(); }

// Every procedure of the list, built or not, under its exported name.
#define ZADE_BUILT(room, exportName, fn, params, item) ZADE_EXPORT_##params(zadeExport_##fn, exportName)
// The params word of the line, NONE or TEXT, is pasted to pick one of the two export macros above;
// the title is not used in this expansion.
#define ZADE_PENDING(room, exportName, fn, params, title, item) ZADE_EXPORT_##params(zadeExport_##fn, exportName)
#define ZADE_ITEM(...)
#define ZADE_HELP(...)
#include "module/procedures.def"
#undef ZADE_BUILT
#undef ZADE_PENDING
#undef ZADE_ITEM
#undef ZADE_HELP

// The module frame's own procedures register here; each subsystem registers its own.
#define ZADE_ROOM Module
#include "module/room_registrations.inc"

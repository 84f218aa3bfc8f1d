// The module's lifecycle and module-wide objects.
#pragma once
#include <string>
#include <vector>

#include "suite/runtime/errors.h"
#include "suite/runtime/ini.h"

namespace zade {

class TranslatorClass {
 public:
  void init() {}
  void kill() {}
  std::string translate(const std::string& s) const { return s; }
};

class FuzzyClass {
 public:
  void init() {}
  void kill() {}
  void setOption(int option, int value) { (option == 1 ? ignoreCase : wholeWords) = value; }
  int ignoreCase = 0, wholeWords = 0;
};

// The module-wide objects as the exports see them; the module's load owns the objects named Own
// and the translator and matcher, and a host may name its own error manager and INI instead.
struct ModuleObjects {
  TranslatorClass* Translator = nullptr;
  FuzzyClass* FuzzyMatcher = nullptr;
  ErrorClass* OwnErrors = nullptr;
  INIClass* OwnINI = nullptr;
  ErrorClass* CurrentErrors = nullptr;
  INIClass* CurrentINI = nullptr;
  bool InitDone = false;
  bool KillDone = false;
};
ModuleObjects& moduleObjects();
ErrorClass& currentErrors();
INIClass& currentINI();

void zadeInit(ErrorClass* errors, INIClass* ini);
void zadeKill();

// The 373 table codes whose file managers ZADE:INIT binds, in order.
const std::vector<std::string>& boundFileCodes();
// The error manager a table's file manager of the calling thread is bound to (nullptr: not bound).
ErrorClass* boundErrors(const std::string& code);

// Registers a module procedure that is not built yet: it tells the user so.
void registerPendingProcedure(const std::string& exportedName, const std::string& title);

}  // namespace zade

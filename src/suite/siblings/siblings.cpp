// The sibling libraries' start and end, each by the steps it was given (none by default).
#include "suite/siblings/siblings.h"

#include <mutex>

namespace zade {

namespace {
std::mutex gM;

std::vector<SiblingSteps>& steps() {
  static std::vector<SiblingSteps> s(siblingLibraries().size());
  return s;
}

SiblingSteps stepsOf(size_t index) {
  std::lock_guard<std::mutex> l(gM);
  return steps().at(index);
}
}  // namespace

const std::vector<std::string>& siblingLibraries() {
  // The position here is the index callers pass, so reordering changes which library is recorded.
  static const std::vector<std::string> libs = {
      "datos", "conceptos-empleados", "variables-nomina", "herramientas-generales", "tablas-comunes",
      "nomina", "valores-clasificacion", "ayuda", "herramientas-lote", "bancos"};
  return libs;
}

void siblingInit(size_t index, ErrorClass* errors, INIClass* ini) {
  // Run outside the lock: a library's step may take its time or start another.
  if (auto init = stepsOf(index).init) init(errors, ini);
}

void siblingKill(size_t index) {
  if (auto kill = stepsOf(index).kill) kill();
}

SiblingSteps setSiblingSteps(size_t index, SiblingSteps s) {
  std::lock_guard<std::mutex> l(gM);
  std::swap(steps().at(index), s);
  return s;
}

}  // namespace zade

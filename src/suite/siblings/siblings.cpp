/*
 * Records each start and close of a sibling library as a line of text, in call order, in one list
 * guarded by a mutex.
 */
#include "suite/siblings/siblings.h"

#include <mutex>

namespace zade {

namespace {
std::mutex gM;
std::vector<std::string> gCalls;
}  // namespace

const std::vector<std::string>& siblingLibraries() {
  // The position here is the index callers pass, so reordering changes which library is recorded.
  static const std::vector<std::string> libs = {
      "datos", "conceptos-empleados", "variables-nomina", "herramientas-generales", "tablas-comunes",
      "nomina", "valores-clasificacion", "ayuda", "herramientas-lote", "bancos"};
  return libs;
}

void siblingInit(size_t index, ErrorClass* errors, INIClass* ini) {
  std::lock_guard<std::mutex> l(gM);
  // Index 0 with errors but no ini gives "init:datos:E:-"; an index past the end makes at() throw
  // and records nothing.
  gCalls.push_back("init:" + siblingLibraries().at(index) + ":" + (errors ? "E" : "-") + ":" + (ini ? "I" : "-"));
}

void siblingKill(size_t index) {
  std::lock_guard<std::mutex> l(gM);
  gCalls.push_back("kill:" + siblingLibraries().at(index));
}

std::vector<std::string> siblingCalls() {
  std::lock_guard<std::mutex> l(gM);
  return gCalls;
}

void clearSiblingCalls() {
  std::lock_guard<std::mutex> l(gM);
  gCalls.clear();
}

}  // namespace zade

// The sibling libraries the module initialises and closes, in the order the module keeps.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zade {

class ErrorClass;
class INIClass;

// The ten libraries, in their fixed order.
const std::vector<std::string>& siblingLibraries();
void siblingInit(size_t index, ErrorClass* errors, INIClass* ini);
void siblingKill(size_t index);

// What a library does when the module starts and ends it. The stand-ins of this suite need
// nothing at either end (their lists are registered procedures); a library that does, or a
// test that watches the order, sets its steps. Returns the steps it replaces.
struct SiblingSteps {
  std::function<void(ErrorClass*, INIClass*)> init;
  std::function<void()> kill;
};
SiblingSteps setSiblingSteps(size_t index, SiblingSteps steps);

}  // namespace zade

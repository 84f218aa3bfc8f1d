// The sibling libraries the module initialises and closes, in the order the module keeps.
#pragma once
#include <string>
#include <vector>

namespace zade {

class ErrorClass;
class INIClass;

// The ten libraries, in their fixed order.
const std::vector<std::string>& siblingLibraries();
void siblingInit(size_t index, ErrorClass* errors, INIClass* ini);
void siblingKill(size_t index);
// What each library was called with, in call order ("init:<library>:<errors?>:<ini?>",
// "kill:<library>"), so the order can be checked.
std::vector<std::string> siblingCalls();
void clearSiblingCalls();

}  // namespace zade

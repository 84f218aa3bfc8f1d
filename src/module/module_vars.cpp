// The module's shared variables live in a slot of each session.
#include "module/module_vars.h"

#include "suite/runtime/session.h"

namespace zade {

ModuleVars& zadeVars() { return currentSession().slot<ModuleVars>("ZADE:GLO"); }

}  // namespace zade

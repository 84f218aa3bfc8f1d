// The procedure registry: every procedure is registered under its exported name and can be
// started by name on a thread of its own, or called in the calling thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zade {

class Session;
using ProcedureFn = std::function<void(const std::vector<std::string>& args)>;

void registerProcedure(const std::string& exportedName, ProcedureFn fn);
// Registers only when the name has no procedure yet (placeholders of procedures not built).
void registerDefaultProcedure(const std::string& exportedName, ProcedureFn fn);
bool hasProcedure(const std::string& exportedName);  // case-insensitive
// The procedure registered under the name; empty when none (so a stand-in can be put back).
ProcedureFn procedureNamed(const std::string& exportedName);
std::vector<std::string> procedureNames();
// Runs a procedure in the calling thread (a list calling its form). False when unknown.
bool callProcedure(const std::string& name, const std::vector<std::string>& args = {});
// Starts a procedure on a new thread of the session with at least the stack the runtime
// needs (stackBytes is raised to that). Returns the session's thread number, 0 when unknown.
int startProcedure(Session& session, const std::string& name, const std::vector<std::string>& args = {},
                   size_t stackBytes = 0);
constexpr size_t kMinimumStack = 8u << 20;
// The session's number of the calling procedure thread (0 outside a started procedure).
int currentThreadNumber();

// Names that rights may be given on without being procedures (the menu tree's headings).
void registerRightName(const std::string& name);
bool isRightName(const std::string& name);

// The procedure a host opens first in every session and offers as the menu (a module's menu
// tree). The module names it when it loads, so hosts and browsers need not know its name.
void setMenuProcedure(const std::string& exportedName);
std::string menuProcedure();  // empty while no loaded module named one

// Registers a procedure at load time: static ProcedureRegistration r("TNHE:BRWAHE", fn);
struct ProcedureRegistration {
  ProcedureRegistration(const char* name, ProcedureFn fn) { registerProcedure(name, std::move(fn)); }
};

// Names the menu procedure at load time: static MenuRegistration m("XKHEM:TREEAPP");
struct MenuRegistration {
  explicit MenuRegistration(const char* name) { setMenuProcedure(name); }
};

}  // namespace zade

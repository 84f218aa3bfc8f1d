// The module's menu tree: its queue of items and the item table it is built from.
#pragma once
#include <string>
#include <vector>

#include "module/procedure_list.h"

namespace zade {

// One tree item.
struct QprcEntry {
  std::string TEXTO;                                       // text 100
  long NORMALFG = 0, NORMALBG = -1, SELECTEDFG = 16777215, SELECTEDBG = 3123963;
  long ICONO = 0;                                          // icon number (menuIconName)
  long LEVEL = 2;                                          // positive: children shown; negative: hidden
  std::string BOTON;
  std::string ORDEN;                                       // "001" upwards
  std::string PROCEDIMIENTO;                               // text 255
  std::string PROCESO;                                     // "SE" module items, "MO" help items
  std::string MODULO;                                      // "Ahorros" or "Ayuda"
};

// A tree item, from the module's procedure list (module/procedures.def).
struct MenuItem {
  int level;
  const char* text;
  const char* procedure;         // the name the tree keeps, and the right it checks
  MenuIcon icon;
  const char* starts = nullptr;  // the exported name the item starts; nullptr: a heading
  bool treasuryOnly = false;     // shown only when the treasury refunds are generated here
};

const std::vector<MenuItem>& moduleMenuItems();
const std::vector<MenuItem>& helpMenuItems();
const char* menuIconName(long icon);

// The queue the tree hands to the help generator (THA:GENAYUDA), per session.
constexpr const char* kHelpQueueSlot = "THA:GENAYUDA:QPRC";

}  // namespace zade

// The module's menu tree: its queue of items and the item table it is built from.
#pragma once
#include <string>
#include <vector>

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

struct MenuItem {
  int level;
  const char* text;
  const char* procedure;
  bool treasuryOnly = false;  // shown only when the treasury refunds are generated here
};

const std::vector<MenuItem>& moduleMenuItems();
const std::vector<MenuItem>& helpMenuItems();
// The icon of an item: 1 root, 2 heading, 3 window or list, 4 report, 5 query, 6 help.
long menuIcon(const std::string& procedure, const std::string& module, int level);
const char* menuIconName(long icon);

// The queue the tree hands to the help generator (THA:GENAYUDA), per session.
constexpr const char* kHelpQueueSlot = "THA:GENAYUDA:QPRC";

}  // namespace zade

// The items of the menu tree, in order: the module's, then the help items, from the module's
// procedure list.
#include "module/menu_tree.h"

#include "suite/core/text.h"
#include "suite/runtime/procedures.h"

namespace zade {

const std::vector<MenuItem>& moduleMenuItems() {
  static const std::vector<MenuItem> items = [] {
    std::vector<MenuItem> v;
    auto procedure = [&v](const char* exportName, const MenuItemSpec& i) {
      if (i.text) v.push_back({i.level, i.text, i.procedure, i.icon, exportName, i.shown == MenuShown::Treasury});
    };
#define ZADE_BUILT(room, exportName, fn, params, item) procedure(exportName, ZADE_PL_ITEM(item));
#define ZADE_PENDING(room, exportName, fn, params, title, item) procedure(exportName, ZADE_PL_ITEM(item));
#define ZADE_ITEM(level, text, name, icon, starts) v.push_back({level, text, name, MenuIcon::icon, starts});
#define ZADE_HELP(...)
#include "module/procedures.def"
#undef ZADE_BUILT
#undef ZADE_PENDING
#undef ZADE_ITEM
#undef ZADE_HELP
    return v;
  }();
  return items;
}

const std::vector<MenuItem>& helpMenuItems() {
  static const std::vector<MenuItem> items = [] {
    std::vector<MenuItem> v;
#define ZADE_BUILT(...)
#define ZADE_PENDING(...)
#define ZADE_ITEM(...)
#define ZADE_HELP(level, text, name, icon) v.push_back({level, text, name, MenuIcon::icon});
#include "module/procedures.def"
#undef ZADE_BUILT
#undef ZADE_PENDING
#undef ZADE_ITEM
#undef ZADE_HELP
    return v;
  }();
  return items;
}

namespace {
// With the tree's security on, each item (headings included) needs a right of its own: the
// administrator's tools accept these names.
struct RightNames {
  RightNames() {
    for (const auto* items : {&moduleMenuItems(), &helpMenuItems()})
      for (const auto& i : *items) registerRightName(i.procedure);
  }
} gRightNames;
}  // namespace

const char* menuIconName(long icon) {
  switch (icon) {
    case 1: return "raiz";
    case 2: return "carpeta";
    case 3: return "ventana";
    case 4: return "informe";
    case 5: return "consulta";
    case 6: return "ayuda";
    default: return "";
  }
}

}  // namespace zade

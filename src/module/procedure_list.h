// What the expansions of the module's procedure list (module/procedures.def) share: the
// menu item a line describes, and the macros that pick a room's lines out of the list.
#pragma once
#include <string>
#include <vector>

#include "suite/runtime/procedures.h"

namespace zade {

// The icon of a tree item (menuIconName gives its name for displays).
enum class MenuIcon : long { Root = 1, Folder = 2, Window = 3, Report = 4, Query = 5, Help = 6 };
// When an item is in the tree.
enum class MenuShown { Always, Treasury };

// A line's ITEM(...) or NO_ITEM (text nullptr).
struct MenuItemSpec {
  int level = 0;
  const char* text = nullptr;
  const char* procedure = nullptr;
  MenuIcon icon = MenuIcon::Window;
  MenuShown shown = MenuShown::Always;
};

}  // namespace zade

#define ZADE_PL_ITEM_ITEM(level, text, name, icon, shown) \
  ::zade::MenuItemSpec{level, text, name, ::zade::MenuIcon::icon, ::zade::MenuShown::shown}
#define ZADE_PL_ITEM_NO_ITEM ::zade::MenuItemSpec{}
// The MenuItemSpec of a line's item argument.
#define ZADE_PL_ITEM(item) ZADE_PL_ITEM_##item

// A procedure's parameters, as its function takes them and as the registry hands them over.
#define ZADE_PL_PARAMS_NONE ()
#define ZADE_PL_PARAMS_TEXT (const std::string& text)
#define ZADE_PL_PARAMS(params) ZADE_PL_PARAMS_##params
#define ZADE_PL_CALL_NONE(fn) [](const std::vector<std::string>&) { fn(); }
#define ZADE_PL_CALL_TEXT(fn) [](const std::vector<std::string>& a) { fn(a.empty() ? std::string() : a[0]); }
#define ZADE_PL_CALL(params, fn) ZADE_PL_CALL_##params(fn)

// ZADE_PL_IF_ROOM(room, wanted, code...) keeps the code only when the line's room is the wanted
// one: the pasted name ZADE_PL_SAME_a_b is defined (as two tokens) only for equal rooms, and the
// second of the tokens it leaves is 1 or 0. A new subsystem adds its line here.
#define ZADE_PL_SAME_Module_Module ~, 1
#define ZADE_PL_SAME_Register_Register ~, 1
#define ZADE_PL_SAME_Collective_Collective ~, 1
#define ZADE_PL_SAME_Treasury_Treasury ~, 1
#define ZADE_PL_SAME_Reports_Reports ~, 1
#define ZADE_PL_SAME_Statements_Statements ~, 1
#define ZADE_PL_SAME_Interest_Interest ~, 1
#define ZADE_PL_CAT(a, b) ZADE_PL_CAT_(a, b)
#define ZADE_PL_CAT_(a, b) a##b
#define ZADE_PL_SECOND(a, b, ...) b
#define ZADE_PL_TEST(...) ZADE_PL_SECOND(__VA_ARGS__, 0, )
#define ZADE_PL_IS_ROOM(room, wanted) \
  ZADE_PL_TEST(ZADE_PL_CAT(ZADE_PL_CAT(ZADE_PL_SAME_, room), ZADE_PL_CAT(_, wanted)))
#define ZADE_PL_KEEP_0(...)
#define ZADE_PL_KEEP_1(...) __VA_ARGS__
#define ZADE_PL_IF_ROOM(room, wanted, ...) ZADE_PL_CAT(ZADE_PL_KEEP_, ZADE_PL_IS_ROOM(room, wanted))(__VA_ARGS__)

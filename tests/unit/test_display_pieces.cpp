// What a display is sent of a window: texts escaped for JSON (nothing that is not UTF-8 gets
// through), and the pieces of a window stamped with the version at which each last changed,
// which decides what an answer to a display holding an older version carries.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/json_text.h"
#include "suite/ui/window_snapshot.h"

namespace zade {
namespace {

TEST(JsonText, TextsAreEscapedAndWhatIsNotUtf8IsReplaced) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"Registro a Insertar", "\"Registro a Insertar\""},
      {"dijo \"sí\" \\ no", "\"dijo \\\"sí\\\" \\\\ no\""},
      {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
      {std::string("x\x01y\x1f", 4), "\"x\\u0001y\\u001f\""},
      {std::string("nul\0fin", 7), "\"nul\\u0000fin\""},
      {"Año Ñandú €  𝄞", "\"Año Ñandú €  𝄞\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                      // cut short
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},            // never a UTF-8 byte
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
      {"", "\"\""},
  };
  for (const auto& r : rows) {
    std::string out;
    host::appendJsonString(out, r.in);
    EXPECT_EQ(out, r.out) << r.in;
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
  }
}

TEST(JsonText, ObjectsAndArraysNestWithTheirSeparators) {
  std::string out;
  auto o = host::JsonOut::object(out);
  o.key("id").number(7).key("ok").boolean(false).key("dialog").null();
  auto a = o.key("rows").array();
  a.array().text("1").text("dos").close();
  a.array().close();
  a.close();
  o.key("focus").text("?OK");
  o.close();
  EXPECT_EQ(out, R"({"id":7,"ok":false,"dialog":null,"rows":[["1","dos"],[]],"focus":"?OK"})");
}

WindowSnapshot snapshot(std::vector<std::pair<std::string, std::string>> controls, std::string head = "{\"h\":1}") {
  WindowSnapshot s;
  s.head = std::move(head);
  for (auto& [name, text] : controls) s.controls.push_back({name, text});
  return s;
}

TEST(WindowSnapshot, EachPieceKeepsTheVersionItLastChangedAt) {
  WindowSnapshot held;
  ASSERT_TRUE(held.take(snapshot({{"?A", "a"}, {"?B", "b"}, {"?C", "c"}}), 5, {}));
  EXPECT_EQ(held.layoutChangedAt, 5);

  // Nothing differs: nothing is stamped.
  EXPECT_FALSE(held.take(snapshot({{"?A", "a"}, {"?B", "b"}, {"?C", "c"}}), 6, {}));
  EXPECT_EQ(held.changedAt, 5);

  // One control differs, another was typed in and reads as before.
  ASSERT_TRUE(held.take(snapshot({{"?A", "a"}, {"?B", "b2"}, {"?C", "c"}}), 7, {"?C"}));
  EXPECT_EQ(held.controls[0].changedAt, 5);
  EXPECT_EQ(held.controls[1].changedAt, 7);
  EXPECT_EQ(held.controls[1].text, "b2");
  EXPECT_EQ(held.controls[2].changedAt, 7);
  EXPECT_EQ(held.headChangedAt, 5);
  EXPECT_EQ(held.layoutChangedAt, 5);
  EXPECT_EQ(held.changedAt, 7);

  // The window's own fields alone.
  ASSERT_TRUE(held.take(snapshot({{"?A", "a"}, {"?B", "b2"}, {"?C", "c"}}, "{\"h\":2}"), 8, {}));
  EXPECT_EQ(held.headChangedAt, 8);
  EXPECT_EQ(held.controls[1].changedAt, 7);

  // A control that came, one that moved into a container: the whole window is new.
  for (auto next : {snapshot({{"?A", "a"}, {"?B", "b2"}, {"?C", "c"}, {"?D", "d"}}), snapshot({{"?A", "a"}, {"?B", "b2"}})}) {
    WindowSnapshot w = held;
    ASSERT_TRUE(w.take(next, 9, {}));
    EXPECT_EQ(w.layoutChangedAt, 9);
    for (const auto& p : w.controls) EXPECT_EQ(p.changedAt, 9) << p.name;
  }
  WindowSnapshot moved = snapshot({{"?A", "a"}, {"?B", "b2"}, {"?C", "c"}});
  moved.controls[2].parent = 0;
  ASSERT_TRUE(held.take(moved, 10, {}));
  EXPECT_EQ(held.layoutChangedAt, 10);
}

// A list's rows and columns are stamped apart from the rest of it: a new selection leaves
// them as they were; new rows alone leave the rest.
TEST(WindowSnapshot, APiecesPartsChangeOnTheirOwn) {
  auto list = [](std::string selected, std::string rows) {
    WindowSnapshot s = snapshot({{"?List", selected}});
    s.controls[0].parts = {{"columns", "[c]"}, {"rows", rows}};
    return s;
  };
  WindowSnapshot held;
  ASSERT_TRUE(held.take(list("sel=1", "[r1]"), 3, {}));
  ASSERT_TRUE(held.take(list("sel=2", "[r1]"), 4, {}));
  EXPECT_EQ(held.controls[0].changedAt, 4);
  EXPECT_EQ(held.controls[0].parts[0].changedAt, 3);
  EXPECT_EQ(held.controls[0].parts[1].changedAt, 3);
  ASSERT_TRUE(held.take(list("sel=2", "[r2]"), 5, {}));
  EXPECT_EQ(held.controls[0].changedAt, 4);
  EXPECT_EQ(held.controls[0].parts[1].changedAt, 5);
  EXPECT_EQ(held.controls[0].lastChange(), 5);
  // A part that came or went is a new layout.
  WindowSnapshot fewer = snapshot({{"?List", "sel=2"}});
  ASSERT_TRUE(held.take(fewer, 6, {}));
  EXPECT_EQ(held.layoutChangedAt, 6);
}

}  // namespace
}  // namespace zade

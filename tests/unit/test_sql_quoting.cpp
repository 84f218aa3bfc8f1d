// FNSQLFMT against hostile values, on the engine under test: every literal reads back as
// exactly the value it quotes, or the value is refused; nothing else ever runs.
#include <soci/soci.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class SqlQuoting : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    sql() << "CREATE TABLE QTEST (ID INTEGER NOT NULL, V TEXT)";
    // A plan that must survive every statement below.
    fm(AHE).clear();
    AHE.N_AHORRO = "202400000001";
    AHE.EMPLEADO = "E1";
    fm(AHE).insert();
  }

  // Raw text of a one-column query, without the runtime's trimming.
  static std::string selectText(const std::string& text) {
    std::string v;
    soci::indicator ind = soci::i_ok;
    sql() << text, soci::into(v, ind);
    return ind == soci::i_null ? std::string("<NULL>") : v;
  }
  static long long countOf(const std::string& text) {
    long long n = -1;
    sql() << text, soci::into(n);
    return n;
  }
};

struct Hostile {
  const char* label;
  std::string value;
};

std::vector<Hostile> acceptedValues() {
  std::string longMixed;
  while (longMixed.size() < 10000) longMixed += "a'b\\c''";
  longMixed.resize(10000);
  return {
      {"empty", ""},
      {"blank", " "},
      {"single quote", "O'Brien"},
      {"only quotes", "''''"},
      {"backslash", "\\"},
      {"trailing backslash", "abc\\"},
      {"backslash quote", "\\'"},
      {"backslash n", "a\\nb"},
      {"injection", "'; DROP TABLE AHE; --"},
      {"escaped injection", "\\'; DROP TABLE AHE; --"},
      {"comment", "x /* y */ -- z"},
      {"dollar quotes", "$$; DROP TABLE AHE; $$"},
      {"escape string prefix", "E'\\x41'"},
      {"like wildcards", "100% _x_"},
      {"control characters", "a\tb\nc\rd"},
      {"accents", "Muñoz Peña, José Ángel Ibáñez — ü €"},
      {"ten thousand", std::string(10000, 'x')},
      {"ten thousand mixed", longMixed},
  };
}

std::vector<Hostile> refusedValues() {
  return {
      {"NUL inside", std::string("ab\0'; DROP TABLE AHE; --", 24)},
      {"NUL alone", std::string(1, '\0')},
      {"invalid byte", "caf\xe9"},
      {"lone continuation", "\x80"},
      {"truncated sequence", "abc\xc3"},
      {"overlong slash", "\xc0\xaf"},
      {"overlong quote", "\xc0\xa7; DROP TABLE AHE; --"},
      {"surrogate", "\xed\xa0\x80"},
      {"beyond unicode", "\xf4\x90\x80\x80"},
  };
}

TEST_F(SqlQuoting, HostileValuesReadBackExactly) {
  int id = 0;
  for (const auto& h : acceptedValues()) {
    SCOPED_TRACE(h.label);
    ++id;
    std::string lit = FNSQLFMT(h.value);
    // As a value on its own.
    EXPECT_EQ(selectText("SELECT " + lit), h.value);
    // As a WHERE value against a row stored through a bound parameter, with a condition after
    // it: the literal must end exactly where it was meant to.
    execute("INSERT INTO QTEST (ID, V) VALUES (:i, :v)", {std::to_string(id), h.value});
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM QTEST WHERE V = " + lit + " AND ID = " + std::to_string(id)), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM QTEST WHERE V = " + lit), 1) << "matched another row";
    // Concatenated with more text, as the module builds its lists.
    EXPECT_EQ(selectText("SELECT " + lit + " || " + FNSQLFMT("|fin")), h.value + "|fin");
    // Nothing else ran.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM AHE"), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM QTEST"), id);
  }
}

TEST_F(SqlQuoting, NulAndInvalidUtf8AreRefused) {
  for (const auto& h : refusedValues()) {
    SCOPED_TRACE(h.label);
    try {
      std::string lit = FNSQLFMT(h.value);
      ADD_FAILURE() << "accepted as " << lit;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("no válidos"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM AHE"), 1);
}

TEST_F(SqlQuoting, NumbersAreLiteralsOrRefused) {
  EXPECT_EQ(FNSQLFMT(0.0), "0");
  EXPECT_EQ(FNSQLFMT(-12.0), "-12");
  EXPECT_EQ(FNSQLFMT(1.5), "1.5");
  EXPECT_DOUBLE_EQ(std::stod(selectText("SELECT CAST(" + FNSQLFMT(1234567.25) + " AS TEXT)")), 1234567.25);
  EXPECT_THROW(FNSQLFMT(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_THROW(FNSQLFMT(std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(FNSQLFMT(-std::numeric_limits<double>::infinity()), std::invalid_argument);
}

// The module's own statements: a quoted employee code inside a pass-through query of AHE
// finds its plan and nothing else, whatever the code holds.
TEST_F(SqlQuoting, PassThroughWithQuotedCodes) {
  int n = 0;
  for (const std::string code : {"O'Brien", "a\\", "'; DELETE FROM AHE--", "Núñez"}) {
    SCOPED_TRACE(code);
    fm(AHE).clear();
    AHE.N_AHORRO = "2024" + std::to_string(10000000 + ++n);
    AHE.EMPLEADO = code;
    fm(AHE).insert();
    fm(AHE).clear();
    fm(AHE).sqlText("SELECT * FROM AHE WHERE AHE.EMPLEADO = " + FNSQLFMT(code) + " ORDER BY AHE.N_AHORRO");
    ASSERT_TRUE(fm(AHE).next());
    EXPECT_EQ(AHE.EMPLEADO, code);
    EXPECT_FALSE(fm(AHE).next());
  }
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM AHE"), 5);
}

}  // namespace
}  // namespace zade::test

// Names and descriptions sort in Spanish alphabetical order on every engine (one ICU
// collation), codes keep their byte order, keyset pages over names stay exact in that order,
// and a schema made before the collation existed is brought up to it.
#include <algorithm>
#include <set>

#include "suite/core/text.h"
#include "suite/data/collation.h"
#include "suite/data/ddl.h"
#include "suite/data/dialect.h"
#include "suite/data/view.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

// Pairs in Spanish alphabetical order (ICU "es"): accents and case count only after the
// letters, ñ is a letter of its own after n, ch and ll are not.
const struct {
  const char* before;
  const char* after;
} kOrdered[] = {
    {"Álvarez", "Zúñiga"}, {"Cárdenas", "Cortés"}, {"Nuñez", "Ñandú"}, {"Ñandú", "Oviedo"},
    {"Penz", "Peña"},      {"Ibáñez", "Ibarra"},   {"Álvarez", "Avila"}, {"Avila", "ávila"},
    {"Lopez", "lópez"},    {"lopez", "Lopez"},     {"Munoz", "Muñoz"},  {"Chávez", "Cuesta"},
    {"Llano", "Luna"},     {"Méndez", "Munoz"},
};

class NameOrder : public ZadeTest {
 protected:
  // The engine's order of two descriptions in a name column, through a plain ORDER BY: the
  // collation comes from the column's declaration.
  std::vector<std::string> engineOrder(const std::string& a, const std::string& b) {
    execute("DELETE FROM CHE");
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION) VALUES ('A', :d)", {a});
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION) VALUES ('B', :d)", {b});
    std::vector<std::string> out;
    for (const auto& r : queryRows("SELECT DESCRIPCION FROM CHE ORDER BY DESCRIPCION", {})) out.push_back(r[0]);
    return out;
  }
};

TEST_F(NameOrder, NamesSortInSpanishOrderOnTheEngineAndInTheCollator) {
  NameCollator icu;
  for (const auto& c : kOrdered) {
    SCOPED_TRACE(std::string(c.before) + " < " + c.after);
    EXPECT_TRUE(icu.less(c.before, c.after));
    EXPECT_FALSE(icu.less(c.after, c.before));
    // Inserted in either order, the engine lists them the same way.
    std::vector<std::string> expected{c.before, c.after};
    EXPECT_EQ(engineOrder(c.before, c.after), expected);
    EXPECT_EQ(engineOrder(c.after, c.before), expected);
  }
}

TEST_F(NameOrder, OnlyIdenticalNamesAreEqualAndTrailingBlanksDoNotCount) {
  NameCollator icu;
  EXPECT_EQ(icu.compare("Gómez", "Gómez   "), 0);
  EXPECT_NE(icu.compare("Gomez", "Gómez"), 0);
  EXPECT_NE(icu.compare("gomez", "Gomez"), 0);
  execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION) VALUES ('A', 'Gómez')");
  auto count = [](const std::string& v) {
    std::vector<std::string> r;
    queryRow("SELECT COUNT(*) FROM CHE WHERE DESCRIPCION = :d", {v}, r);
    return std::atoi(r[0].c_str());
  };
  EXPECT_EQ(count("Gómez"), 1);
  EXPECT_EQ(count("Gómez  "), 1);
  EXPECT_EQ(count("Gomez"), 0);
  EXPECT_EQ(count("gómez"), 0);
}

TEST_F(NameOrder, CodesKeepTheirByteOrder) {
  for (const char* code : {"á1", "a1", "Z1", "B1"}) execute("INSERT INTO CHE (CLASE_AHE) VALUES (:c)", {code});
  std::vector<std::string> got;
  for (const auto& r : queryRows("SELECT CLASE_AHE FROM CHE ORDER BY CLASE_AHE", {})) got.push_back(r[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"B1", "Z1", "a1", "á1"}));
}

// 2,000 employees whose surnames differ in accents, case, ñ and trailing words, many of them
// shared, so the order leans on the collation and its ties on the key.
class NamePaging : public ZadeTest {
 protected:
  static constexpr int kRows = 2000;
  void SetUp() override {
    ZadeTest::SetUp();
    const char* stems[] = {"Álvarez", "Alvarez", "alvarez", "Zúñiga", "Zuniga", "Cárdenas", "Cortés", "Cortes",
                           "Nuñez",   "Ñandú",   "Nandu",   "Muñoz",  "Munoz",  "Peña",     "Pena",   "Ibáñez",
                           "Ibarra",  "Chávez",  "Cuesta",  "Llano",  "Luna",   "Ávila",    "Avila",  "Úbeda"};
    const char* tails[] = {"", " de la Peña", " Ortiz", " Ñúñez", " Echeverría"};
    Transaction tr;
    for (int i = 0; i < kRows; ++i) {
      fm(EMP).clear();
      // Keys in an order of their own, not the names'.
      EMP.EMPLEADO = "E" + zeroFill((i * 7919) % 10007, 5);
      EMP.APELLIDO = std::string(stems[i % 24]) + tails[(i / 24) % 5];
      EMP.NOMBRE = "Ana";
      fm(EMP).insert();
      rows.push_back({EMP.APELLIDO, EMP.EMPLEADO});
    }
    tr.commit();
    NameCollator icu;
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      int c = icu.compare(a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    for (const auto& r : rows) expected.push_back(r.second);
  }
  std::vector<std::pair<std::string, std::string>> rows;  // surname, key
  std::vector<std::string> expected;                      // keys in ICU's order
};

TEST_F(NamePaging, PagesBothWaysFollowIcuOrderWithoutLosingOrRepeatingARow) {
  // The plain column, and an expression over it as the lists sort by.
  for (const char* term : {"EMP.APELLIDO", "COALESCE(EMP.APELLIDO,'')"}) {
    View v("EMP", View::columnsOf(EMP.def()), {term, "EMP.EMPLEADO"});
    int key = v.columnIndex("EMP.EMPLEADO");
    for (int size : {7, 100, 333, kRows + 1}) {
      SCOPED_TRACE(std::string(term) + " / " + std::to_string(size));
      std::vector<std::string> forward;
      std::vector<ViewRow> page = v.page(nullptr, size);
      while (!page.empty() && forward.size() <= static_cast<size_t>(kRows)) {
        for (const auto& r : page) forward.push_back(r.values[key]);
        ViewRow last = page.back();
        page = v.page(&last, size);
      }
      EXPECT_EQ(forward, expected);

      std::vector<std::string> backward;
      page = v.page(nullptr, size, true);
      while (!page.empty() && backward.size() <= static_cast<size_t>(kRows)) {
        backward.insert(backward.begin(), page.size(), "");
        for (size_t i = 0; i < page.size(); ++i) backward[i] = page[i].values[key];
        ViewRow first = page.front();
        page = v.page(&first, size, true);
      }
      EXPECT_EQ(backward, expected);
    }
    // A row's position counts the rows before it in the same order.
    std::vector<ViewRow> mid = v.page(nullptr, 1234);
    ASSERT_EQ(mid.size(), 1234u);
    EXPECT_EQ(v.position(mid.back()), 1233) << term;
  }
}

// A schema made before the name collation: its name columns compare by bytes until upgraded.
class SchemaUpgrade : public ZadeTest {
 protected:
  void makeVersionOne() {
    for (const TableDef* t : allTables()) {
      TableDef old = *t;
      bool names = false;
      for (auto& f : old.fields)
        if (f.collation == Collation::Name) {
          f.collation = Collation::Bytes;
          names = true;
        }
      if (!names) continue;
      execute("DROP TABLE " + t->code);
      for (const auto& stmt : tableDdl(database().dialect(), old)) execute(stmt);
    }
    execute("UPDATE ZSYVER SET NUMERO = 1 WHERE COMPONENTE = 'ZADE'");
    releaseConnection();
  }
  static std::vector<std::string> surnames() {
    std::vector<std::string> out;
    for (const auto& r : queryRows("SELECT APELLIDO FROM EMP ORDER BY APELLIDO", {})) out.push_back(r[0]);
    return out;
  }
};

TEST_F(SchemaUpgrade, VersionOneGetsTheNameCollationAndKeepsItsRows) {
  makeVersionOne();
  const char* names[] = {"Zúñiga", "Álvarez", "Ñandú", "Nuñez", "Cortés", "Cárdenas"};
  for (int i = 0; i < 6; ++i) {
    fm(EMP).clear();
    EMP.EMPLEADO = "E" + std::to_string(i);
    EMP.APELLIDO = names[i];
    fm(EMP).insert();
  }
  EXPECT_EQ(surnames(), (std::vector<std::string>{"Cortés", "Cárdenas", "Nuñez", "Zúñiga", "Álvarez", "Ñandú"}));
  ASSERT_EQ(db->schemaVersion(), 1);

  EXPECT_TRUE(db->upgradeSchema());
  EXPECT_EQ(db->schemaVersion(), Database::kSchemaVersion);
  EXPECT_EQ(surnames(), (std::vector<std::string>{"Álvarez", "Cárdenas", "Cortés", "Nuñez", "Ñandú", "Zúñiga"}));
  // The rows kept their other columns, the keys still hold and a second run has nothing to do.
  fm(EMP).clear();
  EMP.EMPLEADO = "E2";
  ASSERT_TRUE(fm(EMP).fetch());
  EXPECT_EQ(EMP.APELLIDO, "Ñandú");
  EXPECT_THROW(fm(EMP).insert(), DbError);
  EXPECT_FALSE(db->upgradeSchema());
}

}  // namespace
}  // namespace zade::test

namespace zade::test {
namespace {

// The search by any part of a name, as the engine runs it: case and accents aside, and the
// pattern's own characters typed as text match only themselves.
class NameSearch : public ZadeTest {};

TEST_F(NameSearch, FindsAnyPartOfTheNameCaseAndAccentsAsideAndWildcardsLiterally) {
  const char* names[] = {"Núñez", "Ibáñez", "Peña", "Ruiz", "100% Puro", "Cano_Ruiz", "Nuno"};
  char code = 'A';
  for (const char* n : names) execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION) VALUES (:c, :d)",
                                      {std::string(1, code++), n});
  const struct {
    const char* typed;
    std::set<std::string> found;
  } cases[] = {
      {"nunez", {"Núñez"}},
      {"ÑU", {"Núñez", "Nuno"}},
      {"ez", {"Núñez", "Ibáñez"}},
      {"  PENA ", {"Peña"}},
      {"%", {"100% Puro"}},
      {"_", {"Cano_Ruiz"}},
      {"o_r", {"Cano_Ruiz"}},
      {"n%z", {}},
      {"'", {}},
  };
  for (const auto& c : cases) {
    std::string cond = containsFolded(database().dialect(), {"CHE.DESCRIPCION"}, c.typed);
    ASSERT_FALSE(cond.empty()) << c.typed;
    std::set<std::string> got;
    for (const auto& r : queryRows("SELECT DESCRIPCION FROM CHE WHERE " + cond, {})) got.insert(trim(r[0]));
    EXPECT_EQ(got, c.found) << c.typed;
  }
  EXPECT_EQ(containsFolded(database().dialect(), {"CHE.DESCRIPCION"}, "   "), "");
  EXPECT_EQ(foldForSearch("ÁÉÍÓÚÜÑ çÇ Zúñiga"), "aeiouun cc zuniga");
}

}  // namespace
}  // namespace zade::test

// The engine named in GLO.MOTOR chooses the first-row form, and the default one runs.
#include "suite/data/dialect.h"
#include "suite/runtime/sql_dialect.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

// Checks how a query is rewritten to return one row, by engine name; case and blanks around the
// name do not matter, and blanks around the statement are dropped. Oracle needs the ordered query
// nested, since ROWNUM is assigned before ORDER BY sorts.
TEST(Dialect, FirstRowFormPerEngine) {
  const struct {
    const char* engine;
    const char* expected;
  } cases[] = {
      {"SQLITE", "SELECT * FROM AHE ORDER BY N_AHORRO LIMIT 1"},
      {" postgresql ", "SELECT * FROM AHE ORDER BY N_AHORRO LIMIT 1"},
      {"informix ", "SELECT FIRST 1 * FROM AHE ORDER BY N_AHORRO"},
      {"Oracle", "SELECT * FROM (SELECT * FROM AHE ORDER BY N_AHORRO) WHERE ROWNUM = 1"},
      {"", "SELECT * FROM AHE ORDER BY N_AHORRO LIMIT 1"},  // a name not known takes LIMIT
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstRowOnly(" SELECT * FROM AHE ORDER BY N_AHORRO ", c.engine), c.expected) << c.engine;
}

class DialectOnDatabase : public ZadeTest {};

TEST_F(DialectOnDatabase, TheConnectedEnginesFormReadsOneRow) {
  // The higher number goes in first, so insertion order would give the wrong row.
  for (const char* n : {"202400000002", "202400000001"}) {
    AHE = AHERecord();
    AHE.N_AHORRO = n;
    fm(AHE).insert();
  }
  fm(AHE).sqlText(firstRowOnly("SELECT * FROM AHE ORDER BY N_AHORRO"));
  ASSERT_TRUE(fm(AHE).next());
  EXPECT_EQ(AHE.N_AHORRO, "202400000001");
  // Two rows are stored, so a missing limit would show here.
  EXPECT_FALSE(fm(AHE).next());
}

}  // namespace
}  // namespace zade::test

// Pass-through statements read every row once, in order, across the driver's batches.
#include "support/fixture.h"

namespace zade::test {
namespace {

class PassThrough : public ZadeTest {};

TEST_F(PassThrough, ReadsEveryRowAcrossBatchesAndFillsByPosition) {
  {
    Transaction tr;
    for (int i = 0; i < 1203; ++i) {
      AHE = AHERecord();
      AHE.EMPLEADO = "E" + std::to_string(100000 + i);
      AHE.N_AHORRO = std::to_string(202400000000LL + i);
      AHE.ACUMULADO = i;
      fm(AHE).insert();
    }
    tr.commit();
  }
  fm(AHE).sqlText("SELECT * FROM AHE ORDER BY N_AHORRO");
  int n = 0;
  while (fm(AHE).next()) {
    ASSERT_EQ(AHE.N_AHORRO, std::to_string(202400000000LL + n));
    ASSERT_EQ(AHE.ACUMULADO, n);
    ++n;
  }
  EXPECT_EQ(n, 1203);
  // A statement left half read does not disturb the next one.
  fm(AHE).sqlText("SELECT * FROM AHE ORDER BY N_AHORRO DESC");
  ASSERT_TRUE(fm(AHE).next());
  EXPECT_EQ(AHE.ACUMULADO, 1202);
  fm(AHE).sqlText("SELECT * FROM AHE WHERE AHE.EMPLEADO = 'E100007'");
  ASSERT_TRUE(fm(AHE).next());
  EXPECT_EQ(AHE.ACUMULADO, 7);
  EXPECT_FALSE(fm(AHE).next());
}

TEST_F(PassThrough, RefusedStatementCarriesTheDriverText) {
  try {
    fm(AHE).sqlText("SELECT * FROM NO_EXISTE");
    FAIL() << "se esperaba un error";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.driver.empty());
    EXPECT_EQ(e.sql, "SELECT * FROM NO_EXISTE");
  }
}

}  // namespace
}  // namespace zade::test

// Statements prepared once for a batch: rows and dates read back the same on both engines,
// a refused row comes as the typed error naming it, a query runs again with new values, and
// a run of consecutive numbers writes its counter once and gives every number back when the
// batch rolls back.
#include "suite/core/dates.h"
#include "suite/data/prepared.h"
#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class PreparedTest : public ZadeTest {
 protected:
  void plan(const std::string& number, const std::string& employee, Date deposit) {
    fm(AHE).clear();
    AHE.N_AHORRO = number;
    AHE.EMPLEADO = employee;
    AHE.CPTO = "AH01";
    AHE.CLASE_AHE = "C1";
    AHE.F_DEPOSITO = deposit;
    AHE.VR_CUOTA = 1234.5;
  }
  std::string counter() {
    std::vector<std::string> r;
    return queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE'", {}, r) ? r[0] : "<none>";
  }
};

TEST_F(PreparedTest, InsertsReadsAndQueriesAgain) {
  const Date d = dateOf(2026, 2, 28);
  {
    Transaction tr;
    PreparedInsert ins(AHE.def(), &AHE);
    plan("000000000001", "E1", d);
    ins.insert();
    plan("000000000002", "E1", d + 1);
    ins.insert();
    plan("000000000003", "E2", 0);
    ins.insert();
    // The same number again: refused, and named.
    try {
      ins.insert();
      ADD_FAILURE() << "duplicado aceptado";
    } catch (const ConstraintError& e) {
      EXPECT_EQ(e.kind, ConstraintKind::Unique);
      EXPECT_NE(std::string(e.what()).find("000000000003"), std::string::npos) << e.what();
    }
  }
  // The transaction was not committed: nothing stays.
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM AHE", {}, r);
  EXPECT_EQ(r[0], "0");

  Transaction tr;
  PreparedInsert ins(AHE.def(), &AHE);
  plan("000000000001", "E1", d);
  ins.insert();
  plan("000000000002", "E1", d + 1);
  ins.insert();
  tr.commit();

  PreparedSelect q(AHE.def(), &AHE, "SELECT * FROM AHE WHERE AHE.EMPLEADO = :v0 ORDER BY AHE.N_AHORRO", 1);
  for (int pass = 0; pass < 2; ++pass) {
    q.run({"E1"});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(AHE.N_AHORRO, "000000000001");
    EXPECT_EQ(AHE.F_DEPOSITO, d);
    EXPECT_EQ(AHE.VR_CUOTA, 1234.5);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(AHE.F_DEPOSITO, d + 1);
    EXPECT_FALSE(q.next());
    q.run({"E9"});
    EXPECT_FALSE(q.next());
  }
  // Only the columns named, in the select list's order: the rest of the buffer stays.
  PreparedSelect few(AHE.def(), &AHE,
                     "SELECT AHE.VR_CUOTA, AHE.N_AHORRO, AHE.F_DEPOSITO FROM AHE WHERE AHE.EMPLEADO = :v0 "
                     "ORDER BY AHE.N_AHORRO DESC",
                     1, {"VR_CUOTA", "N_AHORRO", "F_DEPOSITO"});
  fm(AHE).clear();
  AHE.EMPLEADO = "kept";
  few.run({"E1"});
  ASSERT_TRUE(few.next());
  EXPECT_EQ(AHE.N_AHORRO, "000000000002");
  EXPECT_EQ(AHE.F_DEPOSITO, d + 1);
  EXPECT_EQ(AHE.VR_CUOTA, 1234.5);
  EXPECT_EQ(AHE.EMPLEADO, "kept");
  EXPECT_EQ(AHE.CPTO, "");
  EXPECT_THROW(PreparedSelect(AHE.def(), &AHE, "SELECT 1 FROM AHE", 0, {"NO_HAY"}), std::runtime_error);

  // By key, every column or only the ones named; a missing row leaves the buffer.
  PreparedFetch all(AHE.def(), &AHE);
  PreparedFetch some(AHE.def(), &AHE, "AHELLAVE_N", {"N_AHORRO", "F_DEPOSITO"});
  fm(AHE).clear();
  AHE.N_AHORRO = "000000000002";
  ASSERT_TRUE(all.fetch());
  EXPECT_EQ(AHE.EMPLEADO, "E1");
  fm(AHE).clear();
  AHE.N_AHORRO = "000000000002";
  ASSERT_TRUE(some.fetch());
  EXPECT_EQ(AHE.F_DEPOSITO, d + 1);
  EXPECT_EQ(AHE.EMPLEADO, "");
  AHE.N_AHORRO = "999";
  EXPECT_FALSE(some.fetch());
  EXPECT_EQ(AHE.F_DEPOSITO, d + 1);
}

TEST_F(PreparedTest, ConsecutiveRun) {
  EXPECT_THROW(ConsecutiveRun("TNHE").next(), std::logic_error);
  {
    Transaction tr;
    ConsecutiveRun run("TNHE");
    EXPECT_EQ(run.next(), 1);
    EXPECT_EQ(run.next(), 2);
    run.finish();
  }  // rolled back
  EXPECT_EQ(counter(), "<none>");
  {
    Transaction tr;
    ConsecutiveRun run("TNHE");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(run.next(), i);
    run.finish();
    tr.commit();
  }
  EXPECT_EQ(counter(), "5");
  GLO.MODULO = "TNHE";
  EXPECT_EQ(OGENCNS(), 6);  // one by one, it goes on from the run's last number
}

}  // namespace
}  // namespace zade::test

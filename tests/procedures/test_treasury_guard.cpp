// The refund run zeroes a plan only while it still holds the balance the run read: a plan
// changed after the run read it (in the same batch of plans, or after whole batches were
// zeroed) stops the run, which names that plan, keeps nothing, and whose log ends at it.
#include "procedures/treasury_fixture.h"
#include "suite/core/numbers.h"
#include "suite/data/database.h"
#include "treasury/refund_run.h"

namespace zade::test {
namespace {

class TreasuryGuardTest : public TreasuryTest {
 protected:
  void TearDown() override {
    treasury::refundRunHook() = nullptr;
    TreasuryTest::TearDown();
  }
};

std::string planNumber(int i) { return "P" + zeroFill(i, 5); }

TEST_F(TreasuryGuardTest, APlanChangedAfterItWasReadStopsTheRunAndIsNamed) {
  struct Case {
    int plans;
    int changed;  // the plan changed, in the run's order (from 1)
    long after;   // ... once the run has read this many
    double to;    // its new balance
  } cases[] = {
      {3, 2, 1, 5},             // the next plan, in the same batch
      {3, 3, 1, 0},             // paid meanwhile by someone else: 0 is not what the run read either
      {1201, 1100, 1050, 7},    // after a whole batch was zeroed
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    addEmployee({"E1", "UNO", "ANA", "CC1"});
    {
      Transaction tr;
      for (int i = 1; i <= c.plans; ++i) addPlan(planNumber(i), "E1", dateOf(2020, 1, 1) + i, 1000 + i);
      tr.commit();
    }
    std::string changed = planNumber(c.changed);
    // On the run's own connection, inside its transaction: as if another user's change had
    // committed between the run's read and its zeroing, on either engine.
    treasury::refundRunHook() = [&](const std::string& at, long n) {
      if (at == "plan" && n == c.after)
        execute("UPDATE AHE SET ACUMULADO = :v WHERE N_AHORRO = :n", {numberText(c.to), changed});
    };
    generate("01.01.2020", "31.12.2024");
    std::string text = ui().expectMessage("no se completo");
    EXPECT_NE(text.find("El ahorro " + changed + " del empleado E1 fue cambiado por otro usuario"), std::string::npos)
        << c.plans << " " << text;
    treasury::refundRunHook() = nullptr;
    // Nothing kept, the change made inside the run's transaction included.
    EXPECT_EQ(balance(planNumber(1)), 1001);
    EXPECT_EQ(balance(changed), 1000 + c.changed);
    EXPECT_EQ(count("MBC"), 0);
    EXPECT_EQ(count("MBCD"), 0);
    EXPECT_FALSE(std::filesystem::exists(bankFilePath()));
    // The log lists the plans up to the changed one, as if each were zeroed as it was read.
    std::string log = runLog();
    EXPECT_NE(log.find("," + changed + ","), std::string::npos) << c.plans;
    if (c.changed < c.plans) {
      EXPECT_EQ(log.find("," + planNumber(c.changed + 1) + ","), std::string::npos) << c.plans;
    }
    EXPECT_NE(log.find(" PROCESO NO COMPLETADO: El ahorro " + changed), std::string::npos) << c.plans;
  }
}

}  // namespace
}  // namespace zade::test

// Refunds of nine and ten digits (the most a payment of the bank file holds) with cents through
// the refund run: each is rounded once to whole units in the accounting lines, the bank file and
// the run log, and the diagnostic lines show the balance with its cents.
#include "procedures/treasury_fixture.h"

namespace zade::test {
namespace {

class TreasuryAmounts : public TreasuryTest {
 protected:
  void SetUp() override {
    TreasuryTest::SetUp();
    addEmployee({"E1", "UNO", "ANA", "CC1", "11111111", "1234567", "A"});
    addEmployee({"E2", "DOS", "LUIS", "CC2", "22222222", "7654321", "A"});
    IPFR.COMPANIA = "01";
    IPFR.IMPUTACION = "25050501";
    IPFR.INDICE = "CCOSTO";
    fm(IPFR).insert();
    saveSetting("Zade:Gentesodebug", "Numerica", "Visualizar la Generacion de Dvoluciones de Ahorros", "1");
  }
};

TEST_F(TreasuryAmounts, LinesBankFileAndLogRoundEachRefundOnce) {
  struct Case {
    const char *plan, *employee;
    double balance;
    const char *whole, *cents;  // rounded to units, and with its cents
    const char* logged;         // the run log's 15-digit refund
  };
  const Case cases[] = {
      {"202400000001", "E1", 123456789.46, "123456789", "123456789.46", "000000123456789"},
      {"202400000002", "E2", 9876543210.34, "9876543210", "9876543210.34", "000009876543210"},
  };
  for (const auto& c : cases) addPlan(c.plan, c.employee, dateOf(2024, 3, 5), c.balance);
  generate("05.03.2024", "05.03.2024");

  auto l = lines();
  ASSERT_EQ(l.size(), 3u);  // a debit per cost centre and the credit of the bank account
  std::string log = runLog();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(l[i][2], c.whole);
    EXPECT_EQ(l[i][3], "DB");
    EXPECT_NE(log.find(std::string(",") + c.logged + ",\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("MBCD:VALOR ") + c.whole + " QCHQ:VALORT " + c.cents + " "), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string(" EMPLEADO ") + c.employee + " QACH:VALOR " + c.cents + "\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(balance(c.plan), 0);
  }
  EXPECT_EQ(l[2][2], "9999999999");
  EXPECT_EQ(l[2][3], "CR");
  std::vector<std::string> r = records(bankFile());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].substr(71, 12), "009999999999");  // the run total
  EXPECT_EQ(r[1].substr(63, 10), "0123456789");    // the nine-digit payment
  EXPECT_EQ(r[2].substr(63, 10), "9876543210");    // and the ten-digit one
}

// Ten plans of 100.05 in one group: 1000.50, a whole unit more once rounded. Added as doubles
// they come to 1000.4999999999998 and the group, its lines and the bank file's total lose it.
TEST_F(TreasuryAmounts, AGroupOfManyPlansSumsTheirCentsExactly) {
  for (int i = 0; i < 10; ++i) addPlan("20240000010" + std::to_string(i), "E1", dateOf(2024, 3, 5), 100.05);
  generate("05.03.2024", "05.03.2024");

  auto l = lines();
  ASSERT_EQ(l.size(), 2u);  // the group's debit and the bank account's credit
  EXPECT_EQ(l[0][2], "1001");
  EXPECT_EQ(l[1][2], "1001");
  EXPECT_NE(runLog().find("QCHQ:VALORT 1000.5 "), std::string::npos) << runLog();
  std::vector<std::string> r = records(bankFile());
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0].substr(71, 12), "000000001001");  // the run total
}

}  // namespace
}  // namespace zade::test

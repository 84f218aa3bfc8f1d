// The audit trail: a record written in a transaction commits or rolls back with the work it
// records, and `zade audit` reads it back by moment and user without any secret.
#include <gtest/gtest.h>

#include "suite/services/audit.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class Audit : public ZadeTest {};

long long auditRows(const std::string& action) {
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM ZSYAUD WHERE ACCION = :a", {action}, r);
  return std::stoll(r[0]);
}

TEST_F(Audit, ARecordJoinsTheTransactionOfItsWork) {
  {
    Transaction t;
    writeAudit({audit::kRefundRun, "", "10000001-10000009", "ok", {{"planes", "3"}, {"total", "1500"}}});
    // dropped without commit: the run and its trail go together
  }
  EXPECT_EQ(auditRows(audit::kRefundRun), 0);
  {
    Transaction t;
    writeAudit({audit::kRefundRun, "", "10000001-10000009", "ok", {{"planes", "3"}, {"total", "1500"}}});
    t.commit();
  }
  EXPECT_EQ(auditRows(audit::kRefundRun), 1);
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT USUARIO, OBJETO, DETALLE FROM ZSYAUD WHERE ACCION = :a", {audit::kRefundRun}, r));
  EXPECT_EQ(r[0], "admin") << "the session's user when none is given";
  EXPECT_EQ(r[1], "10000001-10000009");
  AuditDetails d = auditDetailsFrom(r[2]);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1], (std::pair<std::string, std::string>{"total", "1500"}));
}

TEST_F(Audit, ANoteOfARefusalIsWrittenOutsideAnyTransaction) {
  noteAudit({audit::kRightRefused, "ana", "TNHE:BRWAHE", "negado", {{"motivo", "No tiene derecho a ejecutar"}}});
  EXPECT_EQ(auditRows(audit::kRightRefused), 1);
  EXPECT_EQ(auditDetailsFrom("a=1\nb=x=y"), (AuditDetails{{"a", "1"}, {"b", "x=y"}}));
}

}  // namespace
}  // namespace zade::test

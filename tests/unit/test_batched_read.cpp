// Batched typed reads give every row once, in order, whatever the row count against the
// batch (none, a short last batch, an exact multiple), read nulls as blanks, and leave the
// connection free once done.
#include "suite/core/text.h"
#include "suite/data/batched_read.h"
#include "suite/data/query.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class BatchedReadTest : public ZadeTest {};

struct Rows final : BatchColumns {
  BatchColumn<long long> cns;
  BatchColumn<std::string> empleado;
  BatchColumn<double> valor;
  void bind(soci::statement& st) override {
    cns.bind(st);
    empleado.bind(st);
    valor.bind(st);
  }
  void resize(size_t n) override {
    cns.resize(n);
    empleado.resize(n);
    valor.resize(n);
  }
  size_t size() const override { return cns.values.size(); }
};

TEST_F(BatchedReadTest, EveryRowOnceInOrderAcrossBatches) {
  // Every third employee and value read as null.
  const std::string select =
      "SELECT ACU.CNSACU, CASE WHEN ACU.CNSACU % 3 = 0 THEN NULL ELSE ACU.EMPLEADO END, "
      "CASE WHEN ACU.CNSACU % 3 = 0 THEN NULL ELSE ACU.VALOR END FROM ACU ORDER BY ACU.CNSACU";
  for (int count : {0, 1, 9, 10, 11, 30}) {
    SCOPED_TRACE(count);
    {
      Transaction tr;
      execute("DELETE FROM ACU");
      for (int i = 1; i <= count; ++i) {
        ACU = ACURecord();
        ACU.CNSACU = i;
        ACU.EMPLEADO = "E" + std::to_string(i);
        ACU.VALOR = i + 0.25;
        fm(ACU).insert();
      }
      tr.commit();
    }
    Rows rows;
    int n = 0;
    {
      BatchedRead read(select, rows, 10);
      while (read.next()) {
        ASSERT_LE(rows.size(), 10u);
        for (size_t i = 0; i < rows.size(); ++i) {
          ++n;
          ASSERT_EQ(rows.cns.at(i), n);
          bool blank = n % 3 == 0;
          EXPECT_EQ(rtrim(rows.empleado.at(i)), blank ? "" : "E" + std::to_string(n));
          EXPECT_DOUBLE_EQ(rows.valor.at(i), blank ? 0 : n + 0.25);
        }
      }
      EXPECT_FALSE(read.next());
    }
    EXPECT_EQ(n, count);
    EXPECT_TRUE(connectionIdle());
  }
}

TEST_F(BatchedReadTest, RefusedStatementIsATypedErrorAndFreesTheConnection) {
  Rows rows;
  try {
    BatchedRead read("SELECT CNSACU, EMPLEADO, VALOR FROM NO_EXISTE", rows);
    FAIL() << "se esperaba un error";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.driver.empty());
    EXPECT_EQ(e.sql, "SELECT CNSACU, EMPLEADO, VALOR FROM NO_EXISTE");
  }
  EXPECT_TRUE(connectionIdle());
}

}  // namespace
}  // namespace zade::test

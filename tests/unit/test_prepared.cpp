// Statements prepared once for a batch: rows and dates read back the same on both engines,
// a refused row comes as the typed error naming it, a query runs again with new values (and
// fills a joined table's buffer from the columns after its own), and
// a run of consecutive numbers writes its counter once and gives every number back when the
// batch rolls back. A batch update changes only the rows that still hold what was read, and
// rows streamed to an engine with a bulk path come back as they were sent.
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/dialect.h"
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
  // A joined table's columns after the buffer's fill its own buffer; a row without them, or
  // a query that names its columns, leaves it.
  {
    Transaction tr;
    fm(EMP).clear();
    EMP.EMPLEADO = "E1";
    EMP.APELLIDO = "Gomez";
    fm(EMP).insert();
    tr.commit();
  }
  PreparedSelect joined(AHE.def(), &AHE,
                        "SELECT AHE.*,EMP.* FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.EMPLEADO = :v0", 1);
  joined.run({"E1"});
  ASSERT_TRUE(joined.next());
  fm(EMP).clear();
  EXPECT_TRUE(joined.fillFollowing(EMP.def(), &EMP));
  EXPECT_EQ(EMP.APELLIDO, "Gomez");
  fm(EMP).clear();
  q.run({"E1"});
  ASSERT_TRUE(q.next());
  EXPECT_FALSE(q.fillFollowing(EMP.def(), &EMP));
  few.run({"E1"});
  ASSERT_TRUE(few.next());
  EXPECT_FALSE(few.fillFollowing(EMP.def(), &EMP));
  EXPECT_EQ(EMP.APELLIDO, "");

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

namespace zade::test {
namespace {

double balanceOf(const std::string& number) {
  auto r = queryRows("SELECT ACUMULADO FROM AHE WHERE N_AHORRO = :n", {number});
  return r.empty() ? -1 : std::strtod(r[0][0].c_str(), nullptr);
}

// Rows changed in batches only where they still hold the values read: keys that an array
// literal or a text would split or misread, balances of 17 digits that come back exactly, and
// a row changed between its read and its batch left as it was and named.
TEST_F(PreparedTest, BatchUpdateChangesOnlyRowsThatStillHoldWhatWasRead) {
  struct Row {
    std::string number;
    double balance;
  } rows[] = {{"000000000001", 1000},     {"Q\"U\\O{T}E", 64505964.00076003}, {"A,B C", 0.30000000000000004},
              {"NULL", 4065664839.994663}, {"000000000005", 5},                 {"000000000006", 6},
              {"000000000007", 7}};
  Transaction tr;
  {
    PreparedInsert ins(AHE.def(), &AHE);
    for (const auto& r : rows) {
      plan(r.number, "E1", dateOf(2026, 1, 5));
      AHE.ACUMULADO = r.balance;
      ins.insert();
    }
  }
  PreparedBatchUpdate zero(AHE.def(), &AHE, "ACUMULADO = 0", {"N_AHORRO", "ACUMULADO"}, 3);
  PreparedFetch read(AHE.def(), &AHE);
  std::vector<size_t> missed;
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The balance as the database keeps it, as a batch reads it.
    AHE.N_AHORRO = rows[i].number;
    ASSERT_TRUE(read.fetch()) << rows[i].number;
    bool full = zero.add();
    EXPECT_EQ(full, i % 3 == 2) << i;
    // Changed by someone else after it was read, before its batch runs.
    if (i == 4) execute("UPDATE AHE SET ACUMULADO = 55 WHERE N_AHORRO = '000000000005'");
    if (full) {
      auto m = zero.run();
      for (size_t p : m) missed.push_back(i - 2 + p);
    }
  }
  EXPECT_EQ(zero.pending(), 1u);
  for (size_t p : zero.run()) missed.push_back(6 + p);
  EXPECT_EQ(missed, (std::vector<size_t>{4}));
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(balanceOf(rows[i].number), i == 4 ? 55 : 0) << rows[i].number;
}

// Rows streamed where the engine has a bulk path: texts that its format escapes come back as
// they were sent, and a refused row is the driver's error with its rule.
TEST_F(PreparedTest, RowSinkLoadsRowsAsTheyWereAndReportsARefusedOne) {
  std::vector<const FieldDef*> cols = {AHE.def().field("N_AHORRO"), AHE.def().field("EMPLEADO"),
                                       AHE.def().field("REFERENCIA"), AHE.def().field("ACUMULADO")};
  Transaction tr;
  auto sink = database().dialect().rowSink(sql(), AHE.def(), cols);
  if (!sink) GTEST_SKIP() << "this engine loads rows by prepared INSERT";
  sink->add({"1", "E1", "tab\there\\back", "64505964.00076003"}, {0, 0, 0, 0});
  sink->add({"2", "E2", "line\nbreak\r", "0"}, {0, 0, 0, 0});
  sink->finish();
  auto r = queryRows("SELECT N_AHORRO, REFERENCIA, ACUMULADO FROM AHE ORDER BY N_AHORRO", {});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(rtrim(r[0][1]), "tab\there\\back");
  EXPECT_EQ(balanceOf("1"), 64505964.00076003);
  EXPECT_EQ(rtrim(r[1][1]), "line\nbreak\r");
  sink->add({"1", "E3", "", "1"}, {0, 0, 0, 0});
  try {
    sink->finish();
    ADD_FAILURE() << "duplicado aceptado";
  } catch (const std::exception& e) {
    DriverFault f = classifyDriverError(e);
    EXPECT_TRUE(f.constraint) << e.what();
    EXPECT_EQ(f.kind, ConstraintKind::Unique) << e.what();
  }
}

}  // namespace
}  // namespace zade::test

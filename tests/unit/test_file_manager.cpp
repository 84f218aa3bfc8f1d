// File managers: fetch by key, insert, update, delete, pass-through filling by position, the
// check against changes by another user, dates on both engines and the payroll-period names.
#include <soci/soci.h>

#include <algorithm>
#include <thread>

#include "suite/core/dates.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class FileManagerTest : public ZadeTest {
 protected:
  static void plan(const std::string& number, const std::string& employee, double balance, Date deposit) {
    fm(AHE).clear();
    AHE.N_AHORRO = number;
    AHE.EMPLEADO = employee;
    AHE.CPTO = "2101";
    AHE.CLASE_AHE = "A1";
    AHE.TIPO_CUOTA = "P";
    AHE.VR_CUOTA = 50000;
    AHE.ACUMULADO = balance;
    AHE.ESTADO = "A";
    AHE.PORC_INTERES = 1.25;
    AHE.F_DEPOSITO = deposit;
    fm(AHE).insert();
  }
  static void employee(const std::string& code, const std::string& surname) {
    fm(EMP).clear();
    EMP.EMPLEADO = code;
    EMP.APELLIDO = surname;
    EMP.NOMBRE = "Inés";
    fm(EMP).insert();
  }
  // Runs f on a thread of its own: its own buffers and file managers, as another user has.
  template <class F> void otherUser(F f) {
    Session* s = session.get();
    std::thread t([&] {
      setCurrentSession(s);
      f();
      releaseConnection();
    });
    t.join();
  }
};

TEST_F(FileManagerTest, InsertFetchUpdateRemove) {
  fm(CHE).clear();
  CHE.CLASE_AHE = "A1";
  CHE.DESCRIPCION = "Ahorro Navideño";
  CHE.CONCEPTO = "2101";
  CHE.CPTO_DEV = "1201";
  CHE.CPTO_INT = "1301";
  fm(CHE).insert();
  EXPECT_THROW(fm(CHE).insert(), DbError) << "a duplicate key is refused";

  fm(CHE).clear();
  CHE.CLASE_AHE = "A1";
  ASSERT_TRUE(fm(CHE).fetch("CHELLAVE"));
  EXPECT_EQ(CHE.DESCRIPCION, "Ahorro Navideño");
  EXPECT_EQ(CHE.CPTO_INT, "1301");

  CHE.DESCRIPCION = "Ahorro de Navidad";
  fm(CHE).update();
  fm(CHE).clear();
  CHE.CLASE_AHE = "A1";
  ASSERT_TRUE(fm(CHE).fetch());
  EXPECT_EQ(CHE.DESCRIPCION, "Ahorro de Navidad");

  // A key that is not there leaves the buffer as it was.
  CHE.CLASE_AHE = "ZZ";
  EXPECT_FALSE(fm(CHE).fetch());
  EXPECT_EQ(CHE.CLASE_AHE, "ZZ");
  EXPECT_EQ(CHE.DESCRIPCION, "Ahorro de Navidad");

  CHE.CLASE_AHE = "A1";
  ASSERT_TRUE(fm(CHE).fetch());
  fm(CHE).remove();
  EXPECT_FALSE(fm(CHE).fetch());
  EXPECT_THROW(fm(CHE).fetch("NOKEY"), std::runtime_error);
}

// A duplicate key is a ConstraintError whose text names the record: by the schema's record
// name where it has one, by the table's description where it has none.
TEST_F(FileManagerTest, DuplicateKeyNamesTheRecord) {
  plan("000000000007", "E1", 0, 0);
  fm(BCU).clear();
  BCU.BANCO = "07";
  BCU.SUCURSAL = "120";
  fm(BCU).insert();
  fm(TEV).clear();
  TEV.TIPO_NOM = "01";
  TEV.CLASE_NOM = "02";
  TEV.ANO = "2026";
  TEV.MES = "3";
  TEV.PERIODO = "1";
  TEV.ENVIO = "4";
  fm(TEV).insert();
  struct Case {
    const char* what;
    FileManager& manager;
    const char* message;
  };
  const Case cases[] = {
      {"a plan", fm(AHE), "Ya existe un ahorro con el número 000000000007"},
      {"a key of two columns", fm(BCU), "Ya existe una sucursal bancaria con el banco y la sucursal 07, 120"},
      {"a table without a record name", fm(TEV),
       "Ya existe un registro en Envios generados por periodo con la llave 01, 02, 2026, 3, 1, 4"},
  };
  for (const auto& c : cases) {
    try {
      c.manager.insert();
      ADD_FAILURE() << c.what << ": a duplicate was written";
    } catch (const ConstraintError& e) {
      EXPECT_EQ(e.kind, ConstraintKind::Unique) << c.what;
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// A savepoint undoes only its own part: a refused insert (which on PostgreSQL would otherwise
// refuse everything after it) and an inner transaction given up inside it leave the outer
// transaction free to commit the rest; a released one keeps its rows.
TEST_F(FileManagerTest, ASavepointUndoesOnlyItsOwnPart) {
  EXPECT_THROW(Savepoint(), DbError);  // only inside a transaction
  plan("000000000001", "E1", 0, 0);
  {
    Transaction tr;
    plan("000000000002", "E1", 0, 0);
    try {
      Savepoint sp;
      plan("000000000003", "E1", 0, 0);
      plan("000000000001", "E1", 0, 0);  // taken
      sp.release();
      ADD_FAILURE() << "a duplicate was written";
    } catch (const ConstraintError&) {
    }
    {
      Savepoint sp;
      Transaction inner;
      plan("000000000005", "E1", 0, 0);
    }
    {
      Savepoint sp;
      plan("000000000004", "E1", 0, 0);
      sp.release();
    }
    tr.commit();
  }
  auto rows = queryRows("SELECT N_AHORRO FROM AHE ORDER BY N_AHORRO", {});
  std::vector<std::string> numbers;
  for (const auto& r : rows) numbers.push_back(r[0]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"000000000001", "000000000002", "000000000004"}));
}

// The duplicate message names the primary key's values, which holds only while every unique
// key of the schema includes the primary key's columns.
TEST(Schema, EveryUniqueKeyHoldsThePrimaryKey) {
  for (const TableDef* t : allTables())
    for (const KeyDef& k : t->keys)
      for (const std::string& c : t->primaryKey().columns)
        if (k.unique) {
          EXPECT_NE(std::find(k.columns.begin(), k.columns.end(), c), k.columns.end())
              << t->code << ":" << k.name << " lacks " << c;
        }
}

TEST_F(FileManagerTest, FetchBySecondaryKeyAndNumbers) {
  plan("202400000001", "E1", 1234567.89, dateOf(2024, 3, 5));
  plan("202400000002", "E1", 0, 0);
  fm(AHE).clear();
  AHE.EMPLEADO = "E1";
  AHE.CPTO = "2101";
  AHE.N_AHORRO = "202400000001";
  ASSERT_TRUE(fm(AHE).fetch("AHE:AHELLAVE"));
  EXPECT_DOUBLE_EQ(AHE.ACUMULADO, 1234567.89);
  EXPECT_DOUBLE_EQ(AHE.PORC_INTERES, 1.25);
  EXPECT_EQ(AHE.F_DEPOSITO, dateOf(2024, 3, 5));
}

TEST_F(FileManagerTest, DatesOnBothEngines) {
  Date d = dateOf(2024, 3, 5);
  plan("202400000001", "E1", 10, d);
  plan("202400000002", "E2", 20, 0);
  plan("202400000003", "E3", 30, dateOf(1999, 12, 31));
  fm(AHE).clear();
  AHE.N_AHORRO = "202400000002";
  ASSERT_TRUE(fm(AHE).fetch());
  EXPECT_EQ(AHE.F_DEPOSITO, 0) << "no date stays no date";
  AHE.N_AHORRO = "202400000001";
  ASSERT_TRUE(fm(AHE).fetch());
  EXPECT_EQ(AHE.F_DEPOSITO, d);

  // The module compares dates with 'yyyymmdd' literals; that must hold on either engine.
  std::vector<std::string> found;
  fm(AHE).sqlText("SELECT * FROM AHE WHERE AHE.F_DEPOSITO >= " + FNSQLFMT("20240301") +
                  " AND AHE.F_DEPOSITO <= " + FNSQLFMT("20240331") + " ORDER BY AHE.N_AHORRO");
  while (fm(AHE).next()) found.push_back(AHE.N_AHORRO);
  EXPECT_EQ(found, std::vector<std::string>{"202400000001"});
  found.clear();
  fm(AHE).sqlText("SELECT * FROM AHE ORDER BY AHE.F_DEPOSITO, AHE.N_AHORRO");
  while (fm(AHE).next()) found.push_back(std::to_string(AHE.F_DEPOSITO));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(std::find(found.begin(), found.end(), std::to_string(dateOf(1999, 12, 31))), found.end());

  // Stored form: yyyymmdd numbers in SQLite (0 for none), DATE in PostgreSQL, where no date is
  // the earliest DATE so that it orders first there too.
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT F_DEPOSITO FROM AHE WHERE N_AHORRO = '202400000001'", {}, r));
  if (onPostgres()) {
    std::string iso;
    sql() << "SELECT CAST(F_DEPOSITO AS TEXT) FROM AHE WHERE N_AHORRO = '202400000001'", soci::into(iso);
    EXPECT_EQ(iso, "2024-03-05");
    std::string none;
    sql() << "SELECT CAST(F_DEPOSITO AS TEXT) FROM AHE WHERE N_AHORRO = '202400000002'", soci::into(none);
    EXPECT_EQ(none, "0001-01-01");
  } else {
    long long ymd = 0;
    sql() << "SELECT F_DEPOSITO FROM AHE WHERE N_AHORRO = '202400000001'", soci::into(ymd);
    EXPECT_EQ(ymd, 20240305);
  }
}

TEST_F(FileManagerTest, PassThroughFillsByPosition) {
  employee("E1", "Núñez Ordóñez");
  employee("E2", "Peña");
  plan("202400000001", "E1", 100, dateOf(2024, 1, 31));
  plan("202400000002", "E2", 200, dateOf(2024, 2, 29));
  plan("202400000003", "E1", 300, dateOf(2024, 3, 31));
  // SELECT * FROM AHE,EMP: AHE's columns come first, so the AHE buffer is filled.
  std::vector<std::pair<std::string, double>> got;
  fm(AHE).sqlText("SELECT * FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND EMP.APELLIDO = " +
                  FNSQLFMT("Núñez Ordóñez") + " ORDER BY AHE.N_AHORRO");
  while (fm(AHE).next()) {
    got.emplace_back(AHE.N_AHORRO, AHE.ACUMULADO);
    EXPECT_EQ(AHE.F_DEPOSITO > 0, true);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"202400000001", 100}, {"202400000003", 300}}));
  // A shorter list fills the leading columns only.
  fm(AHE).clear();
  AHE.ESTADO = "X";
  fm(AHE).sqlText("SELECT AHE.EMPLEADO, AHE.CPTO FROM AHE WHERE AHE.N_AHORRO = '202400000002'");
  ASSERT_TRUE(fm(AHE).next());
  EXPECT_EQ(AHE.EMPLEADO, "E2");
  EXPECT_EQ(AHE.CPTO, "2101");
  EXPECT_EQ(AHE.ESTADO, "X");
  EXPECT_FALSE(fm(AHE).next());
  // A statement the engine refuses carries its text and the driver's.
  try {
    fm(AHE).sqlText("SELECT * FROM AHE WHERE NO_SUCH_COLUMN = 1");
    ADD_FAILURE() << "accepted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.sql, "SELECT * FROM AHE WHERE NO_SUCH_COLUMN = 1");
    EXPECT_FALSE(e.driver.empty());
  }
  EXPECT_THROW(fm(AHE).execute("DELETE FROM NO_SUCH_TABLE"), DbError);
}

TEST_F(FileManagerTest, SecondUpdateOfTheSameRowIsRefused) {
  plan("202400000001", "E1", 100, dateOf(2024, 1, 31));
  fm(AHE).clear();
  AHE.N_AHORRO = "202400000001";
  ASSERT_TRUE(fm(AHE).fetch());

  // Another user reads the same plan and saves a change first.
  otherUser([] {
    fm(AHE).clear();
    AHE.N_AHORRO = "202400000001";
    ASSERT_TRUE(fm(AHE).fetch());
    AHE.ACUMULADO = 150;
    fm(AHE).update();
  });

  AHE.ACUMULADO = 999;
  EXPECT_THROW(fm(AHE).update(), ConcurrencyError);
  EXPECT_THROW(fm(AHE).remove(), ConcurrencyError);
  std::vector<std::string> r;
  queryRow("SELECT ACUMULADO FROM AHE WHERE N_AHORRO = '202400000001'", {}, r);
  EXPECT_EQ(r[0], "150") << "the other user's change is kept";

  // Read again, the change goes through.
  ASSERT_TRUE(fm(AHE).fetch());
  EXPECT_DOUBLE_EQ(AHE.ACUMULADO, 150);
  AHE.ACUMULADO = 175;
  fm(AHE).update();

  // A row removed by someone else cannot be updated either.
  otherUser([] {
    fm(AHE).clear();
    AHE.N_AHORRO = "202400000001";
    ASSERT_TRUE(fm(AHE).fetch());
    fm(AHE).remove();
  });
  AHE.ACUMULADO = 1;
  EXPECT_THROW(fm(AHE).update(), ConcurrencyError);
  EXPECT_FALSE(fm(AHE).fetch());
}

TEST_F(FileManagerTest, PayrollPeriodShortNamesFollowTheLongOnes) {
  fm(CPR).clear();
  CPR.TIPO_NOM = "01";
  CPR.CLASE_NOM = "02";
  CPR.ANO = "2024";
  CPR.MES = "03";
  CPR.PERIODO = "01";
  CPR.TIPOPERIODO = "N";
  CPR.F_INI = dateOf(2024, 3, 1);
  fm(CPR).insert();
  // The loan statements name the payroll TIPO and CLASE; the register list TIPO_NOM, CLASE_NOM.
  fm(CPR).clear();
  fm(CPR).sqlText("SELECT * FROM CPR WHERE CPR.TIPO = " + FNSQLFMT("01") + " AND CPR.CLASE = " + FNSQLFMT("02"));
  ASSERT_TRUE(fm(CPR).next());
  fm(CPR).closeSql();
  EXPECT_EQ(CPR.TIPO, "01");
  EXPECT_EQ(CPR.CLASE, "02");
  EXPECT_EQ(CPR.TIPO_NOM, "01");
  // A change of the long name moves the short one with it.
  CPR.TIPO_NOM = "05";
  fm(CPR).update();
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT TIPO, CLASE FROM CPR WHERE TIPO_NOM = '05'", {}, r));
  EXPECT_EQ(r[0], "05");
  EXPECT_EQ(r[1], "02");
  EXPECT_FALSE(queryRow("SELECT TIPO FROM CPR WHERE TIPO = '01'", {}, r));
  // The short names cannot be written on their own.
  EXPECT_THROW(execute("UPDATE CPR SET TIPO = '09'"), DbError);
}

}  // namespace
}  // namespace zade::test

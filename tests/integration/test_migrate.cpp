// zade migrate: a small company moved SQLite -> PostgreSQL -> SQLite (SQLite -> SQLite -> SQLite
// without a PostgreSQL server) comes back with every table's rows and checksum as they were,
// its dates, amounts with cents, Spanish names, counters and sign-in data included; a target
// with data is refused without --force, and a source a server uses is refused.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <filesystem>
#include <memory>

#include "host/migrate.h"
#include "suite/data/backup.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

namespace fs = std::filesystem;

class Migrate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zade-migra-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    releaseConnection();
    setDatabase(nullptr);
    fs::remove_all(dir);
  }
  std::unique_ptr<Database> sqliteFile(const std::string& name) {
    return Database::open("sqlite:" + (dir / name).string(), 4);
  }
  // The middle of the chain: PostgreSQL when the tests have a server (a database of its own
  // beside the fixtures'), another SQLite file otherwise.
  std::unique_ptr<Database> middle() {
    if (!onPostgres()) return sqliteFile("medio.db");
    std::string url = std::getenv("ZADE_TEST_PG");
    {
      auto admin = Database::open(url, 1);
      auto l = admin->acquire();
      int n = 0;
      *l << "SELECT COUNT(*) FROM pg_database WHERE datname = 'zade_test_migra'", soci::into(n);
      if (n == 0) *l << "CREATE DATABASE zade_test_migra";
    }
    auto db = Database::open(url.substr(0, url.rfind('/')) + "/zade_test_migra", 4);
    auto l = db->acquire();
    *l << "DROP SCHEMA IF EXISTS public CASCADE";
    *l << "CREATE SCHEMA public";
    return db;
  }
  // A company of a few rows of every kind the move must keep.
  void company(Database& db) {
    db.createSchema();
    setDatabase(&db);
    Transaction tr;
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO) VALUES ('A1', 'Ahorro Navideño', '2101')");
    execute("INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE) VALUES ('E1', 'Muñoz Álvarez', 'Íñigo')");
    execute("INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE) VALUES ('E2', 'Zúñiga', 'Ana ''la de Pedro''')");
    execute("INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, VR_CUOTA, ACUMULADO, ESTADO, F_DEPOSITO) "
            "VALUES ('E1', '2101', 'A1', '202400000001', 1500.6, 123456789012.34, 'A', :f)",
            {database().dialect().dateValue(dateOf(2024, 3, 5))});
    execute("INSERT INTO CNS (MODULO, CONSECUTIVO) VALUES ('TNHE', 42)");
    execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
            "VALUES ('ana', 'Ana', 'NOM', '$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA', '01', 1, 0)");
    execute("INSERT INTO ZSYING (LLAVE, FALLAS, BLOQUEO_HASTA, ULTIMO) VALUES ('u:ana', 3, 0, 1767225600)");
    tr.commit();
    releaseConnection();
    setDatabase(nullptr);
  }
  static void noProgress(const std::string&) {}
  fs::path dir;
};

TEST_F(Migrate, SqliteToPostgresqlAndBackKeepsEveryTableAsItWas) {
  auto a = sqliteFile("origen.db");
  company(*a);
  auto original = host::tallyTables(*a);
  long long rows = 0;
  for (const auto& t : original) rows += t.rows;
  ASSERT_GE(rows, 7);

  auto b = middle();
  std::vector<std::string> lines;
  auto inB = host::migrateDatabase(*a, *b, false, [&](const std::string& l) { lines.push_back(l); });
  auto c = sqliteFile("vuelta.db");
  auto inC = host::migrateDatabase(*b, *c, false, noProgress);
  ASSERT_EQ(inB.size(), original.size());
  ASSERT_EQ(inC.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    SCOPED_TRACE(original[i].table);
    EXPECT_EQ(inB[i].rows, original[i].rows);
    EXPECT_EQ(inB[i].checksum, original[i].checksum);
    EXPECT_EQ(inC[i].rows, original[i].rows);
    EXPECT_EQ(inC[i].checksum, original[i].checksum);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Tabla AHE (" + std::to_string([&] {
                                                    size_t n = 0;
                                                    while (n < original.size() && original[n].table != "AHE") ++n;
                                                    return n + 1;
                                                  }()) + "/" + std::to_string(original.size()) + "): 1 filas"),
            lines.end())
      << "one line a table with its rows";
  // Read back as the program reads them: the amount with its cents and the date as they were.
  setDatabase(c.get());
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT ACUMULADO, F_DEPOSITO, VR_CUOTA FROM AHE", {}, r));
  EXPECT_EQ(r[0], "123456789012.34");
  EXPECT_EQ(r[1], "20240305");
  EXPECT_EQ(r[2], "1500.6");
  ASSERT_TRUE(queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE'", {}, r));
  EXPECT_EQ(r[0], "42");
  releaseConnection();
  setDatabase(nullptr);
}

TEST_F(Migrate, ATargetWithDataNeedsForceAndASourceInUseIsRefused) {
  auto a = sqliteFile("origen.db");
  company(*a);
  auto c = sqliteFile("destino.db");
  host::migrateDatabase(*a, *c, false, noProgress);
  try {
    host::migrateDatabase(*a, *c, false, noProgress);
    ADD_FAILURE() << "moved over a company's data without --force";
  } catch (const host::MigrateError& e) {
    EXPECT_NE(std::string(e.what()).find("--force"), std::string::npos) << e.what();
  }
  auto again = host::migrateDatabase(*a, *c, true, noProgress);
  EXPECT_EQ(again.size(), host::tallyTables(*a).size());

  auto server = Database::open(a->url(), 1);
  auto lease = server->acquire();
  auto serving = server->dialect().hold(*lease, false);
  try {
    host::migrateDatabase(*a, *c, true, noProgress);
    ADD_FAILURE() << "moved a company a server is still writing to";
  } catch (const host::MigrateError& e) {
    EXPECT_NE(std::string(e.what()).find("en uso"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zade::test

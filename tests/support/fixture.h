// Test fixture: a fresh database made from the schema (SQLite in a temporary file, or the
// PostgreSQL server named by ZADE_TEST_PG), an administrator user, and a session whose
// shared variables are current for the test's thread.
#pragma once
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "records.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/runtime/scripted_display.h"

namespace zade::test {

inline bool onPostgres() {
  const char* pg = std::getenv("ZADE_TEST_PG");
  return pg && *pg;
}

// Opens an empty database with the schema; the same for every test.
inline std::unique_ptr<Database> freshDatabase() {
  if (onPostgres()) {
    auto db = Database::open(std::getenv("ZADE_TEST_PG"), 16);
    {
      auto s = db->acquire();
      *s << "DROP SCHEMA IF EXISTS public CASCADE";
      *s << "CREATE SCHEMA public";
    }
    db->createSchema();
    return db;
  }
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() / ("zade-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / ("t" + std::to_string(++n) + ".db");
  std::filesystem::remove(file);
  auto db = Database::open("sqlite:" + file.string(), 16);
  db->createSchema();
  return db;
}

class ZadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = freshDatabase();
    setDatabase(db.get());
    // Named by process too: two test runs at once never share an output folder.
    session = std::make_unique<Session>("test" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
    setCurrentSession(session.get());
    addUser("admin", "", true);
    signIn("admin", "");
  }
  void TearDown() override {
    display.reset();
    if (session) {
      session->endProcedures();
    }
    // A pass-through left open would keep this thread's connection past its database.
    closeThreadStatements();
    releaseConnection();
    setCurrentSession(nullptr);
    session.reset();
    setDatabase(nullptr);
    db.reset();
  }
  static int& counter() {
    static int c = 0;
    return c;
  }
  // A user with a group; administrators may run everything.
  void addUser(const std::string& user, const std::string& group, bool admin) {
    execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
            "VALUES (:u, :n, :g, '', '01', 1, :a)",
            {user, user, group, admin ? "1" : "0"});
  }
  // Makes the session's shared variables those of a signed-on user.
  void signIn(const std::string& user, const std::string& group) {
    KRF.USUARIO = user;
    KRF.GRUPO = group;
    KRF.APLICACION = "NOMINA";
    KRF.CNFOPCION = "PRUEBAS";
    GLO.USUARIO = user;
    GLO.EMPRESA = "Empresa de Pruebas S.A.";
    GLO.NIT = "900123456";
    GLO.CIAUSR = "01";
    GLO.MOTOR = database().engineName();
  }
  ScriptedDisplay& ui() {
    if (!display) display = std::make_unique<ScriptedDisplay>(*session);
    return *display;
  }
  std::unique_ptr<Database> db;
  std::unique_ptr<Session> session;
  std::unique_ptr<ScriptedDisplay> display;
};

}  // namespace zade::test

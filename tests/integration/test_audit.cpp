// The audit trail: a record written in a transaction commits or rolls back with the work it
// records, and `zade audit` reads it back by moment and user without any secret; the web
// server's sign-ins and refusals each leave one record, with no password, cookie or token.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/web_server.h"
#include "suite/runtime/procedures.h"
#include "suite/services/audit.h"
#include "support/web_server_test.h"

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

ProcedureRegistration rAudited("TEST:AUDITADA", [](const std::vector<std::string>&) {});

class AuditOverHttp : public WebServerTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    addUser("ana", "G1", false);
    execute("UPDATE ZSYUSR SET CLAVE_HASH = :h WHERE USUARIO = 'ana'", {hashPassword("clave-de-ana")});
    // Her menu opens when she signs in; the procedure of the test is not hers.
    if (!menuProcedure().empty()) grantRight("NOMINA", "ana", false, menuProcedure(), true, false, false, false, false);
    releaseConnection();
    serve();
  }
  httplib::Result signIn(httplib::Client& c, const std::string& user, const std::string& password) {
    return c.Post("/api/session", nlohmann::json{{"user", user}, {"password", password}}.dump(), "application/json");
  }
  // The trail as the administrator reads it: action, user, object, outcome, details.
  std::vector<std::vector<std::string>> trail() {
    server->audit().flush();
    return queryRows("SELECT ACCION, USUARIO, OBJETO, RESULTADO, DETALLE FROM ZSYAUD ORDER BY MOMENTO, ID", {});
  }
};

TEST_F(AuditOverHttp, SignInsAndRefusalsLeaveOneRecordEachAndNoSecret) {
  httplib::Client c("127.0.0.1", server->port());
  ASSERT_EQ(signIn(c, "ana", "mala-clave")->status, 401);
  ASSERT_EQ(signIn(c, "ana-clave-en-el-usuario", "x")->status, 401);
  auto ok = signIn(c, "ana", "clave-de-ana");
  ASSERT_EQ(ok->status, 200);
  std::string set = ok->get_header_value("Set-Cookie");
  std::string cookie = set.substr(0, set.find(';'));
  std::string token = cookie.substr(cookie.find('=') + 1);
  std::string csrf = nlohmann::json::parse(ok->body)["csrf"];
  httplib::Headers withCookie{{"Cookie", cookie}};
  // No token, then the token with no right to the procedure; then another site's name.
  EXPECT_EQ(c.Post("/api/procedures", withCookie, R"({"name":"TEST:AUDITADA"})", "application/json")->status, 403);
  withCookie.emplace("X-CSRF-Token", csrf);
  EXPECT_EQ(c.Post("/api/procedures", withCookie, R"({"name":"TEST:AUDITADA"})", "application/json")->status, 403);
  EXPECT_EQ(c.Get("/api/health", {{"Host", "otro.example"}})->status, 421);

  auto t = trail();
  struct Expected {
    const char* action;
    const char* user;
    const char* object;
    const char* outcome;
    const char* detail;
  } expected[] = {
      {audit::kSignIn, "ana", "", "fallido", "motivo=clave incorrecta"},
      {audit::kSignIn, "(desconocido)", "", "fallido", "motivo=usuario desconocido"},
      {audit::kSignIn, "ana", "", "ok", "direccion=127.0.0.1"},
      {audit::kRequestRefused, "ana", "POST /api/procedures", "negado", "motivo=falta la ficha CSRF"},
      {audit::kRightRefused, "ana", "TEST:AUDITADA", "negado", "motivo=No tiene derecho a ejecutar TEST:AUDITADA"},
      {audit::kRequestRefused, "(sin sesión)", "GET /api/health", "negado", "otro.example"},
  };
  // The refusals noted off the request's thread are written in their own order.
  ASSERT_EQ(t.size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.action) + " " + e.user + " " + e.object);
    int found = 0;
    for (const auto& row : t)
      found += row[0] == e.action && row[1] == e.user && row[2] == e.object && row[3] == e.outcome &&
               row[4].find(e.detail) != std::string::npos;
    EXPECT_EQ(found, 1);
  }
  for (const auto& row : t)
    for (const std::string& secret : {std::string("mala-clave"), std::string("clave-de-ana"), token, csrf,
                                      std::string("ana-clave-en-el-usuario")})
      for (const auto& column : row) EXPECT_EQ(column.find(secret), std::string::npos) << column;
}

}  // namespace
}  // namespace zade::test

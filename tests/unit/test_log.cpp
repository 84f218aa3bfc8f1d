// The log: one event a line with its level and the thread's session, user and procedure, and
// never a password; the failures it exists for (an INI file that cannot be written) reach it.
#include <gtest/gtest.h>

#include <sstream>

#include "suite/core/log.h"
#include "suite/runtime/ini.h"
#include "suite/runtime/session.h"

namespace zade::test {
namespace {

struct CapturedLog {
  CapturedLog() { logRedirect(&out); }
  ~CapturedLog() { logRedirect(nullptr); }
  std::ostringstream out;
};

TEST(Log, PasswordsNeverReachALine) {
  struct Case {
    const char* text;
    const char* secret;
    const char* kept;
  } cases[] = {
      {"postgresql://zade:s3creta@db.interno:5432/zade", "s3creta", "postgresql://zade:***@db.interno:5432/zade"},
      {"No se pudo abrir 'host=db user=zade password=s3creta dbname=zade'", "s3creta", "user=zade password=*** dbname"},
      {"password = 's3 creta' host=db", "s3 creta", "host=db"},
      {"DSN=zade;UID=zade;PWD=s3creta;", "s3creta", "UID=zade;PWD=***;"},
      {"Password=s3creta", "s3creta", "Password=***"},
      {"sqlite:/var/lib/zade/zade.db", nullptr, "sqlite:/var/lib/zade/zade.db"},
  };
  for (const auto& c : cases) {
    std::string r = logRedact(c.text);
    if (c.secret) {
      EXPECT_EQ(r.find(c.secret), std::string::npos) << c.text;
    }
    EXPECT_NE(r.find(c.kept), std::string::npos) << c.text << " -> " << r;
  }
}

TEST(Log, OneEventALineWithItsLevelAndContext) {
  CapturedLog log;
  Session s("s-registro");
  s.vars.krf.USUARIO = "ana maria";
  setCurrentSession(&s);
  {
    LogProcedureScope p("TNHE:BRWAHE");
    logWarning("primera línea\nsegunda línea");
  }
  logError("sin procedimiento");
  setCurrentSession(nullptr);
  logInfo("fuera de sesión");
  std::string text = log.out.str();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_NE(lines[0].find("warning sesion=s-registro usuario=\"ana maria\" procedimiento=TNHE:BRWAHE: primera línea segunda línea"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("error sesion=s-registro usuario=\"ana maria\": sin procedimiento"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("info: fuera de sesión"), std::string::npos) << lines[2];
}

TEST(Log, AnIniFileThatCannotBeWrittenIsLogged) {
  CapturedLog log;
  INIClass ini;
  ini.init("/nonexistent-zade-dir/ZADE.INI");
  ini.update("General", "Clave", "valor");
  EXPECT_EQ(ini.fetch("General", "Clave"), "valor");  // kept in memory all the same
  EXPECT_NE(log.out.str().find("error"), std::string::npos);
  EXPECT_NE(log.out.str().find("No se pudo escribir /nonexistent-zade-dir/ZADE.INI.tmp"), std::string::npos)
      << log.out.str();
}

}  // namespace
}  // namespace zade::test

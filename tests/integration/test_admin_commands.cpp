// The administrator's commands as they are typed: zade backup and zade restore (a restore over
// a database with data needs --force), and zade init-db --upgrade (an older schema is changed
// only when asked, a newer one never); zade serve refuses a schema of another version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.h"

namespace zade::test {
namespace {

using Output = CommandOutput;

// Folds the error stream into the text, so a test finds a refusal's message whichever stream the
// command wrote it to.
Output run(const std::string& command) { return runCommand(command + " 2>&1"); }

// The helpers build shell command lines and the tests check three things: exit code, printed text,
// and the database read directly with the sqlite3 tool. The direct reading shows what a refused
// command left behind without relying on zade's own report.
class AdminCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zade-admin-" + std::to_string(::getpid()));
    // The directory's name holds only the process id, so every test in this process uses the same
    // one. Clearing it first also removes what a killed run with the same id left.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Only builds the command line; run executes it. The arguments reach the shell unquoted, so one
  // with spaces or an asterisk must bring its own single quotes.
  std::string zade(const std::string& args) { return std::string(ZADE_BINARY_DIR) + "/zade " + args; }
  // The statement goes inside double quotes in the shell: single quotes may be used in it, double
  // quotes may not. The exit code is dropped, and the text keeps its final newline, hence expected
  // values such as "3\n".
  std::string sqlite(const std::string& cmd, const std::string& file) {
    return run("sqlite3 '" + file + "' \"" + cmd + "\"").text;
  }
  std::filesystem::path dir;
};

// The user luis is added after the copy is taken, so his presence tells the live data from the
// restored data.
TEST_F(AdminCommands, BackupAndRestoreFromTheCommandLine) {
  std::string db = (dir / "zade.db").string(), copy = (dir / "copia.bak").string();
  ASSERT_EQ(run(zade("init-db --db sqlite:" + db + " --admin-password x")).code, 0);
  ASSERT_EQ(run(zade("user add --db sqlite:" + db + " ana --password y")).code, 0);
  Output o = run(zade("backup --db sqlite:" + db + " --to " + copy));
  ASSERT_EQ(o.code, 0) << o.text;
  ASSERT_EQ(run(zade("user add --db sqlite:" + db + " luis --password z")).code, 0);

  o = run(zade("restore --db sqlite:" + db + " --from " + copy));
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("--force"), std::string::npos) << o.text;
  // Three are admin, ana and luis; a count of 2 would mean the copy had gone in despite the
  // refusal.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSYUSR", db), "3\n") << "a refused restore changes nothing";

  o = run(zade("restore --db sqlite:" + db + " --from " + copy + " --force"));
  ASSERT_EQ(o.code, 0) << o.text;
  EXPECT_EQ(sqlite("SELECT USUARIO FROM ZSYUSR ORDER BY USUARIO", db), "admin\nana\n");
  // Into a new file the copy goes without --force.
  std::string fresh = (dir / "nueva.db").string();
  o = run(zade("restore --db sqlite:" + fresh + " --from " + copy));
  ASSERT_EQ(o.code, 0) << o.text;
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSYUSR", fresh), "2\n");
}

// Ages a current database by hand, then checks that a refusal leaves both the tables and the
// version number as they were.
TEST_F(AdminCommands, InitDbUpgradesOnlyWhenAskedAndNeverANewerSchema) {
  std::string db = (dir / "vieja.db").string();
  ASSERT_EQ(run(zade("init-db --db sqlite:" + db + " --admin-password x")).code, 0);
  // The schema as the version before the failed sign-ins were shared.
  sqlite("DROP TABLE ZSYING; UPDATE ZSYVER SET NUMERO = 2", db);
  Output o = run(zade("init-db --db sqlite:" + db));
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("--upgrade"), std::string::npos) << o.text;
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ZSYING'", db), "0\n");
  o = run(zade("init-db --upgrade --db sqlite:" + db));
  ASSERT_EQ(o.code, 0) << o.text;
  // On a missing table sqlite3 would print an error instead of a count, so "0\n" proves that the
  // table exists and is empty.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSYING", db), "0\n") << "the missing table was created";
  // The administrator created at the start is still there: the upgrade kept the existing rows.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSYUSR", db), "1\n");

  sqlite("UPDATE ZSYVER SET NUMERO = 99", db);
  o = run(zade("init-db --upgrade --db sqlite:" + db));
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("más nueva"), std::string::npos) << o.text;
  EXPECT_EQ(sqlite("SELECT NUMERO FROM ZSYVER", db), "99\n");
}

// A restore put back under a running server would have that server write into the restored
// data: it is refused, naming the server; a refused restore into a new file leaves no file; a
// restored file is its owner's alone, as the copy; a copy of the other engine is told so.
TEST_F(AdminCommands, RestoreIsSafeAroundServersNewFilesAndOtherEngines) {
  std::string db = (dir / "zade.db").string(), copy = (dir / "copia.bak").string();
  ASSERT_EQ(run(zade("init-db --db sqlite:" + db + " --admin-password x")).code, 0);
  ASSERT_EQ(run(zade("backup --db sqlite:" + db + " --to " + copy)).code, 0);
  // The server runs in the background with its output sent to the log, so the text that comes back
  // is just the process id printed by echo. Port 0 lets the system choose a free one.
  Output o = run("(" + zade("serve --db sqlite:" + db + " --listen 127.0.0.1:0 --data " + (dir / "datos").string()) +
                 " >" + (dir / "serve.log").string() + " 2>&1 & echo $!)");
  pid_t server = std::atoi(o.text.c_str());
  // atoi gives 0 for text that is no number, and signalling process 0 would reach the test's own
  // process group, so the test must stop here.
  ASSERT_GT(server, 0);
  // Waits for the server's ready line, at least 10 seconds in all (200 pauses of 50 ms). grep also
  // fails while the log does not exist yet, which just means another turn.
  for (int i = 0; i < 200 && run("grep -q 'sirviendo' " + (dir / "serve.log").string()).code != 0; ++i) ::usleep(50000);
  // With --force given, the existing data is no longer a reason to refuse, which leaves the
  // running server.
  o = run(zade("restore --db sqlite:" + db + " --from " + copy + " --force"));
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("está en uso por zade serve (proceso " + std::to_string(server) + ")"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("systemctl stop zade"), std::string::npos) << o.text;
  ::kill(server, SIGTERM);
  // Signal 0 sends nothing and only asks whether the process exists. The server was started by a
  // shell that has since ended, so it is not this test's child and cannot be waited for with
  // waitpid.
  for (int i = 0; i < 200 && ::kill(server, 0) == 0; ++i) ::usleep(50000);
  ::chmod(db.c_str(), 0644);
  o = run(zade("restore --db sqlite:" + db + " --from " + copy + " --force"));
  ASSERT_EQ(o.code, 0) << o.text;
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  // The file was opened to 0644 just before the restore, so 0600 can only come from the restore
  // itself. The mask drops the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the restored file takes the copy's permissions";

  struct Case {
    const char* name;
    std::string content;
    const char* says;
  } cases[] = {
      {"basura.bak", std::string(4096, 'x'), "No se pudo restaurar"},
      {"de-postgresql.dump", std::string("PGDMP\x01\x0e\x00") + std::string(100, '\0'), "copia de una base de datos PostgreSQL"},
  };
  for (const Case& c : cases) {
    std::string from = (dir / c.name).string(), fresh = (dir / ("nueva-" + std::string(c.name) + ".db")).string();
    // The temporary stream closes at the end of this statement, so the whole content is on disk
    // before the restore reads it.
    std::ofstream(from, std::ios::binary) << c.content;
    o = run(zade("restore --db sqlite:" + fresh + " --from " + from));
    EXPECT_NE(o.code, 0) << c.name;
    EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.name << ": a refused restore leaves no file";
  }
}

// Each administrator's command leaves its record, naming who ran it, and never the password.
TEST_F(AdminCommands, CommandsLeaveTheirTrailWithoutPasswords) {
  std::string db = (dir / "zade.db").string(), copy = (dir / "copia.bak").string();
  ASSERT_EQ(run(zade("init-db --db sqlite:" + db + " --admin-password x")).code, 0);
  ASSERT_EQ(run(zade("user add --db sqlite:" + db + " ana --password clave-secreta-1")).code, 0);
  ASSERT_EQ(run(zade("user passwd --db sqlite:" + db + " ana --password clave-secreta-2")).code, 0);
  ASSERT_EQ(run(zade("user grant --db sqlite:" + db + " ana KRF045 --rights ejecutar")).code, 0);
  ASSERT_EQ(run(zade("backup --db sqlite:" + db + " --to " + copy)).code, 0);
  Output o = run(zade("audit --db sqlite:" + db));
  ASSERT_EQ(o.code, 0) << o.text;
  // Each piece is looked for on its own, so their order is not checked here. The two spaces
  // between action and object are part of the match.
  for (const char* line : {"usuario.cambiar  ana", "cambio: alta", "cambio: clave", "derecho.cambiar  KRF045",
                           "derechos: ejecutar", "copia.sacar", "archivo: "})
    EXPECT_NE(o.text.find(line), std::string::npos) << line << "\n" << o.text;
  EXPECT_NE(o.text.find("consola:"), std::string::npos) << o.text;
  // Both of ana's passwords begin with this text, so one search covers the one she was created
  // with and the one that replaced it.
  EXPECT_EQ(o.text.find("clave-secreta"), std::string::npos) << o.text;
  // The restore's record goes into the restored data, after the copy's own trail.
  ASSERT_EQ(run(zade("restore --db sqlite:" + db + " --from " + copy + " --force")).code, 0);
  o = run(zade("audit --db sqlite:" + db));
  EXPECT_NE(o.text.find("copia.restaurar"), std::string::npos) << o.text;
  // A text that is not found gives npos, the largest value, so this comparison alone would pass
  // without a restore record; the check above it rules that out.
  EXPECT_LT(o.text.find("derecho.cambiar"), o.text.find("copia.restaurar")) << o.text;
}

// A server on a schema of another version would answer its health and refuse every sign-in:
// it does not start, and says what to run.
TEST_F(AdminCommands, ServeRefusesASchemaOfAnotherVersion) {
  std::string db = (dir / "otra.db").string();
  ASSERT_EQ(run(zade("init-db --db sqlite:" + db + " --admin-password x")).code, 0);
  struct Case {
    const char* change;
    const char* says;
  } cases[] = {
      {"DROP TABLE ZSYING; DROP TABLE ZSYAUD; UPDATE ZSYVER SET NUMERO = 1", "zade init-db --upgrade"},
      {"UPDATE ZSYVER SET NUMERO = 99", "más nueva"},
  };
  // The cases share one database and run in order: the second finds the tables already dropped by
  // the first and changes only the version number.
  for (const Case& c : cases) {
    sqlite(c.change, db);
    // A server that did start would be ended after 20 seconds with timeout's own code, 124, so the
    // exact 1 expected below tells a refusal from a start.
    Output o = run("timeout 20 " + zade("serve --db sqlite:" + db + " --listen 127.0.0.1:0 --data " + (dir / "datos").string()));
    EXPECT_EQ(o.code, 1) << c.change << "\n" << o.text;
    EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
  }
}

// Follows two mappings from creation to listing, and one to its removal, with names typed in
// differing case and spacing.
TEST_F(AdminCommands, DirectoryGroupsAreMappedListedAndRemoved) {
  std::string db = (dir / "zade.db").string(), url = " --db sqlite:" + db;
  ASSERT_EQ(run(zade("init-db" + url + " --admin-password x")).code, 0);
  Output o = run(zade("user groups" + url));
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.text.find("Ningún grupo"), std::string::npos) << o.text;

  o = run(zade("user map-group" + url + " 'CN=Nomina, OU=Grupos,DC=empresa,DC=co' CON"));
  ASSERT_EQ(o.code, 0) << o.text;
  EXPECT_NE(o.text.find("aún no tiene derechos"), std::string::npos) << "a group without rights is pointed out";
  // The rights are granted before the group is mapped, so the mapping below must come without the
  // warning that CON received.
  ASSERT_EQ(run(zade("user grant" + url + " TES '*' --group --rights ejecutar")).code, 0);
  o = run(zade("user map-group" + url + " cn=tesoreria,ou=grupos,dc=empresa,dc=co TES"));
  ASSERT_EQ(o.code, 0) << o.text;
  EXPECT_EQ(o.text.find("aún no tiene derechos"), std::string::npos) << o.text;
  o = run(zade("user groups" + url));
  // One search across the line break checks that both mappings are listed next to each other, in
  // this order, in lower case and without the spaces typed after the commas.
  EXPECT_NE(o.text.find("cn=nomina,ou=grupos,dc=empresa,dc=co  ->  CON\ncn=tesoreria,ou=grupos,dc=empresa,dc=co  ->  TES"),
            std::string::npos)
      << o.text;

  // Among these are a name without "cn=", a mapping with no group, a group given together with
  // --remove, and the removal of a name never mapped.
  const char* refused[] = {"nomina CON", "cn=nomina GRUPO5", "cn=nomina", "cn=nomina CON --remove", "cn=otro --remove"};
  for (const char* args : refused) EXPECT_EQ(run(zade("user map-group" + url + " " + args)).code, 1) << args;
  // Spelled unlike both the typed and the listed form, yet it must find the same mapping.
  o = run(zade("user map-group" + url + " 'cn=nomina, ou=grupos, dc=empresa, dc=co' --remove"));
  EXPECT_EQ(o.code, 0) << o.text;
  o = run(zade("user groups" + url));
  EXPECT_EQ(o.text.find("CON"), std::string::npos) << o.text;
  // Three are the two mappings and the one removal; the five refused commands add none, and the
  // rights granted to TES are not counted because their object does not begin with "cn=".
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSYAUD WHERE ACCION = 'derecho.cambiar' AND OBJETO LIKE 'cn=%'", db), "3\n")
      << "each change of the mapping is in the audit trail";
}

}  // namespace
}  // namespace zade::test

// A refund run that fails, is killed or runs beside another: the plans, the treasury tables and
// the previous bank file stay exactly as they were, and a new run succeeds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "procedures/treasury_fixture.h"
#include "treasury/refund_run.h"

namespace zade::test {
namespace {

class TreasuryFaultTest : public TreasuryTest {
 protected:
  void SetUp() override {
    TreasuryTest::SetUp();
    addEmployee({"E1", "UNO", "ANA", "CC1"});
    addEmployee({"E2", "DOS", "LUIS", "CC2"});
    addEmployee({"E3", "TRES", "EVA", "CC3"});
    addPlan("P1", "E1", dateOf(2024, 3, 5), 1000);
    addPlan("P2", "E2", dateOf(2024, 3, 6), 2000);
    addPlan("P3", "E3", dateOf(2024, 3, 7), 3000);
    { std::ofstream(bankFilePath(), std::ios::binary) << "ARCHIVO ANTERIOR\r\n"; }
  }
  void expectUntouched() {
    EXPECT_EQ(balance("P1"), 1000);
    EXPECT_EQ(balance("P2"), 2000);
    EXPECT_EQ(balance("P3"), 3000);
    EXPECT_EQ(count("MBC"), 0);
    EXPECT_EQ(count("MBCD"), 0);
    EXPECT_EQ(consecutive(), 41);
    EXPECT_EQ(bankFile(), "ARCHIVO ANTERIOR\r\n");
    EXPECT_EQ(count("ZSYAUD"), 0) << "an undone run leaves no trail of a payment";
  }
  void expectPaid() {
    EXPECT_EQ(balance("P1"), 0);
    EXPECT_EQ(balance("P3"), 0);
    EXPECT_EQ(count("MBC"), 1);
    EXPECT_EQ(count("MBCD"), 4);
    EXPECT_EQ(consecutive(), 42);
    EXPECT_EQ(records(bankFile()).size(), 4u);
  }
  void failLineInserts(bool on) {
    bool pg = onPostgres();
    if (on && pg) {
      execute("CREATE FUNCTION zade_falla() RETURNS trigger AS $$ BEGIN IF NEW.ITEM = '0002' THEN "
              "RAISE EXCEPTION 'falla de prueba'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
      execute("CREATE TRIGGER zade_falla BEFORE INSERT ON MBCD FOR EACH ROW EXECUTE FUNCTION zade_falla()");
    } else if (on) {
      execute("CREATE TRIGGER zade_falla BEFORE INSERT ON MBCD WHEN NEW.ITEM = '0002' "
              "BEGIN SELECT RAISE(ABORT, 'falla de prueba'); END");
    } else {
      execute(pg ? "DROP TRIGGER zade_falla ON MBCD" : "DROP TRIGGER zade_falla");
    }
  }
  // Runs the refund in a child process over connections of its own and kills the child once
  // the run reaches the point (its call with a count of `after` or more): `reached` says
  // whether it did, `status` is the child's wait status.
  void runChildKilledAt(const std::string& point, long after, bool& reached, int& status) {
    std::string marker = session->outputDir() + "/killpoint";
    std::filesystem::remove(marker);
    std::string url = db->url(), outDir = session->outputDir();
    releaseConnection();
    pid_t pid = fork();
    if (pid == 0) {
      auto childDb = Database::open(url, 4);
      setDatabase(childDb.get());
      Session s("child", outDir);
      setCurrentSession(&s);
      signIn("admin", "");
      GLO.IDSEDE = "S1";
      treasury::refundRunHook() = [point, after, marker](const std::string& at, long n) {
        if (at != point || n < after) return;
        std::ofstream(marker) << "1";
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      };
      ScriptedDisplay d(s, 60000);
      try {
        openWindow(d, "05.03.2024", "31.03.2024");
        generar(d);
      } catch (...) {
      }
      _exit(3);
    }
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reached = std::filesystem::exists(marker);
    kill(pid, SIGKILL);
    status = 0;
    waitpid(pid, &status, 0);
  }
};

TEST_F(TreasuryFaultTest, AFailingInsertUndoesTheWholeRun) {
  failLineInserts(true);
  openWindow(ui(), "05.03.2024", "31.03.2024");
  generar(ui());
  std::string text = ui().expectMessage("La generacion de Devoluciones de Ahorros no se completo");
  EXPECT_NE(text.find("falla de prueba"), std::string::npos) << text;
  expectUntouched();
  EXPECT_NE(runLog().find("ERROR AL CREAR MIVIMIENTO BANCARIO (MBCD) "), std::string::npos);
  EXPECT_NE(runLog().find(" PROCESO NO COMPLETADO"), std::string::npos);
  failLineInserts(false);
  generar(ui());  // the window stays open: run again
  expectPaid();
}

TEST_F(TreasuryFaultTest, ARefusedQueryStopsTheRunAndUndoesIt) {
  execute("DROP TABLE IPFR");
  openWindow(ui(), "05.03.2024", "31.03.2024");
  generar(ui());
  std::string q = "SELECT * FROM IPFR  WHERE  IPFR.COMPANIA = '01' AND  IPFR.IMPUTACION = '25050501' ORDER BY IPFR.INDICE";
  std::string text = ui().expectMessage(" ipfr ", Button::Abort);
  EXPECT_EQ(text.substr(text.size() - q.size() - 2), "  " + q);
  EXPECT_FALSE(ui().isOpen("ZADE:GENTESODEV"));  // the stop message ends the procedure
  bool copied = false;
  for (const auto& o : session->desktop.offers()) copied = copied || (o.kind == "clipboard" && o.text == q);
  EXPECT_TRUE(copied);
  expectUntouched();
}

TEST_F(TreasuryFaultTest, ASessionClosingMidRunUndoesIt) {
  Session* s = session.get();
  treasury::refundRunHook() = [s](const std::string& at, long n) {
    if (at == "plan" && n == 2) s->requestClose();
  };
  openWindow(ui(), "05.03.2024", "31.03.2024");
  generar(ui());
  treasury::refundRunHook() = nullptr;
  s->waitIdle(5000);
  expectUntouched();
}

// The run in a child process, killed at a point of the run; the parent then finds everything
// as it was and runs it again.
TEST_F(TreasuryFaultTest, ARunKilledAtAnyPointLeavesNoTrace) {
  struct Point {
    const char* name;
    long after;
  } points[] = {{"plan", 2}, {"commit", 0}};
  for (const auto& p : points) {
    TearDown();
    SetUp();
    bool reached = false;
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(runChildKilledAt(p.name, p.after, reached, status));
    ASSERT_TRUE(reached) << "the child never reached " << p.name;
    ASSERT_TRUE(WIFSIGNALED(status));
    expectUntouched();
    generate("05.03.2024", "31.03.2024");
    expectPaid();
    // The killed run's temporary file does not stay beside the bank file.
    size_t temps = 0;
    for (const auto& e : std::filesystem::directory_iterator(session->outputDir()))
      temps += e.path().filename().string().rfind(".Ach.txt.tmp", 0) == 0;
    EXPECT_EQ(temps, 0u);
  }
}

// Killed after the payments committed but before its bank file was put in place: the next
// opening of the window puts the file in place and hands it to the user.
TEST_F(TreasuryFaultTest, ARunKilledAfterItsCommitLeavesItsBankFileToBeRecovered) {
  bool reached = false;
  int status = 0;
  ASSERT_NO_FATAL_FAILURE(runChildKilledAt("committed", 0, reached, status));
  ASSERT_TRUE(reached);
  EXPECT_EQ(balance("P1"), 0);  // the payments committed
  EXPECT_EQ(bankFile(), "ARCHIVO ANTERIOR\r\n");
  ui().start("ZADE:GENTESODEV");
  ui().expectMessage("Recuperado_Ach.txt");
  EXPECT_EQ(records(bankFile()).size(), 4u);
  bool offered = false;
  for (const auto& o : session->desktop.offers()) offered = offered || o.name == "Recuperado_Ach.txt";
  EXPECT_TRUE(offered);
  ui().close();
  // Recovered once: the next opening says nothing more.
  ui().start("ZADE:GENTESODEV");
  EXPECT_FALSE(ui().hasDialog());
}

// Two users paying different ranges from the same account at the same moment.
TEST_F(TreasuryFaultTest, TwoRunsAtOnceTakeDistinctDocumentNumbers) {
  addPlan("P4", "E1", dateOf(2024, 3, 20), 400);
  addPlan("P5", "E2", dateOf(2024, 3, 21), 500);
  Session other("otro", session->outputDir() + "/otro");
  {
    setCurrentSession(&other);
    signIn("admin", "");
    GLO.IDSEDE = "S1";
    setCurrentSession(session.get());
  }
  ScriptedDisplay second(other, 60000);
  openWindow(ui(), "05.03.2024", "10.03.2024");
  openWindow(second, "20.03.2024", "25.03.2024");
  std::thread a([&] { generar(ui()); });
  std::thread b([&] { generar(second); });
  a.join();
  b.join();
  auto mbc = queryRows("SELECT N_DOCUMENTO, CNSMBC, VALOR FROM MBC ORDER BY N_DOCUMENTO", {});
  ASSERT_EQ(mbc.size(), 2u);
  EXPECT_EQ(mbc[0][0], "00000041");
  EXPECT_EQ(mbc[1][0], "00000042");
  EXPECT_NE(mbc[0][1], mbc[1][1]);
  EXPECT_EQ(consecutive(), 43);
  EXPECT_EQ(count("MBCD"), 7);  // 3 cost centres and a credit, 2 and a credit
  for (const char* n : {"P1", "P2", "P3", "P4", "P5"}) EXPECT_EQ(balance(n), 0) << n;
  second.closeAll();
}

}  // namespace
}  // namespace zade::test

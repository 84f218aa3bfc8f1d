// A session owns its procedure threads: closing it wakes the procedures that wait for the
// user and ends them, and the session is freed only once every one of its threads has ended.
#include <pthread.h>

#include <atomic>
#include <thread>

#include "support/fixture.h"
#include "support/thread_probe.h"
#include "suite/data/query.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/progress.h"

namespace zade::test {
namespace {

std::atomic<int> gEnded{0};
std::atomic<int> gAsking{0}, gAnswered{0};
std::atomic<int> gRows{0};
std::atomic<bool> gOthersEnded{false};
std::atomic<size_t> gStack{0};

// Waits in a message box until the user answers.
ProcedureRegistration rAsk("TEST:ASKFOREVER", [](const std::vector<std::string>&) {
  armExitProbe(gEnded);
  ++gAsking;
  message("¿Desea continuar?", "Prueba", Icon::Question, {Button::Yes, Button::No}, Button::Yes);
  ++gAnswered;
});

// A report's long loop: a row read from the database, then the progress window, until the
// user cancels.
ProcedureRegistration rReport("TEST:ENDLESSREPORT", [](const std::vector<std::string>&) {
  armExitProbe(gEnded);
  ProgressWindow p("Generando Reportes...");
  std::vector<std::string> row;
  for (int i = 0; !p.cancelled(); ++i) {
    queryRow("SELECT COUNT(*) FROM ZSYUSR", {}, row);
    p.update(i % 100, "Procesando", std::to_string(i));
    ++gRows;
  }
});

// Ends its own session's other work from one of the session's threads.
ProcedureRegistration rEnd("TEST:ENDSESSIONWORK", [](const std::vector<std::string>&) {
  currentSession().endProcedures();
  gOthersEnded = currentSession().runningThreads() == 1;
});

ProcedureRegistration rStack("TEST:STACKSIZE", [](const std::vector<std::string>&) {
  pthread_attr_t a;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &a) == 0) {
    pthread_attr_getstacksize(&a, &size);
    pthread_attr_destroy(&a);
  }
  gStack = size;
});

bool waitFor(const std::function<bool()>& f) {
  for (int i = 0; i < 500 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return f();
}

class SessionThreads : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    gEnded = 0;
    gAsking = 0;
    gAnswered = 0;
    gRows = 0;
    gOthersEnded = false;
  }
};

TEST_F(SessionThreads, AFreedSessionHasWaitedForItsThreadsWhereverTheyWaited) {
  auto s = std::make_unique<Session>("vida" + std::to_string(::getpid()));
  s->vars.krf.USUARIO = "admin";
  ASSERT_TRUE(startProcedure(*s, "TEST:ASKFOREVER"));
  ASSERT_TRUE(startProcedure(*s, "TEST:ENDLESSREPORT"));
  ASSERT_TRUE(waitFor([] { return gAsking == 1 && gRows > 5; }));
  s.reset();  // as the host frees a session that expired or signed out
  EXPECT_EQ(gEnded, 2);
  EXPECT_EQ(gAnswered, 0);
}

TEST_F(SessionThreads, ClosingWakesAWaitingMessageAtOnce) {
  ASSERT_TRUE(startProcedure(*session, "TEST:ASKFOREVER"));
  ASSERT_TRUE(waitFor([] { return gAsking == 1; }));
  ASSERT_TRUE(waitFor([&] { return ui().hasDialog(); }));
  auto t0 = std::chrono::steady_clock::now();
  session->requestClose();
  ASSERT_TRUE(session->waitIdle(5000));
  // Woken by the close itself, not found by a later look.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(gAnswered, 0);
  EXPECT_EQ(startProcedure(*session, "TEST:ASKFOREVER"), 0);  // a closing session starts nothing
  session->endProcedures();
  EXPECT_EQ(gEnded, 1);
}

TEST_F(SessionThreads, AProcedureEndsItsSessionsOtherWorkWithoutWaitingForItself) {
  ASSERT_TRUE(startProcedure(*session, "TEST:ASKFOREVER"));
  ASSERT_TRUE(waitFor([] { return gAsking == 1; }));
  ASSERT_TRUE(startProcedure(*session, "TEST:ENDSESSIONWORK"));
  ASSERT_TRUE(session->waitIdle(5000));
  EXPECT_TRUE(gOthersEnded);
  EXPECT_EQ(gEnded, 1);
}

TEST_F(SessionThreads, AProcedureThreadHasTheStackTheRuntimeNeeds) {
  ASSERT_TRUE(startProcedure(*session, "TEST:STACKSIZE", {}, 25000));
  ASSERT_TRUE(session->waitIdle(5000));
  EXPECT_GE(gStack.load(), kMinimumStack);
}

}  // namespace
}  // namespace zade::test

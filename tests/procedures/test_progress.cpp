// Long work shows its progress and stops when the user cancels.
#include <atomic>
#include <thread>

#include "support/fixture.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/progress.h"

namespace zade::test {
namespace {

// Shared between the procedure, which writes them, and the test body, which reads them. gRows
// holds the index of the last row shown, not a count.
std::atomic<int> gRows{0};
std::atomic<bool> gCancelled{false};

ProcedureRegistration r("TEST:LONGWORK", [](const std::vector<std::string>&) {
  // Up to 100000 rows at 1 ms or more each, so an uncancelled run lasts at least 100 seconds. The
  // progress value stays within 0 to 99: row 4500 gives 4.
  ProgressWindow p("Generando Reportes...");
  for (int i = 0; i < 100000 && !p.cancelled(); ++i) {
    p.update(i / 1000, "Procesando", std::to_string(i));
    gRows = i;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gCancelled = p.cancelled();
});

class Progress : public ZadeTest {};

TEST_F(Progress, CancelReachesTheWorkingThread) {
  ASSERT_TRUE(startProcedure(*session, "TEST:LONGWORK"));
  Window* w = nullptr;
  // The window may not exist yet when startProcedure returns, so poll for it, sleeping 10 ms up to
  // 200 times, about two seconds.
  for (int i = 0; i < 200 && !w; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session->desktop.withWindows([&](const std::vector<Window*>& ws) {
      if (!ws.empty()) w = ws.back();
    });
  }
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->caption, "Generando Reportes...");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Refusal refusal = Refusal::None;
  bool working = false;
  ASSERT_TRUE(session->desktop.post(w->id(), Event{EventType::Accepted, "?Progress:Cancel"}, refusal, false,
                                    std::chrono::milliseconds(0), &working))
      << refusalText(refusal);
  EXPECT_TRUE(working);
  ASSERT_TRUE(session->waitIdle(5000));
  EXPECT_TRUE(gCancelled);
  // Reaching row 90000 takes at least 90 seconds of sleeping, so a lower index shows the loop
  // ended early.
  EXPECT_LT(gRows.load(), 90000);
}

}  // namespace
}  // namespace zade::test

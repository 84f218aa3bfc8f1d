// A window's thread waiting for its next event: an event that arrives while the thread is away
// from the desktop's lock (its list counting rows) is taken, not left until something else
// happens to wake the thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "suite/ui/desktop.h"
#include "suite/ui/list_model.h"

namespace zade {
namespace {

// A list whose first step of counting holds on until the test lets it go, and then finds it
// has nothing to do.
class HeldList : public ListModel {
 public:
  std::promise<void> counting;
  std::shared_future<void> letGo;
  bool held = false;
  bool idle() override {
    if (held) return false;
    held = true;
    counting.set_value();
    letGo.wait();
    return false;
  }
  void reset() override {}
  void refresh() override {}
  void scroll(long long) override {}
  bool select(long long) override { return false; }
};

TEST(DesktopWait, EventPostedWhileTheListCountsIsTaken) {
  Desktop desktop;
  Window w;
  auto list = std::make_shared<HeldList>();
  w.add(ControlKind::List, "?List").list = list;
  std::promise<void> go;
  list->letGo = go.get_future().share();
  auto counting = list->counting.get_future();
  std::promise<Event> taken;
  auto got = taken.get_future();
  std::thread windowThread([&] {
    desktop.open(&w);
    taken.set_value(desktop.waitEvent(w));
    desktop.close(&w);
  });

  counting.wait();
  Refusal r = Refusal::None;
  ASSERT_TRUE(desktop.post(w.id(), Event{EventType::Close}, r, false));
  go.set_value();
  bool tookIt = got.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Before the thread is joined, whatever the outcome: a wake-up lets a stuck one see the event.
  if (!tookIt) desktop.touch();
  windowThread.join();
  EXPECT_TRUE(tookIt) << "the event waited for another change of the desktop";
  EXPECT_EQ(got.get().type, EventType::Close);
}

}  // namespace
}  // namespace zade

// A window's thread waiting for its next event: an event that arrives while the thread is away
// from the desktop's lock (its list counting rows) is taken, not left until something else
// happens to wake the thread; a count running on its own thread leaves the window taking
// events and wakes it when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "suite/ui/desktop.h"
#include "suite/ui/list_model.h"

namespace zade {
namespace {

// A list with no rows of its own: the tests' lists only count.
class CountOnlyList : public ListModel {
 public:
  void reset() override {}
  void refresh() override {}
  void scroll(long long) override {}
  bool select(long long) override { return false; }
};

// A list whose first step of counting holds on until the test lets it go, and then finds it
// has nothing to do.
class HeldList : public CountOnlyList {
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

// A list whose count runs on a thread of its own, held until the test lets it go.
class CountingList : public CountOnlyList {
 public:
  std::shared_future<void> letGo;
  std::atomic<bool> ended{false};
  ~CountingList() override {
    if (worker_.joinable()) worker_.join();
  }
  bool idle() override {
    if (!worker_.joinable()) {
      worker_ = std::thread([this] {
        letGo.wait();
        ended = true;
        wake();
      });
      return false;
    }
    if (!ended || taken_) return false;
    taken_ = true;
    count = 7;
    return true;
  }
  bool awaiting() const override { return worker_.joinable() && !taken_; }

 private:
  std::thread worker_;
  bool taken_ = false;
};

TEST(DesktopWait, TheWindowTakesEventsWhileItsListCountsOnItsOwnAndTheCountWakesIt) {
  Desktop desktop;
  Window w;
  auto list = std::make_shared<CountingList>();
  w.add(ControlKind::List, "?List").list = list;
  std::promise<void> go;
  list->letGo = go.get_future().share();
  std::promise<void> opened;
  std::thread windowThread([&] {
    desktop.open(&w);
    opened.set_value();
    while (desktop.waitEvent(w).type != EventType::Close) {
    }
    desktop.close(&w);
  });

  // Taken, and the window waits for the next one, while the count has not ended.
  Refusal r = Refusal::None;
  Event enter{EventType::Key};
  enter.key = "Enter";
  bool stillWorking = false;
  opened.get_future().wait();
  for (long long v = 0; !desktop.threadWaits(windowThread.get_id(), &v);) desktop.waitVersion(v, std::chrono::seconds(1));
  EXPECT_TRUE(desktop.post(w.id(), enter, r, true, std::chrono::seconds(5), &stillWorking)) << refusalText(r);
  EXPECT_FALSE(stillWorking);
  EXPECT_TRUE(desktop.locked([&] { return w.counting && list->count < 0; }));
  go.set_value();
  bool counted = false;
  for (int i = 0; i < 500 && !counted; ++i) {
    long long v = desktop.version();
    counted = desktop.locked([&] { return !w.counting && list->count == 7; });
    if (!counted) desktop.waitVersion(v, std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(counted) << "the end of the count did not wake the window";
  EXPECT_TRUE(desktop.post(w.id(), Event{EventType::Close}, r, false));
  windowThread.join();
}

}  // namespace
}  // namespace zade

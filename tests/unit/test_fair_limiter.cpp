// The limit on work done at once (the sign-in's password checks): never more holders than
// slots, and waiters let in strictly in the order they came.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/fair_limiter.h"

namespace zade::test {
namespace {

using host::FairLimiter;

TEST(FairLimiter, NeverHoldsMoreThanItsSlots) {
  FairLimiter limiter(3);
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto permit = limiter.acquire();
        int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::yield();
        --inside;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 1);
  EXPECT_EQ(limiter.waiting(), 0u);
}

TEST(FairLimiter, LetsWaitersInInTheOrderTheyCame) {
  // One slot, so each waiter writes down its turn before the next one is let in.
  FairLimiter limiter(1);
  std::vector<FairLimiter::Permit> held;
  held.push_back(limiter.acquire());
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int k = 0; k < 12; ++k) {
    threads.emplace_back([&, k] {
      auto permit = limiter.acquire();
      std::lock_guard<std::mutex> l(m);
      order.push_back(k);
    });
    // The next one comes only once this one is in line.
    while (limiter.waiting() < static_cast<size_t>(k + 1)) std::this_thread::yield();
  }
  held.clear();
  for (auto& t : threads) t.join();
  std::vector<int> expected;
  for (int k = 0; k < 12; ++k) expected.push_back(k);
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace zade::test

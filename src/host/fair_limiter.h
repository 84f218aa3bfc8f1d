// A counting limit that lets its waiters in strictly in the order they came: at most `slots`
// holders at once, and nobody overtakes a waiter ahead of it. The sign-in uses it for its
// password checks, each of which takes tens of MiB while it runs.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zade::host {

class FairLimiter {
 public:
  explicit FairLimiter(size_t slots);
  FairLimiter(const FairLimiter&) = delete;
  FairLimiter& operator=(const FairLimiter&) = delete;

  // A slot held for as long as it lives.
  class Permit {
   public:
    Permit(Permit&& o) noexcept : owner_(o.owner_) { o.owner_ = nullptr; }
    Permit& operator=(Permit&&) = delete;
    Permit(const Permit&) = delete;
    ~Permit();

   private:
    friend class FairLimiter;
    explicit Permit(FairLimiter* owner) : owner_(owner) {}
    FairLimiter* owner_;
  };

  // Waits for a free slot behind every caller that came earlier.
  Permit acquire();

  size_t slots() const { return slots_; }
  size_t waiting();  // callers in line, not yet holding a slot

 private:
  void release();
  const size_t slots_;
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t nextTicket_ = 0;  // the number the next caller draws
  std::uint64_t serving_ = 0;     // the lowest number not yet let in
  size_t held_ = 0;
};

}  // namespace zade::host

// Password checks in turn (password_checks.h).
#include "host/password_checks.h"

#include <thread>

#include "suite/services/security.h"

namespace zade::host {

namespace {

size_t slotsFor(int atOnce) {
  if (atOnce > 0) return static_cast<size_t>(atOnce);
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; one slot then.
  return cores ? cores : 1;
}

}  // namespace

PasswordChecks::PasswordChecks(int atOnce) : limiter_(slotsFor(atOnce)) {}

bool PasswordChecks::verify(const std::string& hash, const std::string& password) {
  auto permit = limiter_.acquire();
  int now = ++running_;
  // Raises the peak without a lock: a failed exchange reloads seen, so 4 replaces 3 but gives way
  // to another thread's 5.
  for (int seen = mostAtOnce_.load(); now > seen && !mostAtOnce_.compare_exchange_weak(seen, now);) {
  }
  ++checked_;
  // Lowers running_ even if the check throws, and before permit, declared earlier, is destroyed.
  struct Leave {
    std::atomic<int>& running;
    ~Leave() { --running; }
  } leave{running_};
  return verifyPassword(hash, password);
}

}  // namespace zade::host
